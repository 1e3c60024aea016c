#pragma once

// Tests only: a scratch directory that is no workspace as the working directory, a machine view
// whose environment points every per-user location into the scratch, and the root command with a
// test command that asks for its workspace.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cmd/vorlane/root.h"
#include "cmd/vorlane/workspace_context.h"
#include "pkg/pathscope/scratch_test.h"

namespace vorlane::shell::testing {

// A writer many threads may share.
class lockedSink final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    std::lock_guard lock(mu_);
    text_.append(data);
    return nullptr;
  }
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

inline size_t countOf(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class ShellScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    saved_ = buf;
    ASSERT_EQ(chdir(scratch_.root.c_str()), 0);
    env_ = {{"HOME", scratch_.at("outside/home")}, {"XDG_CONFIG_HOME", scratch_.at("outside/config")}};
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

  workspaceconfig::EnvLookup lookup() const {
    return [env = env_](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      if (it == env.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
  }
  os::Context machineContext() const {
    return os::WithValue<machineCtxKey>(os::Background(), machineView{"linux", lookup()});
  }

  // The root with a test command at path (its last word is the command's name) whose run asks
  // for the workspace asks times, sending advisories to sink; the run's error.
  Error runAsking(const std::string& name, std::vector<std::string> args, int asks = 1,
                  cli::Command* parentGroup = nullptr) {
    std::unique_ptr<cli::Command> root = newRootCmd();
    auto cmd = std::make_unique<cli::Command>();
    cmd->Use = name;
    cmd->Run = [this, asks](cli::Command& c, const std::vector<std::string>&) -> Error {
      lazyWorkspace* lw = lazyWorkspaceFromContext(c.Context());
      if (lw == nullptr) return New("no lazy workspace");
      lw->errOut = sink_;
      Error last;
      for (int i = 0; i < asks; ++i) {
        auto ws = workspaceFromContext(c.Context());
        last = ws ? Error() : ws.error();
        if (ws) root_ = ws->Root();
      }
      return last;
    };
    (void)parentGroup;
    root->AddCommand(std::move(cmd));
    std::string out;
    root->SetOut(std::make_shared<os::StringWriter>(out));
    root->SetErr(sink_);
    root->SetContext(machineContext());
    root->SetArgs(std::move(args));
    return root->ExecuteC().Err;
  }

  pathscope::testing::Scratch scratch_;
  std::map<std::string, std::string> env_;
  std::shared_ptr<lockedSink> sink_ = std::make_shared<lockedSink>();
  std::string root_;

 private:
  std::string saved_;
};

}  // namespace vorlane::shell::testing
