#include "pkg/validator/merger/merger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pkg/validator/merger/merger_internal.h"
#include "platform/json/value.h"

namespace vorlane::validator::merger {
namespace {

Schema member(std::string_view json, std::string source) {
  auto s = lib::ReadJSON(json);
  EXPECT_TRUE(s.has_value()) << json << ": " << (s ? "" : s.error().Text());
  return Schema{s ? lib::Box<lib::Schema>(std::move(*s)) : lib::Box<lib::Schema>(), std::move(source), {}};
}

Schema mergeOf(const std::vector<Schema>& members) {
  std::vector<const Schema*> chain;
  for (const Schema& m : members) chain.push_back(&m);
  auto got = Merge(chain);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Text());
  return got ? std::move(*got) : Schema{};
}

// The merged record as JSON, without the markers unless asked.
std::string jsonOf(const Schema& s, bool markers = false) {
  lib::Schema copy = *s.Record;
  if (!markers) {
    std::function<void(lib::Schema&)> strip = [&](lib::Schema& n) {
      n.Extra.erase(std::string(kSourceOrigin));
      forEachNested(n, "", [&](lib::Schema& sub, const std::string&) { strip(sub); });
    };
    strip(copy);
  }
  return lib::WriteJSON(copy);
}

std::vector<std::string> violationLines(const Schema& s) {
  std::vector<std::string> out;
  for (const NarrowingViolation& v : s.NarrowingViolations) {
    out.push_back(v.FieldPath + "|" + v.Keyword + "|" + v.Detail + "|" + v.ParentSource + "|" + v.ChildSource);
  }
  return out;
}

TEST(MergerTest, RefusedInput) {
  auto empty = Merge({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Text(), "merger: invalid merge input (merge input chain is empty)");
  EXPECT_TRUE(Is(empty.error(), ErrSchemaMergeInputInvalid()));
  const Schema good = member(R"({"type":"object"})", "a");
  const Schema hollow{lib::Box<lib::Schema>(), "c", {}};
  auto nil = Merge({&good, &good, &hollow});
  ASSERT_FALSE(nil.has_value());
  EXPECT_EQ(nil.error().Text(), "merger: invalid merge input (merge input contains a nil schema at index 2)");
  ASSERT_NE(As<MergeError>(nil.error()), nullptr);
  EXPECT_EQ(As<MergeError>(nil.error())->Detail, "merge input contains a nil schema at index 2");
  EXPECT_FALSE(Merge({&good, nullptr}).has_value());
}

// One merge per row: the merged record (markers left out) and the violations.
TEST(MergerTest, KeywordRules) {
  struct Case {
    const char* name;
    const char* parent;
    const char* child;
    const char* want;
    std::vector<std::string> violations;
  };
  const std::vector<Case> cases = {
      {"required is the sorted union", R"({"required":["a","c"]})", R"({"required":["b","a"]})",
       R"({"required":["a","b","c"]})", {}},
      {"uniqueItems accumulates", R"({"uniqueItems":true})", R"({"uniqueItems":false})", R"({"uniqueItems":true})", {}},
      {"a widened minLength is taken and reported", R"({"minLength":5})", R"({"minLength":2})", R"({"minLength":2})",
       {"|minLength|child minLength=2 widens parent minLength=5|P|C"}},
      {"a narrowed minLength is quiet", R"({"minLength":1})", R"({"minLength":3})", R"({"minLength":3})", {}},
      {"the child's else replaces the whole conditional group", R"({"if":{"type":"string"},"then":{"minLength":1}})",
       R"({"else":{"type":"null"}})", R"({"else":{"type":"null"}})", {}},
      {"compositions append", R"({"allOf":[{"title":"X"}]})", R"({"allOf":[{"title":"Y"}]})",
       R"({"allOf":[{"title":"X"},{"title":"Y"}]})", {}},
      {"definitions are replaced whole", R"({"$defs":{"a":{"type":"string","minLength":1},"b":{"type":"integer"}}})",
       R"({"$defs":{"a":{"maxLength":3}}})", R"({"$defs":{"a":{"maxLength":3},"b":{"type":"integer"}}})", {}},
      {"both forms of type are kept", R"({"type":["string","null"]})", R"({"type":"string"})",
       R"({"type":"string"})", {}},
      {"keywords a merged node does not carry", R"({"patternProperties":{"^x":{}},"prefixItems":[{}]})",
       R"({"title":"t"})", R"({"title":"t"})", {}},
      {"an extra keyword of one side stays", R"({"x-vorlane-sensitive":true})", R"({"title":"t"})",
       R"({"title":"t","x-vorlane-sensitive":true})", {}},
      {"the child's extra keyword wins", R"({"x-vorlane-sensitive":true})", R"({"x-vorlane-sensitive":false})",
       R"({"x-vorlane-sensitive":false})", {}},
      {"maximum prints its shortest form", R"({"maximum":10})", R"({"maximum":10.5})", R"({"maximum":10.5})",
       {"|maximum|child maximum=10.5 widens parent maximum=10|P|C"}},
      {"numbers compare by value", R"({"minimum":1.0,"exclusiveMaximum":1e6})",
       R"({"minimum":1,"exclusiveMaximum":2000000})", R"({"minimum":1,"exclusiveMaximum":2000000})",
       {"|exclusiveMaximum|child exclusiveMaximum=2e+06 widens parent exclusiveMaximum=1e+06|P|C"}},
      {"enum subset is quiet", R"({"enum":["a","b"]})", R"({"enum":["a"]})", R"({"enum":["a"]})", {}},
      {"enum outside the parent", R"({"enum":["a","b"]})", R"({"enum":["c"]})", R"({"enum":["c"]})",
       {"|enum|child enum widens parent enum (child contains values not present in parent)|P|C"}},
      {"enum under no enum", R"({"type":"string"})", R"({"enum":["c"]})", R"({"type":"string","enum":["c"]})", {}},
      {"const differs", R"({"const":{"b":[1,true],"a":null}})", R"({"const":"x"})", R"({"const":"x"})",
       {"|const|child const=x differs from parent const=map[a:<nil> b:[1 true]]|P|C"}},
      {"equal const by value", R"({"const":[1.0]})", R"({"const":[1]})", R"({"const":[1]})", {}},
      {"patterns compare as text", R"({"pattern":"^a+$"})", R"({"pattern":"^a$"})", R"({"pattern":"^a$"})",
       {R"(|pattern|child pattern="^a$" differs from parent pattern="^a+$"; exact regex subset check deferred to policy plugin|P|C)"}},
      {"type names differ", R"({"type":"string"})", R"({"type":"integer"})", R"({"type":"integer"})",
       {R"(|type|child type="integer" differs from parent type="string"|P|C)"}},
      {"type list widens", R"({"type":["string"]})", R"({"type":["string","integer"]})",
       R"({"type":["string","integer"]})", {"|types|child types list contains values not present in parent|P|C"}},
      {"a single name under a list is never compared", R"({"type":["string","null"]})", R"({"type":"integer"})",
       R"({"type":"integer"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Schema merged = mergeOf({member(c.parent, "P"), member(c.child, "C")});
    ASSERT_TRUE(merged.Record);
    EXPECT_EQ(merged.Source, "C");
    // The merged record carries the parent's list form beside the child's name, and the child's wins elsewhere.
    if (std::string(c.name) == "both forms of type are kept") {
      EXPECT_EQ(merged.Record->Type, "string");
      EXPECT_EQ(merged.Record->Types, (std::vector<std::string>{"string", "null"}));
    } else {
      EXPECT_EQ(jsonOf(merged), c.want);
    }
    EXPECT_EQ(violationLines(merged), c.violations);
  }
}

TEST(MergerTest, PropertiesMergeRecursively) {
  const Schema parent = member(R"({"properties":{"spec":{"properties":{"port":{"maximum":100}}},"a":{}}})", "P");
  const Schema child = member(
      R"({"properties":{"spec":{"properties":{"port":{"maximum":200},"host":{"type":"string"}}},"B":{"minLength":1}}})",
      "C");
  const Schema merged = mergeOf({parent, child});
  EXPECT_EQ(violationLines(merged), (std::vector<std::string>{"spec.port|maximum|child maximum=200 widens parent "
                                                              "maximum=100|P|C"}));
  // Property order is byte order: "B" before "a".
  EXPECT_EQ(merged.Record->PropertyOrder, (std::vector<std::string>{"B", "a", "spec"}));
  // A property only the child has is copied, and its keywords carry the child's source.
  const json::Value host = *json::Value::Parse(lib::WriteJSON(*merged.Record->Properties.at("spec")->Properties.at("host")));
  EXPECT_EQ(host.Find(kSourceOrigin)->JSON(), R"({"type":"C"})");
}

TEST(MergerTest, ProvenanceAcrossAChain) {
  // A sets minLength, B leaves it, C widens it: the parent source is A's.
  const Schema a = member(R"({"properties":{"name":{"minLength":5}}})", "A");
  const Schema b = member(R"({"properties":{"name":{"maxLength":9}}})", "B");
  const Schema c = member(R"({"properties":{"name":{"minLength":1}}})", "C");
  EXPECT_EQ(violationLines(mergeOf({a, b, c})),
            (std::vector<std::string>{"name|minLength|child minLength=1 widens parent minLength=5|A|C"}));
  // A member without a source records nothing: A's record stays in force.
  const Schema quiet = member(R"({"properties":{"name":{"minLength":3}}})", "");
  const Schema merged = mergeOf({a, quiet, c});
  EXPECT_EQ(violationLines(merged),
            (std::vector<std::string>{"name|minLength|child minLength=1 widens parent minLength=3|A|C",
                                      "name|minLength|child minLength=3 widens parent minLength=5|A|"}));
}

TEST(MergerTest, MarkersOnTheMergedSchema) {
  // One member: a copy with markers naming its source.
  const Schema one = member(R"({"type":"object","$ref":"#/$defs/x","patternProperties":{"^a":{"type":"string"}}})", "only");
  const Schema single = mergeOf({one});
  EXPECT_TRUE(single.NarrowingViolations.empty());
  EXPECT_EQ(single.Record->PatternProperties.size(), 1u);
  EXPECT_EQ(single.Record->Extra.at(std::string(kSourceOrigin)).JSON(), R"({"ref":"only","type":"only"})");
  // The allOf branches share their node's path and so its marker; a member's own marker never counts.
  const Schema p = member(R"({"type":["string","null"],"allOf":[{"title":"t"}],"__source_origin":{"x":"y"}})", "P");
  const Schema c = member(R"({"description":"d"})", "C");
  const Schema merged = mergeOf({p, c});
  const std::string root = merged.Record->Extra.at(std::string(kSourceOrigin)).JSON();
  EXPECT_EQ(root, R"({"description":"C","title":"P","types":"P"})");
  EXPECT_EQ(merged.Record->AllOf.at(0).Extra.at(std::string(kSourceOrigin)).JSON(), root);
  // $defs taken into a merged node are not recorded.
  const Schema d = member(R"({"$defs":{"n":{"type":"string"}}})", "D");
  const Schema withDefs = mergeOf({member(R"({"title":"t"})", "T"), d});
  EXPECT_FALSE(withDefs.Record->Defs.at("n")->Extra.contains(std::string(kSourceOrigin)));
}

TEST(MergerTest, MembersAreLeftAsTheyWere) {
  const Schema a = member(R"({"properties":{"x":{"minLength":1}},"items":{"type":"string"}})", "A");
  const Schema b = member(R"({"properties":{"x":{"minLength":0},"y":{}},"items":{"maxLength":2}})", "B");
  const std::string beforeA = lib::WriteJSON(*a.Record), beforeB = lib::WriteJSON(*b.Record);
  mergeOf({a, b});
  mergeOf({a});
  EXPECT_EQ(lib::WriteJSON(*a.Record), beforeA);
  EXPECT_EQ(lib::WriteJSON(*b.Record), beforeB);
}

TEST(MergerTest, GoldenThreeMemberChain) {
  const Schema base = member(R"({
    "type": "object",
    "required": ["name"],
    "properties": {
      "name": {"type": "string", "minLength": 3, "pattern": "^[a-z]+$"},
      "port": {"type": "integer", "minimum": 1, "maximum": 65535}
    },
    "additionalProperties": false
  })", "oci://registry.example/features/base:1.0.0");
  const Schema web = member(R"({
    "required": ["port"],
    "properties": {
      "port": {"maximum": 8080, "default": 80},
      "tls": {"type": "boolean", "x-vorlane-sensitive": false}
    },
    "allOf": [{"if": {"properties": {"tls": {"const": true}}}, "then": {"required": ["cert"]}}]
  })", "oci://registry.example/features/web:2.1.0");
  const Schema edge = member(R"({
    "description": "the edge gateway",
    "properties": {
      "name": {"minLength": 1},
      "port": {"maximum": 70000},
      "cert": {"type": "string", "x-vorlane-sensitive": true}
    }
  })", "features/edge.yaml");
  const Schema merged = mergeOf({base, web, edge});
  std::string got = json::Value::Parse(lib::WriteJSON(*merged.Record))->Indented();
  if (!got.ends_with("\n")) got += "\n";
  const std::string path = std::string(VORLANE_SOURCE_DIR) + "/pkg/validator/merger/testdata/three_member_chain.json";
  std::ifstream in(path);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << "got:\n" << got;
  EXPECT_EQ(violationLines(merged),
            (std::vector<std::string>{
                "name|minLength|child minLength=1 widens parent minLength=3|oci://registry.example/features/base:1.0.0|"
                "features/edge.yaml",
                "port|maximum|child maximum=70000 widens parent maximum=8080|oci://registry.example/features/"
                "web:2.1.0|features/edge.yaml"}));
}

}  // namespace
}  // namespace vorlane::validator::merger
