#include "pkg/workspaceconfig/catalogdirs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/load.h"
#include "pkg/workspaceconfig/workspace_test.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;

constexpr std::string_view kInvalid = ": workspace configuration is invalid";

// The catalog part of a resolution over the given files, root first: the nearest catalog_dirs
// wins, every catalog_dirs_append is added, per-Release entries fold layer by layer.
ResolvedWorkspace compose(const Workspace& w, const std::vector<std::string>& files) {
  Config composed = Defaults();
  catalogDirEntries from;
  std::vector<std::string> appended;
  types::OrderedMap<ReleaseCatalogConfig> releases;
  for (const std::string& f : files) {
    auto layer = load(f);
    EXPECT_TRUE(layer) << layer.error().Text();
    if (!layer) continue;
    from.fromConfigFile(f, *layer);
    const std::string dir = os::filepath::Dir(f);
    if (layer->Workspace.CatalogDirs) {
      composed.Workspace.CatalogDirs.emplace();
      for (const std::string& d : *layer->Workspace.CatalogDirs) composed.Workspace.CatalogDirs->push_back(resolveFilesystemPath(d, dir));
    }
    for (const std::string& d : layer->Workspace.CatalogDirsAppend) appended.push_back(resolveFilesystemPath(d, dir));
    foldReleaseCatalogs(releases, layer->Workspace.Releases);
  }
  if (!appended.empty()) {
    if (!composed.Workspace.CatalogDirs) composed.Workspace.CatalogDirs.emplace();
    composed.Workspace.CatalogDirs->insert(composed.Workspace.CatalogDirs->end(), appended.begin(), appended.end());
  }
  composed.Workspace.Releases = std::move(releases);
  return w.resolved(std::move(composed), from.entries());
}

TEST(CatalogDirs, Presence) {
  Workspace w;
  w.mkdir("dir");
  w.put("file", "x");
  w.link(w.in("dir"), "root/to-dir");
  w.link(w.in("gone"), "root/dangling");
  w.link(w.in("loop-b"), "root/loop-a");
  w.link(w.in("loop-a"), "root/loop-b");
  const std::vector<std::pair<std::string, Presence>> cases = {
      {"dir", Presence::kPresent},          {"to-dir", Presence::kPresent},
      {"nothing", Presence::kMissing},      {"dangling", Presence::kDanglingLink},
      {"file", Presence::kNotADirectory},   {"file/beneath", Presence::kUndetermined},
      {"loop-a", Presence::kUndetermined},
  };
  for (const auto& [rel, want] : cases) EXPECT_EQ(presenceOf(w.in(rel)), want) << rel;
}

TEST(CatalogDirs, RefusalNamesFileLineAndSetting) {
  Workspace w;
  w.mkdir("lib");
  w.put("plain", "x");
  const std::string file = w.put(".vorlane-config.yaml",
                                 "# the workspace\n\nworkspace:\n  # local catalogs\n  catalog_dirs:\n\n    - lib\n"
                                 "    # next one\n    - missing\n    - plain\n");
  const ResolvedWorkspace ws = compose(w, {file});
  const auto before = w.everything();
  CatalogDirList got = ws.ResolveCatalogDirs("", {});
  EXPECT_EQ(w.everything(), before);
  ASSERT_TRUE(got.Refusal);
  EXPECT_TRUE(Is(got.Refusal, ErrWorkspaceConfigInvalid()));
  // Only the first bad directory is named; the list is complete either way.
  EXPECT_EQ(got.Refusal.Text(), file + ":9: the `workspace.catalog_dirs` entry \"missing\" names " + w.in("missing") +
                                    ", which does not exist; create that directory, or remove the entry" +
                                    std::string(kInvalid));
  EXPECT_EQ(got.Dirs, (std::vector<std::string>{w.in("lib"), w.in("missing"), w.in("plain")}));
}

