// Library version selection: the comparison, the spelling preference, the conflict message, the
// consumer labels, the requests a pass makes of the lookup, and the not-found wording.

#include <gtest/gtest.h>

#include "pkg/closure/conditions.h"
#include "pkg/closure/lookup_double_test.h"
#include "pkg/closure/walkstate.h"

namespace vorlane::closure {
namespace {

using testing::Answer;
using testing::LookupWith;
using testing::TableLookup;

TEST(ClosureSelection, CompareSemverByLeadingDigits) {
  struct {
    std::string a, b;
    int want;
  } cases[] = {
      {"1.2.0", "1.10.0", -1},      // numbers, not text
      {"1.2", "1.2.0", 0},          // a missing component is 0
      {"1.2.3", "1.2.3-beta", 0},   // the suffix is not ordered
      {"1.2.0-rc.1", "1.2.0", 1},   // its fourth component 1 against a missing 0
      {"v1.3.0", "v1.2.0", 1},      // "v1" has no leading digits: 0 on both sides
      {"1.02.0", "1.2.0", 0},       // leading zeros count for nothing
      {"2", "1.99.99", 1},
      {"1.123456789012345678901234567890", "1.123456789012345678901234567891", -1},  // no overflow
      {"", "0", 0},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(compareSemver(k.a, k.b), k.want) << k.a << " vs " << k.b;
    EXPECT_EQ(compareSemver(k.b, k.a), -k.want) << k.b << " vs " << k.a;
  }
}

TEST(ClosureSelection, SelectMVSVersion) {
  struct {
    std::string name;
    std::map<std::string, std::string> byLabel;
    std::string want;
    std::string conflict;  // the whole message when selection fails
  } cases[] = {
      {"net", {{"a", "1.2.0"}, {"b", "1.10.0"}, {"c", ""}}, "1.10.0", ""},
      {"net", {{"a", "1.2"}, {"b", "1.2.0"}}, "1.2.0", ""},
      {"net", {{"a", "1.2.0"}, {"b", "1.2"}}, "1.2.0", ""},
      {"net", {{"a", "1.2.3-beta"}, {"b", "1.2.3"}}, "1.2.3", ""},
      {"net", {{"a", "1.2.3"}, {"b", "1.2.3-beta"}}, "1.2.3", ""},
      {"net", {{"a", "1.2.0"}, {"b", "1.2.0-rc.1"}}, "1.2.0-rc.1", ""},
      {"net", {{"a", ""}, {"b", ""}}, "", ""},
      {"net", {}, "", ""},
      // Majors are text: "v1" is not "1"; two versions both written with "v" share the major "v1".
      {"net", {{"a", "1.2.0"}, {"b", "v1.3.0"}}, "",
       "resolve: consumers of one library require versions in incompatible majors: library \"net\" has consumers "
       "requiring incompatible majors: a wants 1.2.0; b wants v1.3.0"},
      {"net", {{"a", "v1.2.0"}, {"b", "v1.3.0"}}, "v1.3.0", ""},
      {"net", {{"a", "1.0.0"}, {"b", "2.0.0"}, {"c", "1.5.0"}}, "",
       "resolve: consumers of one library require versions in incompatible majors: library \"net\" has consumers "
       "requiring incompatible majors: a wants 1.0.0; b wants 2.0.0"},
      // Empty requirements are not listed, and the majors are text: "1" against "01".
      {"net", {{"a", ""}, {"b", "1.0"}, {"c", "01.0"}}, "",
       "resolve: consumers of one library require versions in incompatible majors: library \"net\" has consumers "
       "requiring incompatible majors: b wants 1.0; c wants 01.0"},
  };
  for (const auto& k : cases) {
    Result<std::string> got = selectMVSVersion(k.name, k.byLabel);
    if (!k.conflict.empty()) {
      ASSERT_FALSE(got) << *got;
      EXPECT_TRUE(Is(got.error(), ErrVersionSelectionConflict()));
      EXPECT_EQ(got.error().Text(), k.conflict);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, k.want);
  }
}

// A library whose consumers, each (kind, uri, version).
pendingLibrary selectionLibrary(std::initializer_list<std::tuple<std::string, std::string, std::string>> consumers) {
  pendingLibrary lib;
  for (const auto& [kind, uri, version] : consumers) lib.versionByConsumer[{kind, uri}] = version;
  return lib;
}

TEST(ClosureSelection, ConsumerLabels) {
  // A URI shared by component and feature consumers: both labelled with their kinds.
  Result<libraryRequestText> r =
      libraryRequest("net", selectionLibrary({{"component", "web", "1.0.0"}, {"feature", "web", "2.0.0"}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("web (component) wants 1.0.0; web (feature) wants 2.0.0"), std::string::npos)
      << r.error().Text();
  // A URI shared by a held (empty-kind) consumer and a kinded one: the held one by URI alone.
  r = libraryRequest("net", selectionLibrary({{"", "web", "1.0.0"}, {"component", "web", "2.0.0"}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("web wants 1.0.0; web (component) wants 2.0.0"), std::string::npos)
      << r.error().Text();
  // Alone on its URI, a kinded consumer is labelled by the URI.
  r = libraryRequest("net", selectionLibrary({{"component", "api", "1.0.0"}, {"feature", "web", "2.0.0"}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("api wants 1.0.0; web wants 2.0.0"), std::string::npos) << r.error().Text();
}

TEST(ClosureSelection, RequestsAndHeldResolutions) {
  struct {
    std::string label;
    pendingLibrary lib;
    std::string heldAt;  // the held resolution's version; none when empty
    libraryRequestText want;
  } cases[] = {
      {"highest of three", selectionLibrary({{"", "a", "1.2.0"}, {"", "b", "1.10.0"}, {"", "c", ""}}), "",
       {"1.10.0", "net:1.10.0", true}},
      {"no version asked", selectionLibrary({{"", "a", ""}}), "", {"", "net", true}},
      {"held 1.4.0, asked 1.2.0", selectionLibrary({{"", "held", "1.4.0"}, {"component", "new", "1.2.0"}}), "1.4.0",
       {"1.4.0", "", false}},
      {"held 1.4.0, asked 1.6.0", selectionLibrary({{"", "held", "1.4.0"}, {"component", "new", "1.6.0"}}), "1.4.0",
       {"1.6.0", "net:1.6.0", true}},
      // A resolution held without a version never stands for a selection of none.
      {"held without version", selectionLibrary({{"", "a", ""}}), "-", {"", "net", true}},
  };
  for (auto& k : cases) {
    if (!k.heldAt.empty()) {
      k.lib.resolution.emplace();
      k.lib.resolution->ResolvedVersion = k.heldAt == "-" ? "" : k.heldAt;
    }
    Result<libraryRequestText> got = libraryRequest("net", k.lib);
    ASSERT_TRUE(got) << k.label << ": " << got.error().Text();
    EXPECT_EQ(got->version, k.want.version) << k.label;
    if (k.want.needed) {
      EXPECT_EQ(got->request, k.want.request) << k.label;
    }
    EXPECT_EQ(got->needed, k.want.needed) << k.label;
  }
}

TEST(ClosureSelection, ResolveLibrariesInNameOrder) {
  const LibraryAxis& axis = LibraryAxisNamed("MappingLibraries");
  walkState s;
  s.seedLibs({{"held", "1.4.0", "sha256:h", "sha256:hm", "tier-2-cache", {{"old", {"#/mappings/a"}}}}}, axis);
  s.addLibrary("held", "1.2.0", "recipe", "r", axis, "#/mappings/b");
  s.addLibrary("zeta", "", "recipe", "r", axis, "#/mappings/z");
  s.addLibrary("alpha", "1.2.0", "recipe", "r", axis, "#/mappings/x");
  s.addLibrary("alpha", "1.10.0", "feature_recipe", "f", axis, "#/mappings/y");
  TableLookup lookup;
  lookup.Answers["alpha:1.10.0"] = Answer::Found("1.10.0");
  lookup.Answers["zeta"] = Answer::Found("");  // an answer without a version keeps the selection's (none)
  ASSERT_FALSE(s.resolveLibraries(os::Background(), lookup, axis));
  EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"library MappingLibraries alpha:1.10.0",
                                                   "library MappingLibraries zeta"}));
  EXPECT_EQ(s.materialiseLibs(axis),
            (std::vector<ResolvedLibrary>{
                {"alpha", "1.10.0", "sha256:1.10.0", "", "tier-1-catalog", {{"f", {"#/mappings/y"}}, {"r", {"#/mappings/x"}}}},
                {"held", "1.4.0", "sha256:h", "sha256:hm", "tier-2-cache", {{"old", {"#/mappings/a"}}, {"r", {"#/mappings/b"}}}},
                {"zeta", "", "sha256:", "", "tier-1-catalog", {{"r", {"#/mappings/z"}}}},
            }));
}

TEST(ClosureSelection, ThePrefetchDryRunComesFirst) {
  const LibraryAxis& axis = LibraryAxisNamed("SchemaLibraries");
  walkState s;
  s.addLibrary("b", "1.0.0", "component", "c", axis, "");
  s.addLibrary("a", "2.0.0", "component", "c", axis, "");
  LookupWith<testing::PrefetchCap> lookup;
  ASSERT_FALSE(s.resolveLibraries(os::Background(), lookup, axis));
  EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"probe library SchemaLibraries a:2.0.0",
                                                   "probe library SchemaLibraries b:1.0.0",
                                                   "library SchemaLibraries a:2.0.0", "library SchemaLibraries b:1.0.0"}));
  // A selection error stops the dry run and then the resolution, before any request for it.
  walkState bad;
  bad.addLibrary("a", "1.0.0", "component", "c", axis, "");
  bad.addLibrary("b", "1.0.0", "component", "c", axis, "");
  bad.addLibrary("b", "2.0.0", "feature", "d", axis, "");
  LookupWith<testing::PrefetchCap> stopped;
  Error err = bad.resolveLibraries(os::Background(), stopped, axis);
  EXPECT_TRUE(Is(err, ErrVersionSelectionConflict())) << err.Text();
  EXPECT_EQ(stopped.Calls, (std::vector<std::string>{"probe library SchemaLibraries a:1.0.0",
                                                    "library SchemaLibraries a:1.0.0"}));
}

// A pin error that lists what the lookup held.
class selectionHeldPin final : public ErrorNode, public HeldIdentitiesError {
 public:
  explicit selectionHeldPin(std::vector<std::string> held) : held_(std::move(held)) {}
  std::string Text() const override { return "no held version satisfies the pin"; }
  const std::vector<std::string>& HeldIdentities() const override { return held_; }

