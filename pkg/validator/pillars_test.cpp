#include "pkg/validator/pillars.h"

#include <gtest/gtest.h>

#include "internal/nodeorigin/nodeorigin.h"
#include "pkg/errors/errors.h"
#include "pkg/validator/support_test.h"
#include "pkg/validator/validator.h"

namespace vorlane::validator {
namespace {

using testsupport::Entities;

const std::string kPillarsPath = "catalog/web.yaml";

Error pillarsOf(const types::Component& c) {
  return ValidateSchemaPillars("Component", c.Metadata.Name, kPillarsPath, c.Spec.Extends, &c.Spec.Schema, nullptr);
}

TEST(SchemaPillars, BlockShape) {
  auto components = Entities<types::Component>("pillars_components.yaml");
  struct shapeCase {
    const char* name;
    // Empty: passes.
    std::string message;
    int line = 0;
    const char* locator = "";
  };
  const shapeCase cases[] = {
      {"no-schema", ""},
      {"inherits", ""},
      {"inherits-nothing",
       "Component \"inherits-nothing\": spec.schema must be a YAML map of pillars (values / infra / provides), not a "
       "scalar / block-scalar string. Compact-form authoring uses inline YAML mapping, as "
       "vocabulary/compact-form-authoring.md describes.",
       18},
      {"sequence", "not a sequence.", 25},
      {"web",
       "a schema block declares a key that names no data pillar (Component web, rule schema-pillars, at "
       ".spec.schema.Infra). rename \"Infra\" to one of the pillar keys, or remove it and the contract beneath it; "
       "allowed: values, infra, provides. See vocabulary/data-pillars.md for the canonical pillar set.",
       0, ".spec.schema.Infra"},
      {"body-fails", "Component \"body-fails\": spec.schema.values body failed to compile to JSON Schema 2020-12: ",
       46},
  };
  for (const shapeCase& c : cases) {
    Error err = pillarsOf(components.at(c.name));
    if (c.message.empty()) {
      EXPECT_FALSE(err) << c.name << ": " << err.Text();
      continue;
    }
    ASSERT_TRUE(err) << c.name;
    const auto* record = dynamic_cast<const errors::CompilerError*>(err.Node());
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->Category(), errors::Category(errors::kCatalogError));
    EXPECT_NE(record->Message().find(c.message), std::string::npos) << c.name << ": " << record->Message();
    EXPECT_EQ(record->Source().File, kPillarsPath) << c.name;
    EXPECT_EQ(record->Source().Line, c.line) << c.name;
    EXPECT_EQ(record->Source().Locator, c.locator) << c.name;
  }
  EXPECT_TRUE(Is(pillarsOf(components.at("web")), ErrUnknownSchemaPillar()));
}

TEST(SchemaPillars, WordsForNodesThatAreNoMapping) {
  yaml::Node target;
  target.kind = yaml::Kind::kMapping;
  yaml::Node alias;
  alias.kind = yaml::Kind::kAlias;
  alias.alias = &target;
  alias.line = 7;
  yaml::Node emptyDocument;
  emptyDocument.kind = yaml::Kind::kDocument;
  emptyDocument.line = 2;
  const std::pair<const yaml::Node*, const char*> cases[] = {{&alias, "not a alias."},
                                                             {&emptyDocument, "not a unknown YAML node kind."}};
  for (const auto& [node, word] : cases) {
    Error err = ValidateSchemaPillars("Feature", "f", "f.yaml", "", node, nullptr);
    const auto* record = dynamic_cast<const errors::CompilerError*>(err.Node());
    ASSERT_NE(record, nullptr) << word;
    EXPECT_NE(record->Message().find(word), std::string::npos) << record->Message();
    EXPECT_EQ(record->Source().Line, node->line);
    EXPECT_EQ(record->Unwrap().kind(), Unwrapped::Kind::kNone) << "no wrapped cause";
  }
  yaml::Node unwritten;
  EXPECT_FALSE(ValidateSchemaPillars("Feature", "f", "f.yaml", "", &unwritten, nullptr));
  EXPECT_FALSE(ValidateSchemaPillars("Feature", "f", "f.yaml", "", nullptr, nullptr));
}

TEST(SchemaPillars, FeatureKeyWithADot) {
  auto features = Entities<types::Feature>("pillars_features.yaml");
  const types::Feature& f = features.at("tls");
  Error err = ValidateSchemaPillars("Feature", "tls", "f.yaml", "", &f.Spec.Schema, nullptr);
  const auto* record = dynamic_cast<const errors::CompilerError*>(err.Node());
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(Is(err, ErrUnknownSchemaPillar()));
  // A key holding a dot is located at spec and schema only.
  EXPECT_EQ(record->Source().Locator, ".spec.schema");
  EXPECT_EQ(record->Message(),
            "a schema block declares a key that names no data pillar (Feature tls, rule schema-pillars, at "
            ".spec.schema). rename \"a.b\" to one of the pillar keys, or remove it and the contract beneath it; "
            "allowed: values, infra, provides. See vocabulary/data-pillars.md for the canonical pillar set.");
}

TEST(SchemaPillars, BodyImportedFromAnotherDocument) {
  auto components = Entities<types::Component>("pillars_components.yaml");
  types::Component c = components.at("body-fails");
  yaml::Node* body = c.Spec.Schema.content[3].get();
  nodeorigin::Record(body, "libraries/net.yaml");
  Error err = pillarsOf(c);
  const auto* record = dynamic_cast<const errors::CompilerError*>(err.Node());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Source().File, "libraries/net.yaml");
  EXPECT_TRUE(Is(err, compactform::ErrConstraintTypeMismatch())) << "it wraps the compile failure";
}

