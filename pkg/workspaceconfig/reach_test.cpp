#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/errors/compiler_error.h"
#include "pkg/workspaceconfig/catalogdirs.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/workspace_test.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;

// shared for the workspace, variant-a for r1, variant-b for r2.
struct Variants {
  Workspace w;
  std::string r1, r2;
  ResolvedWorkspace ws = build();

  ResolvedWorkspace build() {
    for (const char* d : {"shared", "variant-a", "variant-b"}) w.mkdir(d);
    r1 = w.put("r1.yaml", "kind: Release\n");
    r2 = w.put("r2.yaml", "kind: Release\n");
    Config c = Defaults();
    c.Workspace.CatalogDirs = std::vector<std::string>{w.in("shared")};
    c.Workspace.Releases.Set(r1, ReleaseCatalogConfig{std::vector<std::string>{w.in("variant-a")}, {}, {}, {}});
    c.Workspace.Releases.Set(r2, ReleaseCatalogConfig{std::vector<std::string>{w.in("variant-b")}, {}, {}, {}});
    return w.resolved(c);
  }
};

TEST(ReleaseReach, NarrowsToTheReleasesOwnCatalog) {
  Variants v;
  const auto before = v.w.everything();
  auto reach = v.ws.ReleaseReach(v.r1, {});
  ASSERT_TRUE(reach) << reach.error().Text();
  EXPECT_EQ(v.w.everything(), before);
  const std::vector<std::pair<std::string, bool>> cases = {
      {v.w.in("variant-a/c.yaml"), true},
      {"variant-a/deep/c.yaml", true},  // relative: read against the root
      {v.w.in("r2.yaml"), true},        // outside every catalog directory
      {v.w.in("variant-b/c.yaml"), false},
      {"variant-b/c.yaml", false},
      {v.w.in("shared/c.yaml"), false},  // r1's own list replaces the workspace list
      {v.w.in("variant-b"), true},       // the directory itself is not beneath it
  };
  for (const auto& [path, held] : cases) EXPECT_EQ(reach->Holds(path), held) << path;
  EXPECT_EQ(v.ws.CatalogDirsOfEveryStack({}),
            (std::vector<std::string>{v.w.in("shared"), v.w.in("variant-a"), v.w.in("variant-b")}));

  auto none = v.ws.ReleaseReach("", {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Holds(v.w.in("variant-b/c.yaml")));
  EXPECT_TRUE(ReleaseReach().Holds("anything"));
}

TEST(ReleaseReach, WithoutPerReleaseEntriesHoldsEverything) {
  Workspace w;
  w.mkdir("catalog");
  const std::string r = w.put("r.yaml", "kind: Release\n");
  auto reach = w.resolved(Defaults()).ReleaseReach(r, {});
  ASSERT_TRUE(reach);
  EXPECT_TRUE(reach->Holds("catalog/c.yaml"));
  EXPECT_TRUE(reach->Holds(w.in("elsewhere/c.yaml")));
}

TEST(ReleaseReach, Refusals) {
  Variants v;
  v.w.mkdir("releases/dir.yaml");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {v.w.in("releases/none.yaml"), "the Release releases/none.yaml does not exist; name an existing Release file"},
      {v.w.in("releases/dir.yaml"), "the Release releases/dir.yaml is a directory; name one Release file"},
      {v.w.at("outside/r.yaml"), "the Release " + v.w.at("outside/r.yaml") + " does not exist; name an existing Release file"},
  };
  for (const auto& [release, message] : cases) {
    auto reach = v.ws.ReleaseReach(release, {});
    ASSERT_FALSE(reach) << release;
    const auto* ce = As<errors::CompilerError>(reach.error());
    ASSERT_NE(ce, nullptr) << reach.error().Text();
    EXPECT_EQ(ce->Category().String(), errors::kOpsError);
    EXPECT_EQ(ce->Message(), message);
  }
  // A refusal of the stack is passed on unchanged.
  Workspace w;
  const std::string r = w.put("r.yaml", "kind: Release\n");
  Config c = Defaults();
  c.Workspace.CatalogDirs = std::vector<std::string>{w.in("ghost")};
  auto reach = w.resolved(c).ReleaseReach(r, {});
  ASSERT_FALSE(reach);
  EXPECT_TRUE(Is(reach.error(), ErrWorkspaceConfigInvalid()));
}

}  // namespace
}  // namespace vorlane::workspaceconfig
