#include "pkg/plugintype/plugintype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::plugintype {
namespace {

using Exports = std::vector<std::string>;

TEST(PluginType, TheSevenRowsInOrder) {
  const std::vector<Entry> want = {
      {"provider", "provider", {"render_node", false}, "provider", 0, "workspace-socket", LoadProfile::kBuild,
       Exports{"render_node", "validate_node_input", "assemble_boundary", "carve", "reassemble", "name_bound",
               "rendered_name", "link_publish", "link_resolve"}},
      {"linter", "linter", {"lint_", true}, "linter", 1, "workspace-socket", LoadProfile::kBuild,
       Exports{"lint_rules"}},
      {"pipeline-step", "feature-recipe-pipeline", {"step", false}, "", 0, "catalog-pipeline-step",
       LoadProfile::kBuild, Exports{"step"}},
      {"governance", "governance", {"", false}, "governance", 0, "workspace-socket", LoadProfile::kBuild,
       Exports{"transform_annotations", "mutate", "verdict_ir", "verdict_render"}},
      {"cli", "cli", {"cli_run", false}, "", 2, "runtime-installed", LoadProfile::kCLI, Exports{"cli_run"}},
      {"parser", "parser", {"parse", false}, "", 2, "capability-ambient", LoadProfile::kBuild, Exports{"parse"}},
      {"importer", "importer", {"import", false}, "importer", 2, "workspace-socket", LoadProfile::kBuild,
       Exports{"import"}},
  };
  const std::vector<Entry> got = Entries();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << want[i].Type;
    auto found = Lookup(want[i].Type);
    ASSERT_TRUE(found) << want[i].Type;
    EXPECT_EQ(*found, want[i]);
  }
}

TEST(PluginType, LookupEdges) {
  for (std::string_view unknown : {"", "Provider", "providers", "feature-recipe-pipeline", "lint_", " cli"}) {
    EXPECT_FALSE(Lookup(unknown)) << "[" << unknown << "]";
  }
  auto governance = Lookup("governance");
  ASSERT_TRUE(governance);
  EXPECT_EQ(governance->HostExports.size(), 4u);
  EXPECT_TRUE(governance->MinExport.Name.empty());
  // The label of the pipeline-step type is not its type.
  EXPECT_EQ(Lookup("pipeline-step")->Label, "feature-recipe-pipeline");
}

TEST(PluginType, ChangingACopyLeavesTheRegistryAlone) {
  auto provider = Lookup("provider");
  ASSERT_TRUE(provider);
  provider->HostExports.clear();
  provider->HostExports.push_back("evil");
  provider->Socket = "x";
  auto again = Lookup("provider");
  EXPECT_EQ(again->HostExports.size(), 9u);
  EXPECT_EQ(again->HostExports.front(), "render_node");
  EXPECT_EQ(again->Socket, "provider");
  std::vector<Entry> all = Entries();
  all[0].HostExports.clear();
  EXPECT_EQ(Entries()[0].HostExports.size(), 9u);
}

}  // namespace
}  // namespace vorlane::plugintype