TEST(SchemaPillars, UnusableContracts) {
  auto components = Entities<types::Component>("pillars_components.yaml");
  const types::Component& c = components.at("contracts");
  std::vector<UnusableContract> got = UnusableSchemaContracts(kPillarsPath, c.Spec.Extends, &c.Spec.Schema,
                                                              {"db", "cache"}, c.Spec.UsesSchema, nullptr);
  // The own values pillar's compile failure is not counted; its infra pillar builds no validator.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Field, "spec.schema.infra");
  EXPECT_EQ(got[0].Pillar, "infra");
  EXPECT_EQ(got[1].Field, "spec.usesSchema.db.valueSchema");
  EXPECT_EQ(got[1].Pillar, "values");
  EXPECT_TRUE(Is(got[1].Err, compactform::ErrConstraintTypeMismatch()));
  EXPECT_EQ(got[2].Field, "spec.usesSchema.db.infraSchema");
  EXPECT_EQ(got[2].Pillar, "infra");
  for (const UnusableContract& contract : got) EXPECT_GT(contract.Line, 0) << contract.Field;
  EXPECT_TRUE(UnusableSchemaContracts(kPillarsPath, "", nullptr, {}, {}, nullptr).empty());
}

TEST(SchemaPillars, OverlapLint) {
  auto components = Entities<types::Component>("pillars_components.yaml");
  auto lint = [&](const char* name) {
    const types::Component& c = components.at(name);
    return ValidateSchemaPillarOverlap("Component", name, kPillarsPath, &c.Spec.Schema);
  };
  EXPECT_EQ(lint("overlap"),
            (std::vector<std::string>{
                "LINT: Component \"overlap\" at catalog/web.yaml declares property \"host\" in both values: and infra: "
                "pillars (path: db.host)",
                "LINT: Component \"overlap\" at catalog/web.yaml declares property \"port\" in both values: and infra: "
                "pillars (path: port)"}));
  EXPECT_EQ(lint("overlap-open"),
            (std::vector<std::string>{"LINT: Component \"overlap-open\" at catalog/web.yaml declares property \"port\" "
                                      "in both values: and infra: pillars (path: port)"}))
      << "nothing below an open db";
  EXPECT_TRUE(lint("overlap-composed").empty());
  EXPECT_TRUE(lint("no-schema").empty());
  EXPECT_TRUE(lint("body-fails").empty());
}

TEST(SchemaPillars, HandWrittenXVorlaneKeywords) {
  Result<yaml::NodePtr> node = yaml::Parse(
      "properties:\n  db:\n    x-vorlane-selector: role=db\n\"a/b~c\":\n  - {}\n  - x-vorlane-inject: [env]\n"
      "x-vorlane-: 1\nx-vorlane-sensitive:\n  x-vorlane-when: a\n");
  ASSERT_TRUE(node);
  std::vector<XVorlaneFinding> got = DiscourageDirectXVorlaneInSchema("web", node->get());
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].Pointer, "/properties/db/x-vorlane-selector");
  EXPECT_EQ(got[0].Recommended, "the usesSchema field's declarative socket table");
  EXPECT_EQ(got[1].Pointer, "/a~1b~0c/1/x-vorlane-inject");
  EXPECT_EQ(got[1].Recommended, "the usesSchema or featuresSchema declarative tables");
  EXPECT_EQ(got[2].Key, "x-vorlane-");
  EXPECT_EQ(got[2].Recommended, "the appropriate declarative table on spec");
  EXPECT_EQ(got[4].Pointer, "/x-vorlane-sensitive/x-vorlane-when") << "the walk goes on below a finding";
  EXPECT_EQ(got[0].Message(),
            "entity \"web\" authors x-vorlane-selector at </properties/db/x-vorlane-selector> in schema content; "
            "recommended path is the usesSchema field's declarative socket table");
  EXPECT_TRUE(DiscourageDirectXVorlaneInSchema("web", nullptr).empty());
}

TEST(SchemaPillars, PluginWorkloadSchema) {
  struct pluginCase {
    const char* body;
    std::string want;
  };
  const pluginCase cases[] = {
      {"", ""},
      {"  \n\t", ""},
      {"type: object\nproperties:\n  replicas: {type: integer}\n", ""},
      {"{", "Plugin \"helm\": spec.provider.workloadSchema body is not valid YAML: "},
      {"{type: boolean, max: 1}",
       "Plugin \"helm\": spec.provider.workloadSchema body failed to compile to JSON Schema 2020-12: "},
  };
  for (const pluginCase& c : cases) {
    types::PluginSpec spec;
    spec.Provider.WorkloadSchema = c.body;
    std::vector<Error> got = ValidatePluginProviderSchemas("helm", "plugins/helm.yaml", &spec);
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << c.body << ": " << got.front().Text();
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.body;
    const auto* record = dynamic_cast<const errors::CompilerError*>(got[0].Node());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->Message().starts_with(c.want)) << record->Message();
    EXPECT_EQ(record->Source().File, "plugins/helm.yaml");
  }
  EXPECT_TRUE(ValidatePluginProviderSchemas("helm", "plugins/helm.yaml", nullptr).empty());
}

TEST(SchemaPillarsDeathTest, KindsWithoutASchemaBlock) {
  Result<yaml::NodePtr> node = yaml::Parse("values: {}\n");
  ASSERT_TRUE(node);
  EXPECT_DEATH((void)unknownSchemaPillarFailure("Recipe", "r", "r.yaml", *(*node)->content.front()),
               "validator: entity kind \"Recipe\" declares no schema block");
}

}  // namespace
}  // namespace vorlane::validator
