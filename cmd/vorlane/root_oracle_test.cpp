// The program's root command against Go's cobra (tools/oracles/cli) built with the same root
// command: help and usage texts, refusals and exit statuses must agree.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cmd/vorlane/version.h"
#include "platform/base/fmt.h"
#include "platform/os/process.h"

namespace vorlane::shell {
namespace {

const std::string kRootOracle = VORLANE_BINARY_DIR "/oracles/cli";
const std::string kVorlane = VORLANE_BINARY_DIR "/cmd/vorlane";

os::ProcessResult runProgram(const std::string& program, std::vector<std::string> args,
                             std::optional<std::vector<std::string>> env = std::nullopt) {
  os::Command cmd{program, std::move(args)};
  cmd.Env = std::move(env);
  auto r = os::Run(os::Background(), cmd);
  if (r) return *r;
  if (const auto* exit = As<os::ExitError>(r.error())) return exit->Result;
  ADD_FAILURE() << program << ": " << r.error().Text();
  return {};
}

// The program itself against the reference built with the same root command: output, refusals
// and exit statuses.
TEST(RootOracle, ProgramMatchesReference) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--help"},
      {"help"},
      {"help", "version"},
      {"help", "nosuch"},
      {"version"},
      {"version", "--help"},
      {"version", "extra"},
      {"vresion"},
      {"nosuch", "word"},
      {"--bogus"},
      {"version", "--bogus"},
      {"--no-color", "--plain", "--offline=false", "--workspace-root", "/w", "--config=", "version"},
      {"--offline=maybe", "version"},
      {"completion"},
      {"completion", "nosuch"},
      {"completion", "powershell", "--help"},
      {"__complete", "--"},
      {"__complete", "version", "--"},
  };
  std::string pointer;
  os::StringWriter pw(pointer);
  ASSERT_FALSE(writeEmbeddedPointer(pw, collectEmbeddedSummaries()));
  std::vector<std::string> env{"VORLANE_ORACLE_VERSION=" + formatVersionLine(collectVersionInfo()) + pointer,
                               "PATH=/usr/bin:/bin"};
  for (const auto& line : lines) {
    std::vector<std::string> args{"vorlane"};
    args.insert(args.end(), line.begin(), line.end());
    os::ProcessResult want = runProgram(kRootOracle, args, env);
    os::ProcessResult got = runProgram(kVorlane, line, env);
    std::string label = Sprintf("%q", line);
    EXPECT_EQ(got.Stdout, want.Stdout) << label;
    // The reference knows nothing of the advice line that follows an unknown-command error.
    std::string wantErr = want.Stderr;
    if (size_t at = wantErr.rfind("unknown command \""); at != std::string::npos && (at == 0 || wantErr[at - 1] == '\n')) {
      size_t open = at + 17;
      std::string name = wantErr.substr(open, wantErr.find('"', open) - open);
      wantErr += Sprintf("%q is not a command — to add a CLI plugin of that name, run: vorlane plugin add cli %s\n",
                         name, name);
    }
    EXPECT_EQ(got.Stderr, wantErr) << label;
    EXPECT_EQ(got.ExitCode, want.ExitCode) << label;
  }
}

}  // namespace
}  // namespace vorlane::shell
