// The extends-base descent over an in-memory source and the lookup double.

#include <gtest/gtest.h>

#include "pkg/closure/augment.h"
#include "pkg/closure/compute.h"
#include "pkg/closure/lookup_double_test.h"
#include "pkg/closure/source_double_test.h"

namespace vorlane::closure {
namespace {

using testing::Answer;
using testing::MemSource;
using testing::TableLookup;

ResolvedRef extendsMember(std::string uri, std::string hint, std::string version = "1.0.0") {
  return {std::move(uri), std::move(version), "sha256:m", "", "tier-1-catalog", {"aggregate.x"}, std::move(hint)};
}

TEST(ClosureExtends, ChainsTwoChildrenAndPresentBases) {
  MemSource src;
  src.AddComponent("C", "c", "3.0.0", "", "B");
  src.AddComponent("B", "b", "2.0.0", "", "A");
  src.AddComponent("A", "a", "", "");
  src.AddComponent("D", "d", "", "", "A");
  src.AddFeature("F", "f", "1.0.0", "", "G");
  src.AddFeature("G", "g", "1.0.0", "");
  Closure c;
  c.Entities = {extendsMember("D", "component"), extendsMember("C", "component"), extendsMember("F", "feature"),
                extendsMember("G", "feature", "0.9.0")};
  TableLookup lookup;
  lookup.Answers["B"] = Answer::Found("2.0.0");
  lookup.Answers["A"] = Answer::Found("", "tier-2-cache");
  ASSERT_FALSE(DescendExtendsBases(os::Background(), &c, &src, lookup));
  // A is named by B in the second level and by D in the first: resolved once, in the first.
  EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"entity A component", "entity B component"}));
  EXPECT_EQ(c.Entities,
            (std::vector<ResolvedRef>{
                {"A", "", "sha256:", "", "tier-2-cache",
                 {"component(b:2.0.0).spec.extends", "component(d).spec.extends"}, "component"},
                {"B", "2.0.0", "sha256:2.0.0", "", "tier-1-catalog", {"component(c:3.0.0).spec.extends"}, "component"},
                extendsMember("C", "component"),
                extendsMember("D", "component"),
                extendsMember("F", "feature"),
                // Present already: only its sites change, its version stays.
                {"G", "0.9.0", "sha256:m", "", "tier-1-catalog", {"aggregate.x", "feature(f:1.0.0).spec.extends"},
                 "feature"},
            }));
}

TEST(ClosureExtends, CyclesBoundsAndBasesNotFound) {
  {  // A cycle: each examined once.
    MemSource src;
    src.AddComponent("C", "c", "", "", "B");
    src.AddComponent("B", "b", "", "", "C");
    Closure c;
    c.Entities = {extendsMember("C", "component")};
    TableLookup lookup;
    ASSERT_FALSE(DescendExtendsBases(os::Background(), &c, &src, lookup));
    EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"entity B component"}));
    ASSERT_EQ(c.Entities.size(), 2u);
    EXPECT_EQ(c.Entities[1].ReferencedFrom, (std::vector<std::string>{"aggregate.x", "component(b).spec.extends"}));
  }
  {  // Twelve steps above the member: nine bases.
    MemSource src;
    for (int i = 0; i < 12; ++i) src.AddComponent(Sprintf("E%02d", i), "e", "", "", Sprintf("E%02d", i + 1));
    Closure c;
    c.Entities = {extendsMember("E00", "component")};
    TableLookup lookup;
    ASSERT_FALSE(DescendExtendsBases(os::Background(), &c, &src, lookup));
    EXPECT_EQ(c.Entities.size(), 10u);
    EXPECT_EQ(c.Entities.back().URI, "E09");
  }
  {  // Not found: left out silently, and its bases are not asked for.
    MemSource src;
    src.AddComponent("C", "c", "", "", "B");
    src.AddComponent("B", "b", "", "", "A");
    Closure c;
    c.Entities = {extendsMember("C", "component")};
    TableLookup lookup;
    lookup.Answers["B"] = Answer::Missing();
    ASSERT_FALSE(DescendExtendsBases(os::Background(), &c, &src, lookup));
    EXPECT_EQ(c.Entities, (std::vector<ResolvedRef>{extendsMember("C", "component")}));
  }
  {  // A hint that names no kind: tried as a component, then as a feature.
    MemSource src;
    src.AddFeature("X", "x", "", "", "Y");
    Closure c;
    c.Entities = {extendsMember("X", "whatever")};
    TableLookup lookup;
    ASSERT_FALSE(DescendExtendsBases(os::Background(), &c, &src, lookup));
    EXPECT_EQ(lookup.Calls, (std::vector<std::string>{"entity Y feature"}));
  }
  {  // No closure, or no source: nothing.
    TableLookup lookup;
    MemSource src;
    EXPECT_FALSE(DescendExtendsBases(os::Background(), nullptr, &src, lookup));
    Closure c;
    c.Entities = {extendsMember("C", "component")};
    EXPECT_FALSE(DescendExtendsBases(os::Background(), &c, nullptr, lookup));
  }
}

TEST(ClosureExtends, ALookupFaultIsReturnedAndAugmentationNamesIt) {
  MemSource src;
  src.AddComponent("C", "c", "", "", "B");
  Closure c;
  c.Entities = {extendsMember("C", "component")};
  TableLookup lookup;
  lookup.Answers["B"] = Answer::Faulty(New("catalog unreadable"));
  Error err = DescendExtendsBases(os::Background(), &c, &src, lookup);
  EXPECT_EQ(err.Text(), "resolve entity \"B\": catalog unreadable");
  EXPECT_NE(As<UnresolvedEntityError>(err), nullptr);
  err = AugmentClosure(os::Background(), c, src, lookup);
  EXPECT_EQ(err.Text(), "resolving the base a Component or Feature extends: resolve entity \"B\": catalog unreadable");
}

}  // namespace
}  // namespace vorlane::closure
