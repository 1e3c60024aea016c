// The library reference grammar and the verifiable-axes enumeration.

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/closure/closure.h"
#include "pkg/closure/conditions.h"
#include "pkg/types/conditions.h"

namespace vorlane::closure {
namespace {

TEST(ClosureAxes, ReferenceGrammar) {
  const LibraryAxis& schemas = LibraryAxisNamed("SchemaLibraries");
  struct {
    std::string text;
    bool isRef;
    LibraryAxis::RefParts parts;  // when it parses
    Error is;                     // when it does not
    std::string message;
  } cases[] = {
      {"common:1.2.0#/schemas/base", true, {"common", "1.2.0", "/schemas/base"}, nullptr, ""},
      {"common#/schemas/base", true, {"common", "", "/schemas/base"}, nullptr, ""},
      {"common:#/schemas/base", true, {"common", "", "/schemas/base"}, nullptr, ""},
      {"common:1:2#/schemas/base", true, {"common", "1:2", "/schemas/base"}, nullptr, ""},
      {"common#/schemas/", true, {"common", "", "/schemas/"}, nullptr, ""},
      {"common#/schemas/a#b", true, {"common", "", "/schemas/a#b"}, nullptr, ""},
      {"#/schemas/base", false, {}, ErrInvalidLibraryRef(), "resolve: invalid library reference URI: \"#/schemas/base\""},
      {"oci://reg/common#/schemas/base", false, {}, ErrInvalidLibraryRef(), ""},
      {"common#/mappings/base", false, {}, ErrInvalidLibraryRef(), ""},
      {"", false, {}, ErrInvalidLibraryRef(), "resolve: invalid library reference URI: \"\""},
      {"common", false, {}, ErrInvalidLibraryRef(), ""},
      {":1.2.0#/schemas/base", true, {}, ErrInvalidLibraryRef(),
       "resolve: invalid library reference URI: \":1.2.0#/schemas/base\""},
      {"common@1.2.0#/schemas/base", true, {}, ErrInvalidLibraryRef(),
       "resolve: invalid library reference URI: version separator is ':', not '@' — use "
       "\"common:1.2.0#/schemas/base\""},
      // Whitespace is tested before the split: an empty identity with a blank is E0295.
      {":1.2.0 #/schemas/base", true, {}, types::ErrLibraryReferenceWhitespace(), ""},
      {"common #/schemas/base", true, {}, types::ErrLibraryReferenceWhitespace(),
       "library reference: a reference to a library entry carries no whitespace or line break: "
       "\"common #/schemas/base\""},
      {"common#/schemas/a\u2003b", true, {}, types::ErrLibraryReferenceWhitespace(), ""},
      {"common#/schemas/a\nb", true, {}, types::ErrLibraryReferenceWhitespace(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(schemas.IsRef(c.text), c.isRef) << c.text;
    Result<LibraryAxis::RefParts> parsed = schemas.ParseRef(c.text);
    if (!c.is) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().Text();
      EXPECT_EQ(*parsed, c.parts) << c.text;
      continue;
    }
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_TRUE(Is(parsed.error(), c.is)) << c.text << ": " << parsed.error().Text();
    if (!c.message.empty()) {
      EXPECT_EQ(parsed.error().Text(), c.message) << c.text;
    }
  }
  EXPECT_TRUE(LibraryAxisNamed("MappingLibraries").IsRef("common#/mappings/base"));
  EXPECT_FALSE(LibraryAxisNamed("ArtifactLibraries").IsRef("common#/workloads/base"));
}

TEST(ClosureAxes, VerifiableAxesAlwaysSix) {
  const std::vector<std::string> names = {"Entities",          "SchemaLibraries",   "MappingLibraries",
                                          "WorkloadLibraries", "ArtifactLibraries", "Plugins"};
  std::vector<VerifiableAxis> empty = VerifiableAxes(Closure{});
  ASSERT_EQ(empty.size(), 6u);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(empty[i].Axis, names[i]);
    EXPECT_TRUE(empty[i].Refs.empty());
  }
  EXPECT_EQ(empty[1].Kind, "SchemaLibrary");
  EXPECT_EQ(empty[4].Kind, "ArtifactLibrary");
  EXPECT_EQ(empty[0].Kind, "");

  Closure c;
  c.Entities = {{"b", "1", "d1", "m1", "tier-1-catalog", {"x"}, "component"},
                {"a", "2", "d2", "", "tier-3-pull", {}, "release_aggregate"}};
  c.WorkloadLibraries = {{"w", "1.0.0", "dw", "mw", "tier-2-cache", {{"c", {"#/workloads/x"}}}}};
  c.Plugins = {{"provider/helm", "sha256:p", "sha256:p", "", "tier-0-embed", {"helm"}, "plugin"}};
  std::vector<VerifiableAxis> axes = VerifiableAxes(c);
  EXPECT_EQ(axes[0].Refs, (std::vector<VerifiableRef>{{"b", "1", "d1", "m1", "tier-1-catalog", "component"},
                                                      {"a", "2", "d2", "", "tier-3-pull", "release_aggregate"}}));
  EXPECT_EQ(axes[3].Refs, (std::vector<VerifiableRef>{{"w", "1.0.0", "dw", "mw", "tier-2-cache", ""}}));
  EXPECT_EQ(axes[5].Refs, (std::vector<VerifiableRef>{{"provider/helm", "sha256:p", "sha256:p", "", "tier-0-embed", "plugin"}}));
  EXPECT_EQ(VerifiableAxes(c), axes);  // reads, changes nothing
}

TEST(ClosureAxes, EveryClosureMemberIsVerifiableOrExplained) {
  std::vector<std::string> covered;
  for (const VerifiableAxis& a : VerifiableAxes(Closure{})) covered.push_back(a.Axis);
  for (const auto& [member, reason] : kAxesWithoutVerifiableRefs) {
    EXPECT_FALSE(reason.empty()) << member;
    EXPECT_EQ(std::count(covered.begin(), covered.end(), std::string(member)), 0) << member;
    covered.push_back(std::string(member));
  }
  std::vector<std::string> members(kClosureMembers.begin(), kClosureMembers.end());
  std::sort(members.begin(), members.end());
  std::sort(covered.begin(), covered.end());
  EXPECT_EQ(covered, members);
}

}  // namespace
}  // namespace vorlane::closure
