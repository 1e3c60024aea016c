#include "pkg/types/component.h"

#include <gtest/gtest.h>

#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

constexpr std::string_view kComponent = R"(apiVersion: vorlane.dev/v1beta1
kind: Component
metadata:
    name: core/api-server
    version: 1.2.0
    description: The API server
    maintainers:
        - name: Ops
          email: ops@example.com
    keywords:
        - api
    labels:
        component.vorlane.dev/type: server
        tier: backend
    annotations:
        features.vorlane.dev/requiredType.database: core/postgres
spec:
    featuresSchema:
        metrics:
            required: true
            inject:
                - env
            selector: kind=scraper
        tls: {}
    inject:
        - env
        - file
    usesSchema:
        db:
            selector: tier=data
            required: true
            featuresSchema:
                creds:
                    sensitive: true
            valueSchema:
                type: object
            infraSchema:
                $import: ./infra.json
    schema:
        values:
            type: object
            properties:
                replicas: {type: integer}
        provides:
            $ref: Schemas#/schemas/endpoint
    assertions:
        replicas: '{{ if lt .values.replicas 1 }}{{ fail "replicas" }}{{ end }}'
)";

constexpr std::string_view kFeature = R"(apiVersion: vorlane.dev/v1beta1
kind: Feature
metadata:
    name: core/metrics
    version: 1.0.0
    labels:
        feature.vorlane.dev/kind: secret
spec:
    extends: core/base:^1.0.0
    appliesTo: tier in (critical, production)
    appliesToAnyOf:
        - tier in (critical, production)
        - team: payments
          tier: backend
        - {}
    interoperability:
        conflictsWith:
            - core/other
    usesSchema:
        sink:
            selector: kind=sink
            inject:
                - env
    schema:
        values:
            type: object
)";

TEST(ComponentTest, ReadsAndWritesBackInOrder) {
  Component c;
  ASSERT_FALSE(record::UnmarshalYAML(kComponent, c));
  EXPECT_EQ(c.Kind, "Component");
  EXPECT_EQ(c.Metadata.Name, "core/api-server");
  EXPECT_EQ(c.Metadata.Maintainers, (std::vector<Maintainer>{{"Ops", "ops@example.com", ""}}));
  EXPECT_EQ(c.Metadata.Labels.Keys(), (std::vector<std::string>{"component.vorlane.dev/type", "tier"}));
  EXPECT_EQ(c.Spec.FeaturesSchema.Keys(), (std::vector<std::string>{"metrics", "tls"}));
  const AttachmentSlot* metrics = c.Spec.FeaturesSchema.Find("metrics");
  ASSERT_NE(metrics, nullptr);
  EXPECT_TRUE(metrics->Required);
  EXPECT_EQ(metrics->Selector, "kind=scraper");
  const UsesSchemaEntry* db = c.Spec.UsesSchema.Find("db");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->ValueSchema.kind, yaml::Kind::kMapping);
  EXPECT_EQ(db->ValueSchema.line, 36);
  EXPECT_EQ(c.Spec.Schema.kind, yaml::Kind::kMapping);
  EXPECT_EQ(c.Spec.Assertions.Len(), 1u);
  auto out = record::MarshalYAML(c);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(*out, kComponent);
}

TEST(ComponentTest, LabelsAreWrittenEvenWhenEmpty) {
  Component c;
  c.APIVersion = std::string(kAPIVersion);
  c.Kind = "Component";
  c.Metadata.Name = "core/x";
  c.Metadata.Version = "1.0.0";
  auto out = record::MarshalYAML(c, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "apiVersion: vorlane.dev/v1beta1\nkind: Component\nmetadata:\n  name: core/x\n  version: 1.0.0\n"
                  "  labels: {}\nspec: {}\n");
  auto json = record::MarshalJSON(c);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"apiVersion":"vorlane.dev/v1beta1","kind":"Component","metadata":{"name":"core/x",)"
                   R"("version":"1.0.0","labels":{}},"spec":{}})");
}

TEST(FeatureTest, ReadsAndWritesBackTheAuthoredForms) {
  Feature f;
  ASSERT_FALSE(record::UnmarshalYAML(kFeature, f));
  ASSERT_EQ(f.Spec.AppliesToAnyOf.size(), 3u);
  EXPECT_FALSE(f.Spec.AppliesToAnyOf[0].IsMap());
  EXPECT_TRUE(f.Spec.AppliesToAnyOf[1].IsMap());
  EXPECT_EQ(f.Spec.AppliesToAnyOf[1].Labels.Keys(), (std::vector<std::string>{"team", "tier"}));
  EXPECT_TRUE(f.Spec.AppliesToAnyOf[2].IsMap());
  ASSERT_TRUE(f.Spec.Interoperability);
  EXPECT_EQ(f.Spec.Interoperability->ConflictsWith, (std::vector<std::string>{"core/other"}));
  auto out = record::MarshalYAML(f);
  ASSERT_TRUE(out) << out.error().Text();
  std::string want(kFeature);
  // The writer puts the empty map term and the map term in flow and block form as it always does.
  EXPECT_EQ(*out, want);
}