TEST(CatalogDirs, RefusalWording) {
  struct Case {
    std::string name;
    std::function<void(Workspace&)> lay;
    std::vector<std::string> dirs;           // relative to the root
    std::function<catalogDirEntries(Workspace&)> from;
    std::string message;  // {D} stands for the directory's absolute path
  };
  const std::vector<Case> cases = {
      {"dangling link in a file, line unknown",
       [](Workspace& w) { w.link(w.in("gone"), "root/lnk"); },
       {"lnk"},
       [](Workspace& w) {
         catalogDirEntries e;
         e.base = {{w.in("none.yaml"), "", {"workspace", "catalog_dirs_append"}, 0, "lnk"}};
         return e;
       },
       "{NONE}: the `workspace.catalog_dirs_append` entry \"lnk\" names {D}, which is a link leading to a path that does "
       "not exist; point the link at a directory, or remove the entry"},
      {"from the environment",
       [](Workspace&) {},
       {"nope"},
       [](Workspace& w) {
         catalogDirEntries e;
         e.fromEnvironment("VORLANE_CATALOG_DIRS", {w.in("nope")});
         return e;
       },
       "the VORLANE_CATALOG_DIRS environment variable: the entry \"{D}\" names {D}, which does not exist; create that "
       "directory, or remove the entry from the variable"},
      {"no entry to name",
       [](Workspace& w) { w.put("flat", "x"); },
       {"flat"},
       [](Workspace&) { return catalogDirEntries{}; },
       "`workspace.catalog_dirs` in .vorlane-config.yaml lists {D}, which is not a directory; list the directory you "
       "meant, or remove the entry"},
  };
  for (const Case& c : cases) {
    Workspace w;
    c.lay(w);
    Config cfg = Defaults();
    cfg.Workspace.CatalogDirs.emplace();
    for (const std::string& d : c.dirs) cfg.Workspace.CatalogDirs->push_back(w.in(d));
    const ResolvedWorkspace ws = w.resolved(cfg, c.from(w).entries());
    CatalogDirList got = ws.NamedCatalogDirs("", {});
    ASSERT_TRUE(got.Refusal) << c.name;
    std::string want = c.message;
    for (const auto& [mark, with] : {std::pair<std::string, std::string>{"{D}", w.in(c.dirs[0])}, {"{NONE}", w.in("none.yaml")}}) {
      for (size_t at; (at = want.find(mark)) != std::string::npos;) want.replace(at, mark.size(), with);
    }
    EXPECT_EQ(got.Refusal.Text(), want + std::string(kInvalid)) << c.name;
    EXPECT_TRUE(Is(got.Refusal, ErrWorkspaceConfigInvalid())) << c.name;
  }
}

TEST(CatalogDirs, UndeterminedDirectoryIsKept) {
  Workspace w;
  w.put("file", "x");
  Config cfg = Defaults();
  cfg.Workspace.CatalogDirs = std::vector<std::string>{w.in("file/sub")};
  CatalogDirList got = w.resolved(cfg).ResolveCatalogDirs("", {});
  EXPECT_FALSE(got.Refusal);
  EXPECT_EQ(got.Dirs, (std::vector<std::string>{w.in("file/sub")}));
}

TEST(CatalogDirs, ConventionalFolder) {
  Workspace w;
  w.mkdir("catalog");
  w.mkdir("lib");
  w.mkdir("extra");
  w.link(w.in("lib"), "root/lib-link");
  auto stack = [&](std::string yaml, std::vector<std::string> explicitDirs = {}) {
    const std::string f = w.put(".vorlane-config.yaml", yaml);
    CatalogDirList got = compose(w, {f}).ResolveCatalogDirs("", explicitDirs);
    EXPECT_FALSE(got.Refusal) << yaml;
    return got.Dirs;
  };
  EXPECT_EQ(stack("workspace: {}\n"), (std::vector<std::string>{w.in("catalog")}));
  EXPECT_EQ(stack("workspace:\n  catalog_dirs: []\n"), std::vector<std::string>{});
  EXPECT_EQ(stack("workspace:\n  catalog_dirs: []\n", {w.in("extra")}), (std::vector<std::string>{w.in("extra")}));
  EXPECT_EQ(stack("workspace:\n  catalog_dirs: [lib]\n"), (std::vector<std::string>{w.in("lib"), w.in("catalog")}));
  EXPECT_EQ(stack("workspace:\n  catalog_dirs: [.]\n"), (std::vector<std::string>{w.root}));
  // Explicit directories come first; one listed again, or through a link, stands once.
  EXPECT_EQ(stack("workspace:\n  catalog_dirs: [lib-link, extra]\n", {w.in("lib")}),
            (std::vector<std::string>{w.in("lib"), w.in("extra"), w.in("catalog")}));
  const std::string f = w.put(".vorlane-config.yaml", "workspace:\n  catalog_dirs: []\n");
  EXPECT_EQ(compose(w, {f}).LocalCatalogAdviceNote(""), "");
}

