#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/yamlpos/yamlpos.h"
#include "platform/yaml/parse.h"

namespace vorlane::yamlpos {
namespace {

using P = std::vector<std::string>;

TEST(YamlposClassifyTest, CursorPositions) {
  const std::string text =
      "metadata:\n"                       // 0
      "  name: web\n"                     // 1
      "spec:\n"                           // 2
      "  extends: \"base\"\n"             // 3
      "  components:\n"                   // 4
      "    web:\n"                        // 5
      "      type: acme/web\n"            // 6
      "  mappings:\n"                     // 7
      "    components:\n"                 // 8
      "      type:\n"                     // 9
      "        api-server: acme/recipe\n"  // 10
      "\n";                               // 11
  auto root = yaml::Parse(text).value();
  LineIndex idx = BuildLineIndex(text);
  struct {
    Position at;
    P path;
    NavigationContext context;
    CursorRole role;
    std::string value;
  } cases[] = {
      {{1, 8}, {"metadata", "name"}, ContextMetadataName, RoleValue, "web"},
      {{1, 2}, {"metadata", "name"}, ContextMetadataName, RoleKey, "name"},
      {{6, 12}, {"spec", "components", "web", "type"}, ContextComponentsType, RoleValue, "acme/web"},
      {{6, 20}, {"spec", "components", "web", "type"}, ContextComponentsType, RoleValue, "acme/web"},
      {{6, 7}, {"spec", "components", "web", "type"}, ContextComponentsType, RoleKey, "type"},
      {{3, 17}, {"spec", "extends"}, ContextExtends, RoleValue, "base"},
      {{10, 10}, {"spec", "mappings", "components", "type", "api-server"}, ContextNone, RoleKey, "api-server"},
      {{10, 22}, {"spec", "mappings", "components", "type", "api-server"}, ContextManifestRecipeReference, RoleValue,
       "acme/recipe"},
      {{11, 0}, {}, ContextNone, RoleNone, ""},
      {{6, 0}, {}, ContextNone, RoleNone, ""},
  };
  for (const auto& c : cases) {
    auto got = Classify(root.get(), idx, c.at);
    ASSERT_TRUE(got) << c.at.Line << ":" << c.at.Character;
    EXPECT_EQ(*got, (Classification{c.path, c.context, c.value, c.role})) << c.at.Line << ":" << c.at.Character;
  }
  auto past = Classify(root.get(), idx, {13, 0});
  ASSERT_FALSE(past);
  EXPECT_EQ(errors::ShortCodeOf(past.error()), "E0229");
}

TEST(YamlposClassifyTest, UsesTargetsInNestedSubsystems) {
  const std::string text =
      "spec:\n"
      "  subsystems:\n"
      "    core:\n"
      "      subsystems:\n"
      "        edge:\n"
      "          features:\n"
      "            tracing:\n"
      "              uses:\n"
      "                db:\n"
      "                  - primary\n";
  auto root = yaml::Parse(text).value();
  LineIndex idx = BuildLineIndex(text);
  auto got = Classify(root.get(), idx, {9, 22});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Path, (P{"spec", "subsystems", "core", "subsystems", "edge", "features", "tracing", "uses", "db", "0"}));
  EXPECT_EQ(got->Role, RoleValue);
  EXPECT_EQ(got->Context, ContextUsesTarget);
}

TEST(YamlposClassifyTest, PathRules) {
  struct {
    P path;
    CursorRole role;
    NavigationContext want;
  } cases[] = {
      {{"metadata", "name"}, RoleNone, ContextMetadataName},
      {{"metadata", "name", "x"}, RoleValue, ContextNone},
      {{"spec", "implements"}, RoleValue, ContextImplements},
      {{"spec", "aggregate"}, RoleValue, ContextReleaseAggregatePath},
      {{"spec", "manifest"}, RoleKey, ContextReleaseManifestPath},
      {{"spec", "schema", "properties", "port"}, RoleKey, ContextSchemaProperties},
      {{"spec", "schema", "properties"}, RoleKey, ContextNone},
      {{"spec", "mappings", "features", "name", "x"}, RoleValue, ContextManifestRecipeReference},
      {{"spec", "mappings", "features", "kind", "x"}, RoleValue, ContextNone},
      {{"spec", "components", "a", "features", "b", "type"}, RoleValue, ContextFeaturesType},
      {{"spec", "features", "b", "type"}, RoleValue, ContextNone},
      {{"spec", "subsystems", "s", "features", "b", "type"}, RoleValue, ContextFeaturesType},
      {{"spec", "subsystems", "s", "components", "a", "type"}, RoleKey, ContextComponentsType},
      {{"spec", "components", "a", "uses", "db", "alias", "target"}, RoleKey, ContextUsesTarget},
      {{"spec", "components", "a", "uses", "db", "alias"}, RoleValue, ContextUsesTarget},
      {{"spec", "components", "a", "uses", "db", "alias"}, RoleKey, ContextNone},
      {{"spec", "components", "a", "uses", "db", "target"}, RoleValue, ContextNone},
      {{"spec", "components", "a", "uses", "db", "3"}, RoleKey, ContextUsesTarget},
      {{"spec", "components", "a", "features", "f", "uses", "db", "0"}, RoleValue, ContextUsesTarget},
      {{"spec", "features", "f", "uses", "db", "0"}, RoleValue, ContextNone},
      {{"spec", "subsystems", "s", "features", "f", "uses", "db", "0"}, RoleValue, ContextUsesTarget},
      {{"spec", "components", "a", "uses", "db", "alias", "values"}, RoleValue, ContextNone},
      {{}, RoleValue, ContextNone},
      {{"kind"}, RoleValue, ContextNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyPath(c.path, c.role), c.want) << testing::PrintToString(c.path);
}

}  // namespace
}  // namespace vorlane::yamlpos
