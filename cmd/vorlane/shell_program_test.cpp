// The built program end to end: standard error and the exit status of mistyped commands, extra
// arguments, an empty --config and a named root that does not resolve.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/vorlane/version.h"
#include "pkg/pathscope/scratch_test.h"
#include "platform/os/fs.h"
#include "platform/os/process.h"

namespace vorlane::shell {
namespace {

const std::string kShellProgramVorlane = VORLANE_BINARY_DIR "/cmd/vorlane";

class ShellProgram : public ::testing::Test {
 protected:
  os::ProcessResult run(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    // The program's path is relative to the test's working directory, not the scratch one.
    std::string program = kShellProgramVorlane;
    if (!program.starts_with("/")) program = os::Getwd().value() + "/" + program;
    os::Command cmd{program, std::move(args)};
    cmd.Dir = scratch_.root;
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + scratch_.at("outside"),
                                 "XDG_CONFIG_HOME=" + scratch_.at("outside/config")};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    cmd.Env = env;
    auto r = os::Run(os::Background(), cmd);
    if (r) return *r;
    if (const auto* exit = As<os::ExitError>(r.error())) return exit->Result;
    ADD_FAILURE() << r.error().Text();
    return {};
  }
  pathscope::testing::Scratch scratch_;
};

TEST_F(ShellProgram, MistypedCommand) {
  os::ProcessResult r = run({"buidl"});
  EXPECT_EQ(r.Stdout, "");
  EXPECT_EQ(r.Stderr,
            "unknown command \"buidl\" for \"vorlane\"\n"
            "\"buidl\" is not a command — to add a CLI plugin of that name, run: vorlane plugin add cli buidl\n");
  EXPECT_EQ(r.ExitCode, 1);

  // A word that needs quoting on a shell line.
  os::ProcessResult odd = run({"it's"});
  EXPECT_EQ(odd.Stderr,
            "unknown command \"it's\" for \"vorlane\"\n"
            "\"it's\" is not a command — to add a CLI plugin of that name, run: vorlane plugin add cli 'it'\\''s'\n");
  EXPECT_EQ(odd.ExitCode, 1);
}

TEST_F(ShellProgram, ExtraArgumentsOnVersion) {
  os::ProcessResult r = run({"version", "extra"});
  EXPECT_EQ(r.Stdout, "");
  EXPECT_TRUE(r.Stderr.starts_with("Usage:\n  vorlane version [flags]\n")) << r.Stderr;
  EXPECT_TRUE(r.Stderr.ends_with("\n\nunknown command \"extra\" for \"vorlane version\"\n"
                                 "\"extra\" is not a command — to add a CLI plugin of that name, run: vorlane plugin "
                                 "add cli extra\n"))
      << r.Stderr;
  EXPECT_EQ(r.ExitCode, 1);
}

TEST_F(ShellProgram, BadFlagRendersAndFails) {
  os::ProcessResult r = run({"version", "--bogus"});
  EXPECT_TRUE(r.Stderr.ends_with("\nunknown flag: --bogus\n")) << r.Stderr;
  EXPECT_EQ(r.ExitCode, 1);
}

TEST_F(ShellProgram, VersionResolvesNothing) {
  const std::string want = formatVersionLine(collectVersionInfo());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  scratch_.file("outside/a-file", "not a directory");
  const std::vector<Case> cases = {
      {"plain", {"version"}, {}},
      {"empty --config is no flag", {"--config", "", "version"}, {}},
      {"unreadable --config", {"--config", scratch_.at("outside/none.yaml"), "version"}, {}},
      {"VORLANE_WORKSPACE_ROOT naming a file", {"version"}, {"VORLANE_WORKSPACE_ROOT=" + scratch_.at("outside/a-file")}},
  };
  for (const Case& c : cases) {
    os::ProcessResult r = run(c.args, c.env);
    EXPECT_TRUE(r.Stdout.starts_with(want)) << c.name << ": " << r.Stdout;
    EXPECT_EQ(r.Stderr, "") << c.name;
    EXPECT_EQ(r.ExitCode, 0) << c.name;
  }
}

}  // namespace
}  // namespace vorlane::shell