TEST(CatalogDirs, ReleaseAnchoringRefusals) {
  Workspace w;
  w.mkdir("releases");
  w.put("releases/prod.yaml", "kind: Release\n");
  w.link(w.in("releases/prod.yaml"), "root/prod-link.yaml");
  struct Case {
    std::string yaml, message;
  };
  const std::vector<Case> cases = {
      {"workspace:\n  releases:\n    releases/none.yaml: {}\n",
       "F: the workspace.releases entry \"releases/none.yaml\" names " + w.in("releases/none.yaml") +
           ", which does not exist; write the path of the Release file this entry is for, relative to this file, or "
           "remove the entry"},
      {"workspace:\n  releases:\n    releases: {}\n",
       "F: the workspace.releases entry \"releases\" names " + w.in("releases") +
           ", which is a directory; each entry is keyed by one Release file"},
      {"workspace:\n  releases:\n    releases/prod.yaml: {}\n    prod-link.yaml: {catalog_dirs: [a]}\n",
       "F: the workspace.releases entries \"releases/prod.yaml\" and \"prod-link.yaml\" both name " +
           w.in("releases/prod.yaml") + "; keep one entry for each Release file"},
  };
  for (const Case& c : cases) {
    const std::string f = w.put(".vorlane-config.yaml", c.yaml);
    auto got = load(f);
    ASSERT_FALSE(got) << c.yaml;
    std::string want = c.message;
    want.replace(0, 1, f);
    EXPECT_EQ(got.error().Text(), want + std::string(kInvalid));
    EXPECT_TRUE(Is(got.error(), ErrWorkspaceConfigInvalid()));
  }
}

