#include "pkg/catalog/library_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pkg/catalog/catalog.h"
#include "pkg/catalog/conditions.h"
#include "pkg/types/conditions.h"
#include "pkg/types/schemalibrary.h"

namespace vorlane::catalog {
namespace {

using lsHeld = std::vector<std::pair<std::string, types::SchemaLibrary>>;

lsHeld lsLibraries(std::vector<std::pair<std::string, std::string>> nameVersions) {
  lsHeld out;
  for (auto& [name, version] : nameVersions) {
    types::SchemaLibrary l;
    l.Metadata.Name = name;
    l.Metadata.Version = version;
    out.emplace_back(entityIndexKey(name, version), l);
  }
  return out;
}

// What an entry point answered: "key", "absent", or the condition's short code.
template <class Pick>
std::string lsShow(const Pick& p) {
  if (p.Found) return p.Key;
  if (!p.Err) return "absent";
  if (Is(p.Err, ErrConflictingVersionConstraints())) return "E0382";
  if (Is(p.Err, types::ErrMalformedVersionPin())) return "E0311";
  if (Is(p.Err, ErrUnsatisfiableEntityVersion())) {
    return As<unsatisfiedLibraryFloor>(p.Err) != nullptr ? "floor-E0103" : "E0103";
  }
  return "error " + p.Err.Text();
}

TEST(LibrarySelection, FloorsExactIdentitiesAndGeneralReferences) {
  const lsHeld four = lsLibraries({{"lib", "1.1.0"}, {"lib", "1.2.5"}, {"lib", "1.3.0"}, {"lib", "2.0.0"}});
  const lsHeld rcOnly = lsLibraries({{"lib", "1.3.0-rc.1"}});
  const lsHeld rc2 = lsLibraries({{"lib", "2.0.0-rc.1"}});
  const lsHeld rc2AndRelease = lsLibraries({{"lib", "2.0.0-rc.1"}, {"lib", "2.0.0"}});
  const lsHeld builds = lsLibraries({{"lib", "1.4.0+b"}, {"lib", "1.4.0+a"}, {"lib", "1.0.0"}});
  struct Case {
    std::string name;
    lsHeld held;
    std::string reference;
    std::string floor;   // selectLibraryFloor
    std::string lookup;  // selectLibrary
  };
  const std::vector<Case> cases = {
      {"floor below the highest of its major", four, "lib:1.2.0", "lib:1.3.0", "lib:1.3.0"},
      {"floor at a major of its own", four, "lib:2.0.0", "lib:2.0.0", "lib:2.0.0"},
      {"floor above everything", four, "lib:3.0.0", "floor-E0103", "floor-E0103"},
      {"held floor: the lookup takes it exactly", four, "lib:1.2.5", "lib:1.3.0", "lib:1.2.5"},
      {"lenient floor 1.2", four, "lib:1.2", "lib:1.3.0", "lib:1.3.0"},
      {"lenient floor v1.2.0", four, "lib:v1.2.0", "lib:1.3.0", "lib:1.3.0"},
      {"prereleases never satisfy a floor", rcOnly, "lib:1.2.0", "floor-E0103", "floor-E0103"},
      {"a prerelease floor satisfies itself", rc2, "lib:2.0.0-rc.1", "lib:2.0.0-rc.1", "lib:2.0.0-rc.1"},
      {"a release above a prerelease floor wins", rc2AndRelease, "lib:2.0.0-rc.1", "lib:2.0.0", "lib:2.0.0-rc.1"},
      {"no version at all is malformed", four, "lib:banana", "E0311", "E0311"},
      {"an unheld library is absent", four, "other:banana", "absent", "absent"},
      {"a floor with a slash is no version", four, "lib:1/2", "floor-E0103", "floor-E0103"},
      {"equal precedence above the floor: smaller key", builds, "lib:1.1.0", "lib:1.4.0+a", "lib:1.4.0+a"},
      {"caret is the general selection", four, "lib:^1.2.0", "lib:1.3.0", "lib:1.3.0"},
      {"caret with nothing admitted", four, "lib:^3.0.0", "E0103", "E0103"},
      {"bare is the general selection", four, "lib", "lib:2.0.0", "lib:2.0.0"},
      {"bare over prereleases", rc2, "lib", "lib:2.0.0-rc.1", "lib:2.0.0-rc.1"},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.reference);
    lsHeld held = c.held;
    for (int round = 0; round < 4; round++) {
      std::shuffle(held.begin(), held.end(), rng);
      auto floor = selectLibraryFloor(held, c.reference, schemaLibraryMeta);
      EXPECT_EQ(lsShow(floor), c.floor);
      auto lookup = selectLibrary(held, c.reference, schemaLibraryMeta);
      EXPECT_EQ(lsShow(lookup), c.lookup);
      if (lookup.Found) {
        ASSERT_NE(lookup.Value, nullptr);
        EXPECT_EQ(entityIndexKey(lookup.Value->Metadata.Name, lookup.Value->Metadata.Version), lookup.Key);
      }
    }
  }
}

TEST(LibrarySelection, AnUnsatisfiedFloorListsWhatIsHeldLowestFirst) {
  lsHeld held = lsLibraries({{"lib", "2.0.0"}, {"lib", "1.1.0"}, {"lib", "1.3.0"}, {"lib", "1.2.5"}, {"x", "9.0.0"}});
  auto pick = selectLibraryFloor(held, "lib:3.0.0", schemaLibraryMeta);
  const auto* floor = As<unsatisfiedLibraryFloor>(pick.Err);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->HeldIdentities(), (std::vector<std::string>{"lib:1.1.0", "lib:1.2.5", "lib:1.3.0", "lib:2.0.0"}));
  EXPECT_EQ(pick.Err.Text(), "no catalog version satisfies the referenced version constraint");
  EXPECT_TRUE(Is(Errorf("outer: %w", pick.Err), ErrUnsatisfiableEntityVersion()));
}

