#include "pkg/workspaceconfig/origins.h"

#include <gtest/gtest.h>

#include "pkg/workspaceconfig/resolve_test.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;
using testing::resolveFrom;

const ValueOrigin& originOf(const std::vector<ValueOrigin>& all, std::string_view field) {
  for (const ValueOrigin& o : all) {
    if (o.Field == field) return o;
  }
  static const ValueOrigin none;
  ADD_FAILURE() << "no origin for " << field;
  return none;
}

std::string where(const ValueOrigin& o) {
  return o.Position ? Sprintf("%d:%d", o.Position->Line, o.Position->Column) : "-";
}

TEST(Origins, AttributionByPresence) {
  Workspace w;
  w.file("home/.config/vorlane/config.yaml", "offline: true\nauto_pull: true\nsigning:\n  required: true\n");
  const std::string global = w.at("home/.config/vorlane/config.yaml");
  const std::string base = w.put(".vorlane-config.yaml",
                                 "workspace:\n  catalog_dirs_append: [c]\n"
                                 "offline: false\n"
                                 "plugins:\n  providers:\n    - capability: web\n      uri: provider/web\n"
                                 "  governance_append:\n    - uri: oci://reg.example.com/g:1\n      role: ir-verdict\n"
                                 "signing:\n  required: true\n");
  const std::string ci = w.put(".vorlane-config-append-ci.yaml", "auto_pull: false\nbuild:\n  yaml_indent: 4\n");
  auto ws = resolveFrom(w.root, {{"HOME", w.at("home")}, {"VORLANE_AUTO_PULL", "1"}});
  ASSERT_TRUE(ws) << ws.error().Text();
  // A key written with no value, added after resolution, counts as set.
  auto text = os::ReadTextFile(base);
  ASSERT_TRUE(text);
  ASSERT_FALSE(os::WriteFile(base, *text + "pin_sources_at_pull:\n", 0644));
  auto all = ws->ValueOrigins();
  ASSERT_TRUE(all) << all.error().Text();
  ASSERT_EQ(all->size(), originFields().size());
  EXPECT_EQ(all->front().Field, "default_registry");
  EXPECT_EQ(all->back().Field, "registries");

  const struct {
    std::string field, value, source, at;
  } want[] = {
      {"default_registry", std::string(kDefaultRegistryHost), std::string(kDefaultsLabel), "-"},
      {"offline", "false", base, "3:1"},                  // restating the default still names the file
      {"pin_sources_at_pull", "false", base, "13:1"},      // written with no value
      {"auto_pull", "true", "env:VORLANE_AUTO_PULL", "-"},
      {"build.yaml_indent", "2", std::string(kDefaultsLabel), "-"},  // the overlay may not set it
      {"workspace.catalog_dirs", "[" + w.in("c") + "]", base, "2:3"},
      {"plugins.providers", "[web=provider/web]", base, "5:3"},
      {"plugins.governance", "[oci://reg.example.com/g:1]", base, "8:3"},
      {"signing.required", "true", global, "4:3"},
      {"mcp.allowed_origins", "[]", std::string(kDefaultsLabel), "-"},
  };
  for (const auto& k : want) {
    const ValueOrigin& o = originOf(*all, k.field);
    EXPECT_EQ(o.Value, k.value) << k.field;
    EXPECT_EQ(o.Source, k.source) << k.field;
    EXPECT_EQ(where(o), k.at) << k.field;
  }
  EXPECT_EQ(ws->ContributingLayers(), (std::vector<std::string>{global, base, ci, "env:VORLANE_AUTO_PULL"}));

  FlagOverlay flags;
  flags.Offline = true;
  const ResolvedWorkspace flagged = ws->WithFlags(flags);
  auto withFlag = flagged.ValueOrigins();
  ASSERT_TRUE(withFlag);
  const ValueOrigin& offline = originOf(*withFlag, "offline");
  EXPECT_EQ(offline.Source, "--offline");
  EXPECT_FALSE(offline.Position);
  EXPECT_EQ(offline.Layer(), (std::pair<OriginKind, std::string>{OriginFlag, "--offline"}));
  EXPECT_EQ(flagged.ContributingLayers().back(), "--offline");

  // A file replaced by a list since resolution fails the whole answer.
  ASSERT_FALSE(os::WriteFile(base, "- a\n- b\n", 0644));
  auto broken = ws->ValueOrigins();
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().Text().starts_with("decode " + base + " to attribute its settings: ")) << broken.error().Text();
  // One that has gone is attributed nothing.
  ASSERT_FALSE(os::Remove(base));
  auto gone = ws->ValueOrigins();
  ASSERT_TRUE(gone) << gone.error().Text();
  EXPECT_EQ(originOf(*gone, "plugins.providers").Source, std::string(kDefaultsLabel));
}

