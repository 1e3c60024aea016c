// The lazy workspace: one resolution for any number of callers, the subject rules, refusal ahead
// of a read, the start-up notices by command scope, and errors about a named root.

#include "cmd/vorlane/workspace_context.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cmd/vorlane/notices.h"
#include "cmd/vorlane/shell_test.h"
#include "internal/wasm/compilecache.h"
#include "platform/cli/terminal.h"

namespace vorlane::shell {
namespace {

using testing::countOf;
using testing::ShellScratch;

constexpr std::string_view kNoWorkspace = "is not inside a Vorlane workspace. To make it one, run: vorlane config init --workspace";

class LazyWorkspace : public ShellScratch {
 protected:
  // A lazy workspace as the pre-run step leaves it for a workspace-scoped command.
  os::Context lazy() {
    os::Context ctx = withWorkspaceResolver(machineContext(), "", lookup(), {workspaceconfig::FlagOverlay{}});
    lazyWorkspaceFromContext(ctx)->errOut = sink_;
    return ctx;
  }
};

TEST_F(LazyWorkspace, ConcurrentCallersShareOneResolution) {
  os::Context ctx = lazy();
  constexpr int kCallers = 8;
  std::vector<std::string> roots(kCallers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&, i] {
      auto ws = workspaceFromContext(ctx);
      roots[i] = ws ? ws->Root() : "error: " + ws.error().Text();
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& r : roots) EXPECT_EQ(r, scratch_.root);
  // The advisories belong to the single resolution.
  EXPECT_EQ(countOf(sink_->text(), std::string(kNoWorkspace)), 1u) << sink_->text();
}

TEST_F(LazyWorkspace, ConcurrentCallersShareOneFailure) {
  os::Context ctx = withWorkspaceResolver(machineContext(), scratch_.at("missing"), lookup(), {});
  std::vector<std::string> texts(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < texts.size(); ++i) {
    threads.emplace_back([&, i] {
      auto ws = workspaceFromContext(ctx);
      texts[i] = ws ? "resolved" : ws.error().Text();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_NE(texts[0], "resolved");
  for (const std::string& t : texts) EXPECT_EQ(t, texts[0]);
}

TEST_F(LazyWorkspace, SubjectBeforeAndAfterTheFirstRead) {
  scratch_.dir("outside/one/.vorlane");
  scratch_.dir("outside/two/.vorlane");
  std::string one = scratch_.at("outside/one/release.yaml");
  std::string two = scratch_.at("outside/two/release.yaml");
  // The subject decides where discovery starts when the working directory holds no workspace.
  os::Context ctx = lazy();
  auto first = workspaceForSubject(ctx, two);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(first->Root(), scratch_.at("outside/two"));
  auto same = workspaceForSubject(ctx, two);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Root(), first->Root());
  auto other = workspaceForSubject(ctx, one);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Text(), "internal: the workspace was read before the command named the file it is about");
  // The stored result stands for a plain read too.
  auto plainRead = workspaceFromContext(ctx);
  ASSERT_TRUE(plainRead);
  EXPECT_EQ(plainRead->Root(), first->Root());

  // A plain read first fixes the subject as none.
  os::Context plain = lazy();
  ASSERT_TRUE(workspaceFromContext(plain));
  EXPECT_FALSE(workspaceForSubject(plain, one));
}

TEST_F(LazyWorkspace, RefuseBeforeAndAfterARead) {
  os::Context ctx = lazy();
  Error refusal = New("mcp: this workspace is not served");
  refuseWorkspace(ctx, refusal);
  auto ws = workspaceFromContext(ctx);
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error(), refusal);
  EXPECT_EQ(sink_->text(), "");
  EXPECT_FALSE(workspaceForSubject(ctx, scratch_.at("x.yaml")));

  os::Context read = lazy();
  ASSERT_TRUE(workspaceFromContext(read));
  refuseWorkspace(read, refusal);
  auto still = workspaceFromContext(read);
  ASSERT_TRUE(still) << still.error().Text();
  EXPECT_EQ(still->Root(), scratch_.root);
}

TEST_F(LazyWorkspace, WithoutAResolverEveryAccessorSaysSo) {
  constexpr std::string_view kMissing = "internal: workspace resolver not attached to command context";
  EXPECT_EQ(workspaceFromContext(os::Background()).error().Text(), kMissing);
  EXPECT_EQ(workspaceForSubject(os::Background(), "/a.yaml").error().Text(), kMissing);
  EXPECT_EQ(workspaceOrResolve(nullptr).error().Text(),
            "internal: no resolved workspace supplied — the caller must resolve one and pass it in");
  refuseWorkspace(os::Background(), New("ignored"));  // nothing to refuse
}

TEST_F(LazyWorkspace, ErrorAboutTheNamedRootSaysWhereItCameFrom) {
  env_["VORLANE_WORKSPACE_ROOT"] = scratch_.at("no/such/dir");
  Error err = runAsking("pin", {"pin"});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("VORLANE_WORKSPACE_ROOT — the variable the desktop application's Workspace folder setting sets —"),
            std::string::npos)
      << err.Text();

