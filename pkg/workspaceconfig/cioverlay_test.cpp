#include "pkg/workspaceconfig/cioverlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/workspace_test.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;

TEST(CIOverlay, IgnoredKeyPaths) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"offline: true\n", {"offline"}},
      {"signing:\n  required: false\n", {}},
      {"workspace:\n  releases: {}\n  catalog_dirs: [a]\n", {"workspace.releases"}},
      {"lint:\n  publishing_discipline:\n    allow_dynamic_refs: true\n", {"lint.publishing_discipline.allow_dynamic_refs"}},
      {"lint:\n  publishing_discipline: {}\n", {}},
      {"plugins:\n  governance: []\n  cli: []\n", {}},
      {"", {}},
      {"offline: [\n", {}},
      // Grouped by top-level key in byte order, each group in byte order.
      {"workspace:\n  releases: {}\n  catalog_dirs_append: []\n  bogus: 1\n"
       "signing:\n  rekor_url: r\n  key_path: k\n  kinds: [Plugin]\n"
       "mcp: {}\nbuild: {}\n"
       "lint:\n  zeta: 1\n  publishing_discipline:\n    b: 1\n    a: 2\n"
       "default_registry: reg.example\n",
       {"build", "default_registry", "lint.publishing_discipline.a", "lint.publishing_discipline.b", "lint.zeta", "mcp",
        "signing.key_path", "signing.rekor_url", "workspace.bogus", "workspace.releases"}},
  };
  for (const auto& [yaml, want] : cases) EXPECT_EQ(ciNonAdditiveKeys(yaml), want) << yaml;
}

TEST(CIOverlay, WarningText) {
  EXPECT_EQ(ciIgnoredKeyWarning("/w/.vorlane-config-append-ci.yaml", "lint.a\"b"),
            "/w/.vorlane-config-append-ci.yaml: ignoring non-additive key \"lint.a\\\"b\" (the CI-owned overlay is "
            "additive-only and cannot override the base config)");
}

TEST(CIOverlay, PlainListsAndCompanionsBothAdd) {
  Workspace w;
  w.mkdir("ci");
  const std::string path = w.put("ci/.vorlane-config-append-ci.yaml",
                                 "workspace:\n  catalog_dirs: [one]\n  catalog_dirs_append: [two]\n  releases:\n"
                                 "    r.yaml: {catalog_dirs: [x]}\n"
                                 "plugins:\n  governance:\n    - uri: ./gov.wasm\n      role: ir-verdict\n"
                                 "  governance_append:\n    - uri: governance/policy:1.0\n      role: render-verdict\n"
                                 "  importer:\n    - uri: oci://reg.example/imp/a:1\n  importer_append:\n    - uri: imp.wasm\n"
                                 "  providers:\n    - capability: helm\n      uri: provider/helm\n"
                                 "  providers_append:\n    - capability: k8s\n      uri: provider/k8s\n"
                                 "  cli:\n    - uri: oci://reg.example/cli/x:1\n      digest: sha256:" +
                                     std::string(64, 'a') +
                                     "\n"
                                     "signing:\n  required: true\n  kinds: [Recipe, Component]\noffline: true\n");
  cascadeLayers layers;
  layers.signing.add(SigningConfig{"", "", "", "", false, {"Component"}});
  layers.additions.emplace_back();  // the base file of the same directory, folded just before
  const auto before = w.everything();
  ASSERT_FALSE(applyCIOverlay(layers, path));
  EXPECT_EQ(w.everything(), before);

  ASSERT_EQ(layers.additions.size(), 2u);
  const appendSlices& a = layers.additions[1];
  EXPECT_EQ(a.CatalogDirs, (std::vector<std::string>{w.in("ci/one"), w.in("ci/two")}));
  ASSERT_EQ(a.Governance.size(), 2u);
  EXPECT_EQ(a.Governance[0].URI, w.in("ci/gov.wasm"));
  EXPECT_EQ(a.Governance[1].URI, "governance/policy:1.0");
  ASSERT_EQ(a.Importer.size(), 2u);
  EXPECT_EQ(a.Importer[0].URI, "oci://reg.example/imp/a:1");
  EXPECT_EQ(a.Importer[1].URI, w.in("ci/imp.wasm"));
  ASSERT_EQ(a.Providers.size(), 2u);
  EXPECT_EQ(a.Providers[1].Capability, "k8s");
  EXPECT_EQ(a.CLI.size(), 1u);
  EXPECT_TRUE(a.Releases.IsEmpty());

  EXPECT_TRUE(layers.signing.required);
  EXPECT_EQ(layers.signing.kinds, (std::vector<std::string>{"Component", "Recipe"}));
  EXPECT_EQ(layers.files, (std::vector<std::string>{path}));
  EXPECT_EQ(layers.configFiles, 1);
  EXPECT_EQ(layers.warnings, (std::vector<std::string>{ciIgnoredKeyWarning(path, "offline"),
                                                        ciIgnoredKeyWarning(path, "workspace.releases")}));
  // Provenance: the overlay only adds.
  ASSERT_EQ(layers.catalogDirs.appended.size(), 2u);
  EXPECT_EQ(layers.catalogDirs.appended[0].path, (std::vector<std::string>{"workspace", "catalog_dirs"}));
  EXPECT_EQ(layers.catalogDirs.appended[1].written, "two");
  EXPECT_TRUE(layers.catalogDirs.base.empty());
  ASSERT_EQ(layers.importers.appended.size(), 2u);
  EXPECT_EQ(layers.importers.appended[0].key, "plugins.importer");
  EXPECT_EQ(layers.importers.appended[1].key, "plugins.importer_append");
  EXPECT_EQ(layers.importers.appended[1].uri, "imp.wasm");
}