TEST(FeatureTest, RefusalsNameTheirLine) {
  struct Case {
    std::string_view yaml, want;
  } cases[] = {
      {"spec:\n  appliesToAnyOf:\n    - [a, b]\n",
       "appliesToAnyOf item must be a selector string or a flat key-value map (line 3)"},
      {"spec:\n  appliesToAnyOf:\n    - {team: a, team: b}\n",
       "line 3: duplicate key \"team\": a key is written once in a map"},
      {"spec:\n  featuresSchema:\n    tls: [x]\n",
       "under key \"tls\" (line 3): line 3: a list is written where an attachment slot is expected"},
      {"spec:\n  featuresSchema:\n    a: {}\n    a: {}\n", "line 4: duplicate key \"a\": a key is written once in a map"},
      {"metadata:\n  labels:\n    tier: [x]\n", "under key \"tier\" (line 3): line 3: a list is written where text is expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    Feature f;
    Error err = record::UnmarshalYAML(c.yaml, f);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), c.want);
  }
}

TEST(UsesSchemaEntryTest, PillarNodesAreTheEntrysOwn) {
  UsesSchemaEntry e;
  ASSERT_FALSE(record::UnmarshalYAML("selector: a\nvalueSchema: {type: object}\n", e));
  EXPECT_EQ(e.PillarNode("values"), &e.ValueSchema);
  EXPECT_EQ(e.PillarNode("infra"), &e.InfraSchema);
  EXPECT_EQ(e.PillarNode("provides"), nullptr);
  auto nodes = e.ContractNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0], &e.ValueSchema);
  EXPECT_EQ(nodes[1], &e.InfraSchema);
  EXPECT_TRUE(nodes[1]->IsZero());
  e.PillarNode("values")->tag = "!changed";
  EXPECT_EQ(e.ValueSchema.tag, "!changed");
  // The selector is written even when empty; empty raw nodes are left out.
  UsesSchemaEntry empty;
  EXPECT_EQ(*record::MarshalYAML(empty), "selector: \"\"\n");
  EXPECT_EQ(*record::MarshalJSON(empty), R"({"selector":""})");
}

TEST(RawNodeTest, KeptNodesOutliveTheirDocument) {
  // The schema's alias names an anchor outside it: the kept node holds a copy of what it names,
  // and writing it back gives YAML that reads again. An alias inside stays an alias.
  Component c;
  {
    auto doc = yaml::Parse(
        "metadata:\n  x-shared: &d {type: string}\nspec:\n  schema:\n    values: *d\n"
        "    infra: &i {type: object}\n    provides: *i\n");
    ASSERT_TRUE(doc);
    ASSERT_FALSE(record::DecodeYAML(**doc, c));
  }
  auto out = record::MarshalYAML(c.Spec, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "schema:\n  values: {type: string}\n  infra: &i {type: object}\n  provides: *i\n");
  const yaml::Node& provides = *c.Spec.Schema.content[5];
  ASSERT_EQ(provides.kind, yaml::Kind::kAlias);
  EXPECT_EQ(provides.alias, c.Spec.Schema.content[3].get());
  Component copy = c;
  c = Component{};
  EXPECT_EQ(*record::MarshalYAML(copy.Spec, 2), *out);
}

TEST(RawNodeTest, RefusesAnAliasExpansionPastItsBound) {
  std::string doc = "metadata:\n  a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 8; ++i) {
    doc += Sprintf("  a%d: &a%d [*a%d, *a%d, *a%d, *a%d, *a%d, *a%d, *a%d, *a%d, *a%d, *a%d]\n", i, i, i - 1, i - 1,
                   i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1);
  }
  doc += "spec:\n  schema: {values: *a7}\n";
  Component c;
  Error err = record::UnmarshalYAML(doc, c);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("expands to more than"), std::string::npos) << err.Text();
}

TEST(RawNodeTest, JSONFormIsTheNodesMembers) {
  UsesSchemaEntry e;
  ASSERT_FALSE(record::UnmarshalYAML("selector: a\nvalueSchema: {type: object}\n", e));
  auto json = record::MarshalJSON(e);
  ASSERT_TRUE(json);
  const std::string scalar = [](const char* tag, const char* value, int line, int column) {
    return Sprintf(R"({"Kind":8,"Style":0,"Tag":"%s","Value":"%s","Anchor":"","Alias":null,"Content":null,)"
                   R"("HeadComment":"","LineComment":"","FootComment":"","Line":%d,"Column":%d})",
                   tag, value, line, column);
  }("!!str", "type", 2, 15) + "," + Sprintf(R"({"Kind":8,"Style":0,"Tag":"%s","Value":"%s","Anchor":"",)"
                                            R"("Alias":null,"Content":null,"HeadComment":"","LineComment":"",)"
                                            R"("FootComment":"","Line":%d,"Column":%d})",
                                            "!!str", "object", 2, 21);
  EXPECT_EQ(*json, R"({"selector":"a","valueSchema":{"Kind":4,"Style":32,"Tag":"!!map","Value":"","Anchor":"",)"
                   R"("Alias":null,"Content":[)" + scalar +
                       R"(],"HeadComment":"","LineComment":"","FootComment":"","Line":2,"Column":14}})");
  UsesSchemaEntry back;
  ASSERT_FALSE(record::UnmarshalJSON(*json, back));
  EXPECT_EQ(*record::MarshalJSON(back), *json);
  EXPECT_EQ(*record::MarshalYAML(back), *record::MarshalYAML(e));
  UsesSchemaEntry bad;
  EXPECT_TRUE(record::UnmarshalJSON(R"({"valueSchema":{"Kind":3}})", bad));
}

}  // namespace
}  // namespace vorlane::types
