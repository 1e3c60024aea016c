#include "pkg/workspaceconfig/importers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/workspaceconfig/cioverlay.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/load.h"
#include "pkg/workspaceconfig/workspace_test.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;

// The composed importer list as the cascade builds it: a file's plain list replaces, every
// companion and overlay entry is appended.
struct Cascade {
  importerEntries entries;
  std::vector<PluginRef> base, appended;

  void file(const std::string& path) {
    auto layer = load(path);
    ASSERT_TRUE(layer) << layer.error().Text();
    entries.fromConfigFile(path, *layer);
    // The provenance says whether this file's list replaced the one below it.
    if (entries.base.empty() || entries.base.front().file == path) base = layer->Plugins.Importer;
    appended.insert(appended.end(), layer->Plugins.ImporterAppend.begin(), layer->Plugins.ImporterAppend.end());
  }
  void overlay(const std::string& path) {
    auto o = loadCIOverlay(path);
    ASSERT_TRUE(o) << o.error().Text();
    entries.fromCIOverlay(path, o->config);
    const appendSlices a = foldCIAdditive(o->config);
    appended.insert(appended.end(), a.Importer.begin(), a.Importer.end());
  }
  Error check() const {
    std::vector<PluginRef> composed = base;
    composed.insert(composed.end(), appended.begin(), appended.end());
    return checkUniqueImporterAttachments(composed, entries.entries());
  }
};

TEST(ImporterAttachments, Names) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"oci://reg.example/imp/compose:1.0.0", "oci://reg.example/imp/compose"},
      {"oci://reg.example:5000/imp/compose", "oci://reg.example:5000/imp/compose"},
      {"reg.example:5000/imp/compose:2", "reg.example:5000/imp/compose"},
      {"./importers/compose.wasm", std::nullopt},
      {"/abs/compose.wasm", std::nullopt},
  };
  for (const auto& [uri, want] : cases) EXPECT_EQ(importerNamed(uri), want) << uri;
}

TEST(ImporterAttachments, VersionChangeAcrossFileAndOverlay) {
  Workspace w;
  Cascade c;
  const std::string file = w.put(".vorlane-config.yaml", "plugins:\n  importer:\n    - uri: oci://reg.example/imp/x:1.0.0\n");
  const std::string ci = w.put(".vorlane-config-append-ci.yaml", "plugins:\n  importer:\n    - uri: oci://reg.example/imp/x:2.0.0\n");
  c.file(file);
  c.overlay(ci);
  Error err = c.check();
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrDuplicateImporterAttachment()));
  EXPECT_EQ(err.Text(), "importer \"oci://reg.example/imp/x\" is attached by plugins.importer[0] in " + file +
                            " (uri \"oci://reg.example/imp/x:1.0.0\") and again by plugins.importer[0] in " + ci +
                            " (uri \"oci://reg.example/imp/x:2.0.0\"); keep exactly one plugins.importer entry per "
                            "importer, its uri naming the version you want: importer is attached by more than one "
                            "plugins.importer entry");
}

TEST(ImporterAttachments, Cases) {
  struct Case {
    std::string name;
    std::string global, workspace;
    std::string firstDescribed, secondDescribed;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"the same local path twice", "", "plugins:\n  importer:\n    - uri: imp.wasm\n  importer_append:\n    - uri: imp.wasm\n",
       "", ""},
      {"three entries name the first two", "",
       "plugins:\n  importer:\n    - uri: oci://r.example/i/a:1\n    - uri: oci://r.example/i/a:2\n    - uri: "
       "oci://r.example/i/a:3\n",
       "plugins.importer[0] in W", "plugins.importer[1] in W"},
      {"global append against a workspace base entry", "plugins:\n  importer_append:\n    - uri: oci://r.example/i/a:1\n",
       "plugins:\n  importer:\n    - uri: oci://r.example/i/a:2\n", "plugins.importer[0] in W",
       "plugins.importer_append[0] in G"},
      {"an empty workspace list drops the global entries and their provenance",
       "plugins:\n  importer:\n    - uri: oci://r.example/i/a:1\n",
       "plugins:\n  importer: []\n  importer_append:\n    - uri: oci://r.example/i/a:2\n", "", ""},
  };
  for (const Case& k : cases) {
    Workspace w;
    Cascade c;
    const std::string g = w.put("global.yaml", k.global);
    const std::string f = w.put(".vorlane-config.yaml", k.workspace);
    c.file(g);
    c.file(f);
    Error err = c.check();
    if (k.firstDescribed.empty()) {
      EXPECT_FALSE(err) << k.name << ": " << err.Text();
      continue;
    }
    ASSERT_TRUE(err) << k.name;
    auto fill = [&](std::string t) { return t.replace(t.size() - 1, 1, t.back() == 'W' ? f : g); };
    const std::string text = err.Text();
    const size_t first = text.find(fill(k.firstDescribed));
    const size_t second = text.find(fill(k.secondDescribed));
    EXPECT_NE(first, std::string::npos) << k.name << ": " << text;
    EXPECT_NE(second, std::string::npos) << k.name << ": " << text;
    EXPECT_LT(first, second) << k.name;
  }
}

TEST(ImporterAttachments, MisalignedProvenanceFallsBackToPositions) {
  const std::vector<PluginRef> composed = {{"oci://r.example/i/a:1", "", "", "", std::nullopt},
                                           {"oci://r.example/i/a:2", "", "", "", std::nullopt}};
  Error err = checkUniqueImporterAttachments(composed, {});
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Text().starts_with(
      "importer \"oci://r.example/i/a\" is attached by entry 0 of the composed plugins.importer list (uri "
      "\"oci://r.example/i/a:1\") and again by entry 1 of the composed plugins.importer list (uri "
      "\"oci://r.example/i/a:2\"); "));
}

}  // namespace
}  // namespace vorlane::workspaceconfig