  Error flag = runAsking("pin", {"--workspace-root", scratch_.at("no/such/dir"), "pin"});
  ASSERT_TRUE(flag);
  EXPECT_NE(flag.Text().find("--workspace-root"), std::string::npos) << flag.Text();
}

TEST_F(LazyWorkspace, AnUnreadableConfigFailsOnlyWhatResolves) {
  Error err = runAsking("pin", {"--config", scratch_.at("no-such-config.yaml"), "pin"});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("no-such-config.yaml"), std::string::npos) << err.Text();
  // An empty --config is no flag.
  EXPECT_FALSE(runAsking("pin", {"--config=", "pin"}));
}

TEST_F(LazyWorkspace, NoWorkspaceWarningOncePerRunForWorkspaceCommands) {
  ASSERT_FALSE(runAsking("pin", {"pin"}, 3));
  EXPECT_EQ(sink_->text(), "warning: " + scratch_.root + " " + std::string(kNoWorkspace) + "\n");
}

TEST_F(LazyWorkspace, MachineAndUnlistedCommandsPrintNoNotice) {
  // "vorlane login" is a machine command; "vorlane frobnicate" is on no row, as a contributed one.
  auto terminal = cli::fileTerminal;
  cli::fileTerminal = [](const os::Writer&) { return true; };
  ASSERT_FALSE(runAsking("login", {"login"}, 2));
  ASSERT_FALSE(runAsking("frobnicate", {"frobnicate"}, 2));
  cli::fileTerminal = terminal;
  EXPECT_EQ(sink_->text(), "");
}

TEST_F(LazyWorkspace, FirstRunNoticeOnlyOnATerminal) {
  // Captured output: no first-run notice, though no configuration file exists anywhere.
  ASSERT_FALSE(runAsking("pin", {"pin"}));
  EXPECT_EQ(sink_->text().find("No configuration file found"), std::string::npos) << sink_->text();

  auto terminal = cli::fileTerminal;
  cli::fileTerminal = [](const os::Writer&) { return true; };
  sink_ = std::make_shared<testing::lockedSink>();
  Error err = runAsking("pin", {"pin"});
  cli::fileTerminal = terminal;
  ASSERT_FALSE(err);
  EXPECT_EQ(sink_->text(), "warning: " + scratch_.root + " " + std::string(kNoWorkspace) +
                               "\nNo configuration file found; run 'vorlane config init' to seed one with a registry "
                               "and its trust policy.\n");
}

TEST_F(LazyWorkspace, CompileCacheCapResolvesOnlyWhenAsked) {
  // A config file that sets the cap.
  scratch_.file("outside/config.yaml", "compiled_module_cache:\n  max_bytes: 1234\n");
  env_["VORLANE_CONFIG"] = scratch_.at("outside/config.yaml");
  os::Context ctx = lazy();
  armCompiledModuleCacheCap(ctx);
  lazyWorkspaceFromContext(ctx)->withholdNoWorkspace = true;
  EXPECT_EQ(wasm::compileCacheCapBytes(), 1234);

  os::Context failing = withWorkspaceResolver(machineContext(), scratch_.at("missing"), lookup(), {});
  armCompiledModuleCacheCap(failing);
  EXPECT_EQ(wasm::compileCacheCapBytes(), wasm::kDefaultCompileCacheCapBytes);

  // Arming resolves nothing: a refusal after it still takes.
  os::Context refused = lazy();
  armCompiledModuleCacheCap(refused);
  refuseWorkspace(refused, New("not served"));
  EXPECT_EQ(wasm::compileCacheCapBytes(), wasm::kDefaultCompileCacheCapBytes);
  wasm::SetCompileCacheCapResolver([] { return wasm::kDefaultCompileCacheCapBytes; });
}

}  // namespace
}  // namespace vorlane::shell

namespace vorlane::shell {
namespace {

TEST_F(LazyWorkspace, ExitCodeErrorCarriesTheStatus) {
  std::unique_ptr<cli::Command> root = newRootCmd();
  auto cmd = std::make_unique<cli::Command>();
  cmd->Use = "mytool";
  cmd->Run = [](cli::Command&, const std::vector<std::string>&) -> Error {
    return Errorf("plugin mytool: %w", Error(std::make_shared<exitCodeError>(3)));
  };
  root->AddCommand(std::move(cmd));
  root->SetArgs({"mytool"});
  EXPECT_EQ(executeRoot(machineContext(), *root), 3);
}

}  // namespace
}  // namespace vorlane::shell
