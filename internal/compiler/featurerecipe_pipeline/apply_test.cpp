#include "internal/compiler/featurerecipe_pipeline/apply.h"

#include <gtest/gtest.h>

#include "internal/compiler/featurerecipe_pipeline/conditions.h"
#include "internal/compiler/jsonpatch/jsonpatch.h"
#include "pkg/errors/errors.h"
#include "pkg/types/untyped.h"

namespace vorlane::compiler::featurerecipe_pipeline {
namespace apply_test {

JSONPatchOp patch(std::string scope, std::string key, std::string op, std::string path, std::string value = "") {
  JSONPatchOp p{std::move(scope), std::move(key), std::move(op), std::move(path), {}, ""};
  if (!value.empty()) p.Value.Value = *types::DecodePlainJSONNumberText(value);
  return p;
}

DocumentSet twoUnits() {
  DocumentSet set;
  set.Own.Set("a", Unit{"a", {'x'}, "application/yaml", {R"({"n":1})"}});
  set.Own.Set("b", Unit{"b", {}, "", {R"({"m":[]})"}});
  set.Own.Set("opaque", Unit{"opaque", {'z'}, "text/plain", {}});
  return set;
}

TEST(ApplyPatches, ScopesAndTargets) {
  struct {
    std::string name;
    DocumentSet set;
    JSONPatchOp op;
    const errors::Identity* cond;
    std::string err;
  } cases[] = {
      {"a scope written with a capital", twoUnits(), patch("Own", "a", "add", "/x", "1"), &ErrPipelineStepFailed(),
       R"(pipeline step failed: unknown patch scope "Own")"},
      {"no scope", twoUnits(), patch("", "a", "add", "/x", "1"), &ErrPipelineStepFailed(),
       R"(pipeline step failed: unknown patch scope "")"},
      {"a host key in an empty host map", twoUnits(), patch("host", "a", "add", "/x", "1"), &ErrPipelineTargetAbsent(),
       R"(pipeline patch targets a document not present in the set: scope "host" key "a")"},
      {"an own key that is not there", twoUnits(), patch("own", "zz", "remove", "/x"), &ErrPipelineTargetAbsent(),
       R"(pipeline patch targets a document not present in the set: scope "own" key "zz")"},
      {"an opaque unit, add", twoUnits(), patch("own", "opaque", "add", "/x", "1"), &ErrPipelineTargetOpaque(),
       R"(pipeline patch targets an opaque (non-structured) unit: scope "own" key "opaque")"},
      {"an opaque unit, even an unknown operation", twoUnits(), patch("own", "opaque", "frobnicate", "/x"),
       &ErrPipelineTargetOpaque(), R"(pipeline patch targets an opaque (non-structured) unit: scope "own" key "opaque")"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = ApplyPatches(c.set, {c.op});
    ASSERT_TRUE(err);
    EXPECT_TRUE(Is(err, *c.cond));
    EXPECT_EQ(err.Text(), c.err);
    EXPECT_EQ(c.set, twoUnits());
  }
}

TEST(ApplyPatches, OneOperationAtATimeWithoutRollback) {
  DocumentSet set = twoUnits();
  Error err = ApplyPatches(set, {patch("own", "a", "add", "/x", "1"), patch("own", "a", "replace", "/n", "2"),
                                 patch("own", "a", "remove", "/nope")});
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrPipelineStepFailed()));
  EXPECT_EQ(err.Text(), R"(pipeline step failed: scope "own" key "a": jsonpatch: op 0 ("remove" "/nope"): )"
                        R"(cannot remove "nope": member does not exist)");
  EXPECT_EQ(set.Own.Find("a")->Tree.Text, R"({"n":2,"x":1})");
  // Only the tree changed.
  EXPECT_EQ(set.Own.Find("a")->Bytes, Bytes{'x'});
  EXPECT_EQ(set.Own.Find("a")->MediaType, "application/yaml");

  DocumentSet alt = twoUnits();
  ASSERT_FALSE(ApplyPatches(alt, {patch("own", "b", "add", "/m/-", "1"), patch("own", "a", "add", "/k", "true"),
                                  patch("own", "b", "add", "/m/0", "0"), patch("own", "a", "test", "/k", "true")}));
  EXPECT_EQ(alt.Own.Find("a")->Tree.Text, R"({"n":1,"k":true})");
  EXPECT_EQ(alt.Own.Find("b")->Tree.Text, R"({"m":[0,1]})");
  EXPECT_EQ(alt.Own.Keys(), (std::vector<std::string>{"a", "b", "opaque"}));

  DocumentSet failedTest = twoUnits();
  err = ApplyPatches(failedTest, {patch("own", "a", "test", "/n", "2")});
  EXPECT_TRUE(Is(err, ErrPipelineStepFailed()));
  EXPECT_TRUE(Is(err, jsonpatch::ErrTestFailed()));
}

TEST(StockApplier, TreesComeBackCompactInTheirOrderWithTheirNumbers) {
  const StockApplier applier;
  EXPECT_EQ(*applier.Apply(R"({ "b" : 1.50, "a" : [ 1e3 ], "s": "<&>" })", {}), R"({"b":1.50,"a":[1e3],"s":"\u003c\u0026\u003e"})");
  EXPECT_EQ(*applier.Apply(R"({"b":1})", {patch("x", "y", "add", "/o", R"({"d":1,"c":{"f":1,"e":2}})")}),
            R"({"b":1,"o":{"c":{"e":2,"f":1},"d":1}})");
  auto dup = applier.Apply(R"({"a":1,"a":2})", {});
  ASSERT_FALSE(dup);
  EXPECT_TRUE(dup.error().Text().starts_with("apply: parse tree: ")) << dup.error().Text();
  auto notObject = applier.Apply("[1]", {});
  ASSERT_FALSE(notObject);
  EXPECT_TRUE(notObject.error().Text().starts_with("apply: parse tree: ")) << notObject.error().Text();
  auto bad = applier.Apply(R"({"a":1})", {patch("", "", "remove", "/b")});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), R"(jsonpatch: op 0 ("remove" "/b"): cannot remove "b": member does not exist)");
}

}  // namespace apply_test
}  // namespace vorlane::compiler::featurerecipe_pipeline