TEST(Origins, AppendCompanionPositionAndSigningSources) {
  Workspace w;
  const std::string file = w.put(".vorlane-config.yaml",
                                 "workspace:\n  catalog_dirs: [a]\n  catalog_dirs_append: [b]\nsigning:\n  required: false\n");
  w.mkdir("a");
  w.mkdir("b");
  auto ws = resolveFrom(w.root, {{"VORLANE_SIGNING_REQUIRED", "TRUE"}});
  ASSERT_TRUE(ws) << ws.error().Text();
  auto all = ws->ValueOrigins();
  ASSERT_TRUE(all);
  EXPECT_EQ(where(originOf(*all, "workspace.catalog_dirs")), "2:3");
  EXPECT_EQ(originOf(*all, "signing.required").Source, "env:VORLANE_SIGNING_REQUIRED");

  auto off = resolveFrom(w.root);
  ASSERT_TRUE(off);
  auto offAll = off->ValueOrigins();
  ASSERT_TRUE(offAll);
  EXPECT_EQ(originOf(*offAll, "signing.required").Source, std::string(kDefaultsLabel));
}

TEST(Origins, Displays) {
  Config c;
  c.Workspace.Releases.Set("prod.yaml", ReleaseCatalogConfig{});
  ReleaseCatalogConfig dev;
  dev.CatalogDirs.emplace();
  dev.CatalogDirsAppend = {"extra"};
  c.Workspace.Releases.Set("dev.yaml", dev);
  c.Plugins.Governance = {PluginRef{.URI = "./g.wasm"}};
  c.Plugins.Providers = {PluginRef{.URI = "provider/web", .Capability = "web"}, PluginRef{.Capability = "db"}};
  c.Build.YAMLIndent = -2;
  std::map<std::string, std::string> got;
  for (const originField& f : originFields()) got[std::string(f.name)] = f.display(c);
  EXPECT_EQ(got["workspace.releases"], "[prod.yaml=inherited, dev.yaml=[]+[extra]]");
  EXPECT_EQ(got["plugins.governance"], "[./g.wasm]");
  EXPECT_EQ(got["plugins.providers"], "[web=provider/web, db]");
  EXPECT_EQ(got["plugins.linter"], "[]");
  EXPECT_EQ(got["build.yaml_indent"], "-2");
  EXPECT_EQ(originFields().size(), 54u);

  EXPECT_EQ((ValueOrigin{.Source = "env:VORLANE_OFFLINE"}.Layer()), (std::pair<OriginKind, std::string>{OriginEnv, "VORLANE_OFFLINE"}));
  EXPECT_EQ((ValueOrigin{.Source = std::string(kDefaultsLabel)}.Layer()), (std::pair<OriginKind, std::string>{OriginDefaults, ""}));
  EXPECT_EQ((ValueOrigin{.Source = "/w/.vorlane-config.yaml"}.Layer()),
            (std::pair<OriginKind, std::string>{OriginFile, "/w/.vorlane-config.yaml"}));
}

}  // namespace
}  // namespace vorlane::workspaceconfig