 private:
  std::vector<std::string> held_;
};

TEST(ClosureSelection, LookupFaultsAndLibrariesNotFound) {
  const LibraryAxis& axis = LibraryAxisNamed("SchemaLibraries");
  struct {
    Answer answer;
    std::string want;
    Error is;
  } cases[] = {
      {Answer::Faulty(New("registry down")), "resolve: resolve library \"net\": registry down", nullptr},
      {Answer::Missing(), "resolve: no entity in the catalog matches this URI: library \"net\"", ErrUnresolvableURI()},
      {Answer::Missing(Error::Make<selectionHeldPin>(std::vector<std::string>{"net:1.0.0", "net:1.1.0"})),
       "no held version satisfies the pin: library \"net:1.2.0\"; held: net:1.0.0, net:1.1.0", nullptr},
      {Answer::Missing(Error::Make<selectionHeldPin>(std::vector<std::string>{})),
       "no held version satisfies the pin: library \"net:1.2.0\"", nullptr},
      {Answer::Missing(New("pin refused")), "pin refused: library \"net:1.2.0\"", nullptr},
  };
  for (const auto& k : cases) {
    walkState s;
    s.addLibrary("net", "1.2.0", "component", "c", axis, "");
    s.addLibrary("later", "1.0.0", "component", "c", axis, "");
    TableLookup lookup;
    lookup.Answers["net:1.2.0"] = k.answer;
    Error err = s.resolveLibraries(os::Background(), lookup, axis);
    EXPECT_EQ(err.Text(), k.want);
    if (k.is) {
      EXPECT_TRUE(Is(err, k.is));
    }
    // "later" sorts before "net" and was resolved; nothing after the failure.
    EXPECT_EQ(lookup.Calls.back(), "library SchemaLibraries net:1.2.0");
  }
}

}  // namespace
}  // namespace vorlane::closure