TEST(CatalogDirs, PerReleaseLists) {
  Workspace w;
  for (const char* d : {"catalog", "shared", "variant-a", "far-add", "near-add", "sub"}) w.mkdir(d);
  const std::string r1 = w.put("r1.yaml", "kind: Release\n");
  const std::string r2 = w.put("r2.yaml", "kind: Release\n");
  const std::string r3 = w.put("r3.yaml", "kind: Release\n");
  const std::string top = w.put(".vorlane-config.yaml",
                                "workspace:\n  catalog_dirs: [shared]\n  releases:\n"
                                "    r1.yaml:\n      catalog_dirs: [shared]\n      catalog_dirs_append: [far-add]\n"
                                "    r3.yaml:\n      catalog_dirs_append: [far-add]\n");
  const std::string near = w.put("sub/.vorlane-config.yaml",
                                 "workspace:\n  releases:\n    ../r1.yaml:\n      catalog_dirs: [../variant-a]\n"
                                 "      catalog_dirs_append: [../near-add]\n");
  const ResolvedWorkspace ws = compose(w, {top, near});
  auto dirs = [&](const std::string& release) {
    CatalogDirList got = ws.ResolveCatalogDirs(release, {});
    EXPECT_FALSE(got.Refusal) << got.Refusal.Text();
    return got.Dirs;
  };
  // The nearer file's catalog_dirs wins; both files' additions follow, the farther one's first.
  EXPECT_EQ(dirs(r1), (std::vector<std::string>{w.in("variant-a"), w.in("far-add"), w.in("near-add"), w.in("catalog")}));
  EXPECT_EQ(dirs(r2), (std::vector<std::string>{w.in("shared"), w.in("catalog")}));
  EXPECT_EQ(dirs(r3), (std::vector<std::string>{w.in("shared"), w.in("far-add"), w.in("catalog")}));
  EXPECT_EQ(ws.Config().Workspace.Releases.Keys(), (std::vector<std::string>{r1, r3}));
  EXPECT_EQ(ws.CatalogDirsSettingWordsFor(r1),
            "`workspace.catalog_dirs`, or a Release's own `catalog_dirs` under `workspace.releases`, in "
            ".vorlane-config.yaml");
  EXPECT_EQ(ws.CatalogDirsSettingWordsFor(r2), "`workspace.catalog_dirs` in .vorlane-config.yaml");

  // A per-Release refusal names its own setting and line.
  const std::string bad = w.put("sub/.vorlane-config.yaml", "workspace:\n  releases:\n    ../r2.yaml:\n      catalog_dirs:\n        - ../ghost\n");
  CatalogDirList refused = compose(w, {top, bad}).ResolveCatalogDirs(r2, {});
  ASSERT_TRUE(refused.Refusal);
  EXPECT_EQ(refused.Refusal.Text(), bad + ":5: the `catalog_dirs` of the `workspace.releases` entry \"../r2.yaml\" entry \"../ghost\" names " +
                                        w.in("ghost") + ", which does not exist; create that directory, or remove the entry" +
                                        std::string(kInvalid));

  // Passes: r1 and r3 differ, r2 shares the workspace stack with a Release that has no entry.
  const std::string r4 = w.put("r4.yaml", "kind: Release\n");
  auto passes = ws.WholeCatalogPasses([] { return std::vector<std::string>{"r2.yaml", "r1.yaml", "r4.yaml"}; }, {});
  ASSERT_TRUE(passes) << passes.error().Text();
  ASSERT_EQ(passes->size(), 2u);
  EXPECT_EQ((*passes)[0].Releases, (std::vector<std::string>{"r2.yaml", "r4.yaml"}));
  EXPECT_EQ((*passes)[1].Releases, (std::vector<std::string>{"r1.yaml"}));
  EXPECT_EQ((*passes)[1].Named, (std::vector<std::string>{w.in("variant-a"), w.in("far-add"), w.in("near-add")}));
  EXPECT_TRUE((*passes)[1].NamesReleases());
  auto none = compose(w, {top, bad}).WholeCatalogPasses([&] { return std::vector<std::string>{r1, r2}; }, {});
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrWorkspaceConfigInvalid()));
  // Without per-Release entries, one workspace-wide pass and the lister is never asked.
  const std::string plain = w.put(".vorlane-config.yaml", "workspace:\n  catalog_dirs: [shared]\n");
  auto one = compose(w, {plain}).WholeCatalogPasses([]() -> std::vector<std::string> {
    ADD_FAILURE() << "lister called";
    return {};
  }, {});
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_FALSE((*one)[0].NamesReleases());
  EXPECT_EQ((*one)[0].Dirs, (std::vector<std::string>{w.in("shared"), w.in("catalog")}));
  EXPECT_EQ((*one)[0].Named, (std::vector<std::string>{w.in("shared")}));
}

TEST(CatalogDirs, Headings) {
  const std::vector<std::tuple<std::vector<std::string>, std::vector<std::string>, std::string>> cases = {
      {{"prod.yaml"}, {"catalog", "lib"}, "Release prod.yaml reads catalog, lib"},
      {{"a.yaml", "b.yaml"}, {"lib"}, "Releases a.yaml, b.yaml read lib"},
      {{"a.yaml"}, {}, "Release a.yaml reads no catalog directory, so there is nothing to check for it"},
      {{"a.yaml", "b.yaml"}, {}, "Releases a.yaml, b.yaml read no catalog directory, so there is nothing to check for them"},
  };
  for (const auto& [releases, dirs, want] : cases) EXPECT_EQ(CatalogPassHeading(releases, dirs), want);
}

