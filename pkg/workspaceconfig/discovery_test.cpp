#include "pkg/workspaceconfig/discovery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/resolve_test.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;
using testing::resolveFrom;

TEST(Discovery, MarkerKinds) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // a trailing "/" makes a directory
    Marker want;
  } cases[] = {
      {"config with workspace", {{".vorlane-config.yaml", "workspace: {}\n"}}, Marker::kConfig},
      {"config with null workspace", {{".vorlane-config.yaml", "workspace: ~\n"}}, Marker::kConfig},
      {"config without workspace", {{".vorlane-config.yaml", "offline: true\n"}}, Marker::kNoWorkspace},
      {"unparsable config", {{".vorlane-config.yaml", "workspace: [\n"}}, Marker::kNoWorkspace},
      {".vorlane directory", {{".vorlane/", ""}}, Marker::kDirectory},
      {".vorlane file", {{".vorlane", "x"}}, Marker::kNoWorkspace},
      {".vorlane beside aggregate", {{".vorlane/", ""}, {"aggregate.yaml", "x"}}, Marker::kDirectory},
      {"aggregate", {{"aggregate-web.yml", "x"}}, Marker::kAggregateGlob},
      {"release", {{"release-prod.yaml", "x"}}, Marker::kReleaseGlob},
      {"manifest", {{"manifest.yaml", "x"}}, Marker::kManifestGlob},
      {"aggregate before release", {{"release.yaml", "x"}, {"aggregate.yaml", "x"}}, Marker::kAggregateGlob},
      {"lock file is no marker", {{"release-prod.lock.yaml", "x"}}, Marker::kNoWorkspace},
      {"lock yml is no marker", {{"release-prod.lock.yml", "x"}}, Marker::kNoWorkspace},
      {"prefix is case-sensitive", {{"Release.yaml", "x"}}, Marker::kNoWorkspace},
      {"other extension", {{"release.json", "x"}}, Marker::kNoWorkspace},
      {"directory named like a release", {{"release.yaml/", ""}}, Marker::kNoWorkspace},
  };
  for (const Case& c : cases) {
    Workspace w;
    for (const auto& [name, content] : c.files) {
      if (name.ends_with("/")) {
        w.mkdir(name.substr(0, name.size() - 1));
      } else {
        w.put(name, content);
      }
    }
    auto got = discoverRoot(w.root, "");
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->marker, c.want) << c.name;
    EXPECT_EQ(got->root, w.root) << c.name;
  }
}

TEST(Discovery, ConfigMarkerAboveNearerHeuristicWins) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace: {}\n");
  w.put("a/release-prod.yaml", "x");
  const std::string start = w.mkdir("a/b");
  auto got = discoverRoot(start, "");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->root, w.root);
  EXPECT_EQ(got->marker, Marker::kConfig);

  // Without the configuration marker the nearest heuristic directory wins.
  Workspace h;
  h.put("manifest.yaml", "x");
  h.put("a/release-prod.yaml", "x");
  auto near = discoverRoot(h.mkdir("a/b"), "");
  ASSERT_TRUE(near);
  EXPECT_EQ(near->root, h.in("a"));
  EXPECT_EQ(near->marker, Marker::kReleaseGlob);
}

TEST(Discovery, WorkspaceKeyWithoutValueMarksThenFailsToLoad) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace:\n");
  auto found = discoverRoot(w.root, "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->marker, Marker::kConfig);
  auto got = resolveFrom(w.root);
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), Error(ErrWorkspaceConfigInvalid())));
  EXPECT_NE(got.error().Text().find("`workspace` must be a mapping"), std::string::npos) << got.error().Text();
}