// One table for both orders: the selection's (higherCandidate) and the listing's, its reverse.
TEST(LibrarySelection, TheListingIsTheSelectionOrderReversed) {
  std::vector<versionCandidate> candidates = {
      makeVersionCandidate("k:1.0.0", "1.0.0"),      makeVersionCandidate("a:word", "word"),
      makeVersionCandidate("b:word", "word"),        makeVersionCandidate("k:1.0.0-rc.1", "1.0.0-rc.1"),
      makeVersionCandidate("z:1.0.0+b", "1.0.0+b"),  makeVersionCandidate("y:1.0.0+a", "1.0.0+a"),
      makeVersionCandidate("k:0.9.0", "0.9.0"),
  };
  // Lowest first: unparsed texts (the larger key first), then rising precedence, and at equal
  // precedence the larger key first.
  const std::vector<std::string> wantKeys = {"b:word",       "a:word",    "k:0.9.0", "k:1.0.0-rc.1",
                                             "z:1.0.0+b", "y:1.0.0+a", "k:1.0.0"};
  std::mt19937 rng(5);
  for (int round = 0; round < 4; round++) {
    std::shuffle(candidates.begin(), candidates.end(), rng);
    auto err = newUnsatisfiedLibraryFloor("lib", candidates);
    const auto* floor = As<unsatisfiedLibraryFloor>(err);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->Keys(), wantKeys);
    // The selection ranks every listed candidate above the ones listed before it.
    for (size_t i = 1; i < wantKeys.size(); i++) {
      auto find = [&](const std::string& key) {
        return *std::find_if(candidates.begin(), candidates.end(),
                             [&](const versionCandidate& c) { return c.key == key; });
      };
      EXPECT_TRUE(higherCandidate(find(wantKeys[i]), find(wantKeys[i - 1]))) << wantKeys[i];
    }
  }
}

TEST(LibrarySelection, DefaultSelectionTakesOneVersionPerName) {
  lsHeld held = lsLibraries({{"A", "1.0.0"}, {"A", "2.0.0"}, {"B", "0.1.0-beta"}});
  std::mt19937 rng(9);
  for (int round = 0; round < 4; round++) {
    std::shuffle(held.begin(), held.end(), rng);
    auto defaults = defaultLibrarySelection(held, schemaLibraryMeta);
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults.at("A").Metadata.Version, "2.0.0");
    EXPECT_EQ(defaults.at("B").Metadata.Version, "0.1.0-beta");
  }
  EXPECT_TRUE(defaultLibrarySelection(lsHeld{}, schemaLibraryMeta).empty());
}

TEST(LibrarySelection, TagListsTakeTheFloor) {
  std::vector<std::pair<std::string, std::string>> tags;
  for (const char* t : {"1.0.0", "1.4.2", "2.0.0", "latest", "1.5.0-rc.1"}) tags.emplace_back(t, t);
  auto tag = selectLibraryVersion(tags, "library:1.2.0", versionTextMeta{"library"});
  EXPECT_EQ(tag.Key, "1.4.2");
}

}  // namespace
}  // namespace vorlane::catalog