TEST(CatalogDirs, AdviceNote) {
  Workspace w;
  w.mkdir("variant");
  const std::string r = w.put("releases/prod.yaml", "kind: Release\n");
  const std::string general =
      "local entities are read from `catalog/` at the workspace root and from every directory .vorlane-config.yaml "
      "lists under `workspace.catalog_dirs`.";
  const std::string generalAdvice = "Put the entity under `catalog/`, or list the directory holding it under `workspace.catalog_dirs`.";
  const std::string f = w.put(".vorlane-config.yaml",
                              "workspace:\n  releases:\n    releases/prod.yaml: {catalog_dirs: [variant]}\n");
  const ResolvedWorkspace ws = compose(w, {f});
  EXPECT_EQ(ws.LocalCatalogAdviceNote(""), "\n  note: " + general + " " + generalAdvice);
  EXPECT_EQ(ws.LocalCatalogAdviceNote(r),
            "\n  note: local entities for the Release `releases/prod.yaml` are read from `catalog/` at the workspace "
            "root and from every directory its entry under `workspace.releases` in .vorlane-config.yaml lists. Put "
            "the entity under `catalog/`, or list the directory holding it in that Release's entry under "
            "`workspace.releases`.");
  // Only root files of an entity kind count; not .YAML, not a nested file, not an unknown kind.
  w.put("component.yaml", "kind: Component\n");
  w.put("shout.YAML", "kind: Component\n");
  w.put("other.yaml", "kind: Bogus\n");
  w.put("broken.yml", "kind: [\n");
  w.put("variant/feature.yaml", "kind: Feature\n");
  EXPECT_EQ(ws.LocalCatalogAdviceNote(""),
            "\n  note: " + general +
                " The workspace root itself holds 1 document declaring an entity kind, and the root is read only while "
                "it is listed there. " + generalAdvice);
  w.put("aggregate.yml", "kind: Aggregate\n");
  w.put("release.yaml", "kind: Release\n---\nkind: nothing\n");
  EXPECT_NE(ws.LocalCatalogAdviceNote("").find("holds 3 documents declaring"), std::string::npos);

  const std::string appendOnly = w.put(".vorlane-config.yaml",
                                       "workspace:\n  releases:\n    releases/prod.yaml: {catalog_dirs_append: [variant]}\n");
  EXPECT_TRUE(compose(w, {appendOnly}).LocalCatalogAdviceNote(r).starts_with(
      "\n  note: local entities for the Release `releases/prod.yaml` are read from `catalog/` at the workspace root, "
      "from every directory listed under `workspace.catalog_dirs`, and from every directory its entry under "
      "`workspace.releases` in .vorlane-config.yaml adds. The workspace root"));
}

TEST(CatalogDirs, ScopeRootAndReach) {
  Workspace w;
  w.mkdir("lib");
  w.put("lib/a.yaml", "x");
  w.dir("outside/shared");
  w.link(w.at("outside/shared"), "root/catalog");
  const std::string folder = w.in("catalog");
  EXPECT_TRUE(isConventionalCatalogDir(w.root, folder));
  // The conventional folder stays bounded by the root even when it leads elsewhere.
  EXPECT_EQ(CatalogDirRoot(w.root, folder, {}), w.root);
  // Named, it is bounded by itself, as any listed directory outside the root.
  EXPECT_EQ(CatalogDirRoot(w.root, folder, {folder}), folder);
  EXPECT_EQ(CatalogDirRoot(w.root, w.at("outside/shared"), {}), w.at("outside/shared"));
  EXPECT_EQ(CatalogDirRoot(w.root, w.in("lib"), {w.in("lib")}), w.root);

  EXPECT_TRUE(Reaches({w.root}, w.in("lib")));
  EXPECT_TRUE(Reaches({w.in("lib")}, w.in("lib")));
  EXPECT_FALSE(Reaches({w.in("lib")}, w.root));
  EXPECT_FALSE(Reaches({w.root}, w.in("missing")));
  EXPECT_FALSE(Reaches({w.root}, ""));
  // A file counts only when a listed item is the file itself.
  EXPECT_FALSE(Reaches({w.in("lib")}, w.in("lib/a.yaml")));
  EXPECT_TRUE(Reaches({w.in("lib/a.yaml")}, w.in("lib/a.yaml")));
}

TEST(CatalogDirs, ReportedReleaseName) {
  Workspace w;
  EXPECT_EQ(reportedReleaseName(w.root, w.in("releases/prod.yaml")), "releases/prod.yaml");
  EXPECT_EQ(reportedReleaseName(w.root, w.at("outside/r.yaml")), w.at("outside/r.yaml"));
  EXPECT_EQ(reportedReleaseName(w.root, w.at("rootish/r.yaml")), w.at("rootish/r.yaml"));
}

}  // namespace
}  // namespace vorlane::workspaceconfig