TEST(Discovery, NamedRootSkipsFilesBetweenItAndStart) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace: {}\noffline: true\n");
  w.put("mid/.vorlane-config.yaml", "auto_pull: true\n");
  const std::string start = w.mkdir("mid/leaf");
  auto named = resolveFrom(start, {}, w.root);
  ASSERT_TRUE(named) << named.error().Text();
  EXPECT_EQ(named->Marker(), Marker::kNamed);
  EXPECT_EQ(named->ContributingFiles(), std::vector<std::string>{w.in(".vorlane-config.yaml")});
  EXPECT_FALSE(named->Config().AutoPull);

  auto discovered = resolveFrom(start);
  ASSERT_TRUE(discovered) << discovered.error().Text();
  EXPECT_EQ(discovered->Marker(), Marker::kConfig);
  EXPECT_EQ(discovered->ContributingFiles(),
            (std::vector<std::string>{w.in(".vorlane-config.yaml"), w.in("mid/.vorlane-config.yaml")}));
  EXPECT_TRUE(discovered->Config().AutoPull);
}

TEST(Discovery, NamedRootErrors) {
  Workspace w;
  const std::string file = w.put("plain.txt", "x");
  const std::string missing = w.in("gone");

  auto notDir = NamedRootDir(file);
  ASSERT_FALSE(notDir);
  const auto* e = As<NamedRootError>(notDir.error());
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->NotADirectory());
  EXPECT_EQ(notDir.error().Text(), "the workspace root \"" + file + "\" is not a directory: " + file);
  EXPECT_EQ(e->NamedBy("--workspace-root").Text(),
            "--workspace-root names the workspace root \"" + file + "\", which is not a directory: " + file);

  auto gone = NamedRootDir(missing);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(Is(gone.error(), os::ErrNotExist()));
  ASSERT_NE(As<NamedRootError>(gone.error()), nullptr);
  EXPECT_FALSE(As<NamedRootError>(gone.error())->NotADirectory());
  const std::string cause = Unwrap(gone.error()).Text();
  EXPECT_EQ(gone.error().Text(), "the workspace root \"" + missing + "\" cannot be used: " + cause);
  Error wrapped = Errorf("resolve: %w", gone.error());
  Error labelled = NameRootSource(wrapped, "VORLANE_WORKSPACE_ROOT");
  EXPECT_EQ(labelled.Text(), "VORLANE_WORKSPACE_ROOT names the workspace root \"" + missing + "\", which cannot be used: " + cause);
  EXPECT_EQ(As<NamedRootError>(labelled)->Source(), "VORLANE_WORKSPACE_ROOT");

  // Unchanged: no label, or no NamedRootError on the chain.
  EXPECT_EQ(NameRootSource(wrapped, ""), wrapped);
  Error other = New("something else");
  EXPECT_EQ(NameRootSource(other, "--workspace-root"), other);

  auto dir = NamedRootDir(w.root);
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, w.root);
  auto resolved = resolveFrom(w.root, {}, missing);
  ASSERT_FALSE(resolved);
  EXPECT_NE(As<NamedRootError>(resolved.error()), nullptr);
}

TEST(Discovery, CascadeRunsRootFirst) {
  EXPECT_EQ(cascadeDirs("/w", "/w/a/b"), (std::vector<std::string>{"/w", "/w/a", "/w/a/b"}));
  EXPECT_EQ(cascadeDirs("/w", "/w"), std::vector<std::string>{"/w"});
}

// Root can read any directory, so the unreadable case runs in a child that drops to nobody.
TEST(Discovery, UnreadableDirectoryIsNoMarker) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace: {}\n");
  w.put("locked/release.yaml", "x");
  const std::string locked = w.in("locked");
  const std::string start = w.mkdir("locked/inner");
  ASSERT_FALSE(os::Chmod(w.base, 0755));
  ASSERT_FALSE(os::Chmod(locked, 0311));  // passable, not listable
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    if (heuristicMarker(locked) != 0) _exit(4);
    auto got = discoverRoot(start, "");
    _exit(got && got->root == w.root && got->marker == Marker::kConfig ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(os::Chmod(locked, 0755));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(heuristicMarker(locked), int(Marker::kReleaseGlob));
}

// The working directory is process-wide, so that case runs in a child.
TEST(Discovery, EmptyStartIsTheWorkingDirectory) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace: {}\n");
  const std::string start = w.mkdir("sub");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(start.c_str()) != 0) _exit(3);
    auto got = ResolveOn("linux", "", "", testing::table());
    _exit(got && got->Root() == w.root && got->Marker() == Marker::kConfig ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vorlane::workspaceconfig