TEST(CIOverlay, EmptyOverlayStillContributes) {
  for (std::string_view content : {"", "null\n", "# nothing\n"}) {
    Workspace w;
    // No base file beside it: an overlay applies on its own.
    const std::string path = w.put(".vorlane-config-append-ci.yaml", content);
    cascadeLayers layers;
    ASSERT_FALSE(applyCIOverlay(layers, path)) << content;
    EXPECT_EQ(layers.files, (std::vector<std::string>{path}));
    EXPECT_EQ(layers.configFiles, 1);
    EXPECT_TRUE(layers.warnings.empty());
    ASSERT_EQ(layers.additions.size(), 1u);
    EXPECT_EQ(layers.additions[0], appendSlices{});
  }
}

TEST(CIOverlay, RefusalsFoldNothing) {
  struct Case {
    std::string content;
    std::string message;  // the text after the path
    bool invalid;
  };
  const std::vector<Case> cases = {
      {"signing:\n  kinds: [plugin]\n",
       ": signing.kinds entry \"plugin\" is not a signable artifact kind; use a catalog entity or plugin kind, or "
       "\"all\" for every kind: workspace configuration is invalid",
       true},
      {"workspace:\n", ": `workspace` must be a mapping; write `workspace: {}` to mark a workspace root with no "
                       "catalog directories: workspace configuration is invalid",
       true},
  };
  for (const Case& c : cases) {
    Workspace w;
    const std::string path = w.put(".vorlane-config-append-ci.yaml", c.content);
    cascadeLayers layers;
    Error err = applyCIOverlay(layers, path);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Text().ends_with(path + c.message)) << err.Text();
    EXPECT_EQ(Is(err, ErrWorkspaceConfigInvalid()), c.invalid);
    EXPECT_TRUE(layers.files.empty());
    EXPECT_TRUE(layers.additions.empty());
  }
  // The overlay's other value checks are not run: those keys are ignored anyway.
  Workspace w;
  auto read = loadCIOverlay(w.put("o.yaml", "artifact_cache_dir: /abs\n"));
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(read->ignored, (std::vector<std::string>{"artifact_cache_dir"}));
  auto unreadable = loadCIOverlay(w.in("o.yaml/x"));
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().Text().starts_with("workspaceconfig: read " + w.in("o.yaml/x") + ": "));
}

}  // namespace
}  // namespace vorlane::workspaceconfig
