#include "pkg/workspaceconfig/buildcritical.h"

#include <map>

#include <gtest/gtest.h>

#include "pkg/workspaceconfig/resolve.h"
#include "pkg/workspaceconfig/resolved.h"
#include "pkg/workspaceconfig/workspace_test.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;

struct Machine : Workspace {
  std::map<std::string, std::string> env;
  Machine() { env = {{"HOME", at("home")}, {"XDG_CONFIG_HOME", at("xdg")}}; }
  std::string globalDir() const { return at("xdg/vorlane"); }
  void global(std::string_view content) const { file("xdg/vorlane/config.yaml", content); }
  void local(std::string_view content) const { put(".vorlane-config.yaml", "workspace: {}\n" + std::string(content)); }
  EnvLookup lookup() const {
    return [env = env](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      if (it == env.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
  }
  std::vector<BuildCriticalBinding> globalOnly(bool all, bool withoutGlobal = false) const {
    auto w = withoutGlobal ? ResolveWithoutGlobalOn("linux", root, "", lookup()) : ResolveOn("linux", root, "", lookup());
    if (!w) {
      ADD_FAILURE() << w.error().Text();
      return {};
    }
    auto got = w->GlobalOnlyBuildCritical(all);
    if (!got) {
      ADD_FAILURE() << got.error().Text();
      return {};
    }
    return *got;
  }
};

using Bindings = std::vector<BuildCriticalBinding>;

TEST(BuildCriticalTest, NothingWithoutAGlobalFile) {
  Machine m;
  m.local("plugins:\n  providers:\n    - uri: provider/helm:1.0.0\n      capability: kubernetes\n");
  EXPECT_EQ(m.globalOnly(true), Bindings{});
  m.global("plugins:\n  providers:\n    - uri: provider/compose:1.0.0\n      capability: compose\n");
  EXPECT_EQ(m.globalOnly(true, true), Bindings{});  // resolved without it in the first place
}

TEST(BuildCriticalTest, ProviderBindingsAreTheSameByCapability) {
  Machine m;
  m.local("plugins:\n  providers:\n    - uri: provider/helm:1.0.0\n      capability: kubernetes\n");
  m.global(
      "plugins:\n  providers:\n    - uri: provider/other-helm:9.0.0\n      capability: kubernetes\n"
      "  providers_append:\n    - uri: provider/compose:1.0.0\n      capability: compose\n");
  // The global providers list is replaced by the workspace's; its additions stay.
  EXPECT_EQ(m.globalOnly(false),
            (Bindings{{"plugins.providers", "capability \"compose\" (provider/compose:1.0.0)"}}));
}

TEST(BuildCriticalTest, GovernanceLinterAndImporterByTier) {
  Machine m;
  m.local("");
  m.global(
      "plugins:\n"
      "  governance_append:\n"
      "    - uri: oci://g.example.com/labels:1.0.0\n      role: label-transform\n"
      "    - uri: oci://g.example.com/verdict:1.0.0\n      role: render-verdict\n"
      "  linter:\n    - uri: oci://g.example.com/lint:1.0.0\n"
      "  importer:\n    - uri: oci://g.example.com/importers/compose:1.0.0\n");
  EXPECT_EQ(m.globalOnly(false), (Bindings{{"plugins.governance", "uri \"oci://g.example.com/labels:1.0.0\""}}));
  EXPECT_EQ(m.globalOnly(true), (Bindings{
                                    {"plugins.governance", "uri \"oci://g.example.com/labels:1.0.0\""},
                                    {"plugins.governance", "uri \"oci://g.example.com/verdict:1.0.0\""},
                                    {"plugins.linter", "uri \"oci://g.example.com/lint:1.0.0\""},
                                    {"plugins.importer", "uri \"oci://g.example.com/importers/compose:1.0.0\""},
                                }));
}

TEST(BuildCriticalTest, CatalogDirectories) {
  {
    Machine m;
    m.local("");
    m.global("workspace:\n  catalog_dirs: [shared]\n  catalog_dirs_append: [more]\n");
    EXPECT_EQ(m.globalOnly(false), (Bindings{{"workspace.catalog_dirs", m.globalDir() + "/shared"},
                                             {"workspace.catalog_dirs", m.globalDir() + "/more"}}));
  }
  {
    Machine m;
    m.put(".vorlane-config.yaml", "workspace:\n  catalog_dirs: [mine]\n");
    m.global("workspace:\n  catalog_dirs: [shared]\n  catalog_dirs_append: [more]\n");
    // The workspace list replaces the global one; the global addition stays in the composed list.
    EXPECT_EQ(m.globalOnly(false), (Bindings{{"workspace.catalog_dirs", m.globalDir() + "/more"}}));
  }
  {
    Machine m;
    m.local("");
    m.global("offline: false\n");
    m.env["VORLANE_CATALOG_DIRS"] = m.at("env-catalog");
    EXPECT_EQ(m.globalOnly(true), Bindings{});
  }
}

TEST(BuildCriticalTest, SocketFieldsAndLabels) {
  Config c;
  PluginRef lint;
  lint.URI = "oci://r.example.com/lint:1.0.0";
  c.Plugins.Linter = {lint};
  EXPECT_EQ(buildCriticalSocketFields(false, c), std::vector<socketField>{});
  auto all = buildCriticalSocketFields(true, c);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (socketField{"providers", {}}));
  EXPECT_EQ(all[1], (socketField{"governance", {}}));
  EXPECT_EQ(all[2], (socketField{"linter", {lint}}));
  EXPECT_EQ(all[3], (socketField{"importer", {}}));

  PluginRef both, capOnly, uriOnly, none;
  both.Capability = capOnly.Capability = "kubernetes";
  both.URI = uriOnly.URI = "oci://r/helm:1";
  EXPECT_EQ(pluginRefLabel(both), "capability \"kubernetes\" (oci://r/helm:1)");
  EXPECT_EQ(pluginRefLabel(capOnly), "capability \"kubernetes\"");
  EXPECT_EQ(pluginRefLabel(uriOnly), "uri \"oci://r/helm:1\"");
  EXPECT_EQ(pluginRefLabel(none), "uri \"\"");
  // Attachments are the same only by uri, capability and function together.
  PluginRef fn = uriOnly;
  fn.Function = "check";
  EXPECT_EQ(globalOnlyRefs("governance", {uriOnly, fn}, {uriOnly}), (Bindings{{"plugins.governance", "uri \"oci://r/helm:1\""}}));
  EXPECT_EQ(BuildCriticalWarning({{"plugins.providers", "capability \"a\""}, {"workspace.catalog_dirs", "/x"}}),
            "warning: this build depends on configuration present only in your global config and absent from this "
            "workspace (plugins.providers capability \"a\", workspace.catalog_dirs /x); run `vorlane config capture` to pin "
            "it into the workspace for a reproducible build\n");
}

}  // namespace
}  // namespace vorlane::workspaceconfig
