// Differential tests against Go's cobra (tools/oracles/cli): the same command trees, the same
// command lines; help and usage texts, refusals, hook order and parse results must agree.
//
// Known departures, not exercised here:
// - the completion scripts themselves are our own (same request protocol and directive bits);
// - list-flag values holding line breaks are read as one line (Go's CSV reader continues the
//   record on the next line);
// - command groups (AddGroup/GroupID), the --version flag, prefix matching, case-insensitive
//   names and active help are not offered.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/base/fmt.h"
#include "platform/cli/command.h"
#include "platform/os/process.h"

namespace vorlane::cli {
namespace {

using namespace std::chrono_literals;

const std::string kOracle = VORLANE_BINARY_DIR "/oracles/cli";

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

// The oracle's test tree, built the same way.
std::unique_ptr<Command> newTree(const std::shared_ptr<StringWriter>& out) {
  RunFunc run = [out](Command& c, const std::vector<std::string>& args) -> Error {
    out->text += Sprintf("run %s %q\n", c.CommandPath(), args);
    return nullptr;
  };
  auto make = [&](std::string use, std::string shortHelp, ArgsRule args, bool runnable = true) {
    auto c = std::make_unique<Command>();
    c->Use = std::move(use);
    c->Short = std::move(shortHelp);
    c->Args = std::move(args);
    if (runnable) c->Run = run;
    return c;
  };
  auto root = std::make_unique<Command>();
  root->Use = "app";
  root->Short = "An app for tests";
  root->Long = "App long help.\nSecond line.  \n";
  root->PersistentFlags().Count("verbose", "v", "more output");
  root->PersistentFlags().String("config", "", "", "the `file` to read");
  root->PersistentFlags().String("output", "o", "text", "output format");
  root->PersistentPreRun = [out](Command& c, const std::vector<std::string>& args) -> Error {
    out->text += Sprintf("pre %s %q\n", c.CommandPath(), args);
    return nullptr;
  };

  auto get = make("get [name]", "Get a thing", MaximumNArgs(1));
  get->Aliases = {"fetch"};
  get->Example = "  app get foo\n  app get --all";
  get->Flags().Bool("all", "a", false, "get everything");
  get->Flags().Int("limit", "l", 10, "at most this many");
  get->Flags().DurationFlag("timeout", "", 30s, "give up after");
  get->Flags().StringSlice("tag", "", {}, "tags to match");
  get->Flags().StringArray("label", "", {"x"}, "labels");
  get->Flags().String("since", "", "", "only newer than");
  get->MarkFlagsMutuallyExclusive({"all", "since"});

  auto set = make("set <key> <value>", "Set a value", ExactArgs(2));
  set->Flags().Bool("force", "", false, "overwrite");
  set->Flags().Bool("dry-run", "", false, "only show");
  set->Flags().String("name", "", "", "who sets it");
  set->MarkFlagsRequiredTogether({"force", "dry-run"});
  set->MarkFlagRequired("name");

  auto remote = make("remote", "Manage remotes", nullptr, false);
  remote->PersistentFlags().DurationFlag("remote-timeout", "", 0s, "per-remote time limit");
  remote->AddCommand(make("add <name> <url>", "Add a remote", ExactArgs(2)));
  remote->AddCommand(make("list", "List remotes", NoArgs()));
  auto rm = make("remove <name>", "Remove a remote", ExactArgs(1));
  rm->Aliases = {"rm"};
  remote->AddCommand(std::move(rm));

  root->AddCommand(std::move(get));
  root->AddCommand(std::move(set));
  root->AddCommand(std::move(remote));
  root->AddCommand(make("tag <ref>...", "Tag references", MinimumNArgs(1)));
  root->AddCommand(make("lint <path> [path]", "Lint files", RangeArgs(1, 2)));
  auto kind = make("kind <kind>", "Pick a kind", MatchAll({ExactArgs(1), OnlyValidArgs()}));
  kind->ValidArgs = {"component\tA component", "release"};
  root->AddCommand(std::move(kind));
  root->AddCommand(make("docs", "About the documents", nullptr, false));
  auto old = make("old", "The old way", nullptr);
  old->Deprecated = "use get instead";
  root->AddCommand(std::move(old));
  auto runCmd = make("run", "Run a thing", nullptr);
  runCmd->SuggestFor = {"exec"};
  root->AddCommand(std::move(runCmd));
  auto secret = make("secret", "Hidden", nullptr);
  secret->Hidden = true;
  root->AddCommand(std::move(secret));
  root->AddCommand(make("any [word]...", "Takes anything", nullptr));
  auto fail = make("fail", "Always fails", NoArgs());
  fail->Run = [](Command&, const std::vector<std::string>&) -> Error { return New("it failed"); };
  root->AddCommand(std::move(fail));
  return root;
}

struct Outcome {
  std::string out, err;
};

Outcome runTree(const std::vector<std::string>& args) {
  auto out = std::make_shared<StringWriter>();
  auto err = std::make_shared<StringWriter>();
  auto root = newTree(out);
  root->SetArgs(args);
  root->SetStandardStreams(out, err);
  Executed run = root->ExecuteC();
  out->text += "== result\n";
  if (run.Cmd != nullptr) {
    out->text += "cmd: " + run.Cmd->CommandPath() + "\n";
    for (Flag* f : run.Cmd->Flags().All()) {
      if (f->Changed) out->text += "changed: " + f->Name + "=" + f->String() + "\n";
    }
    out->text += Sprintf("args: %q\n", run.Cmd->Flags().Args());
  }
  out->text += "err: " + run.Err.Text() + "\n";
  return {out->text, err->text};
}

const std::vector<std::vector<std::string>> kTreeLines = {
    // help and usage layout
    {},
    {"--help"},
    {"-h"},
    {"help"},
    {"help", "get"},
    {"help", "remote"},
    {"help", "nosuch"},
    {"help", "remote", "nosuch"},
    {"help", "help"},
    {"get", "--help"},
    {"remote", "add", "-h"},
    {"docs"},
    {"remote"},
    {"remote", "nosuch"},
    {"completion"},
    {"completion", "bash", "--help"},
    {"completion", "zsh", "-h"},
    {"completion", "fish", "x"},
    // parse results
    {"get"},
    {"get", "x"},
    {"fetch", "x"},
    {"get", "--limit", "5", "x"},
    {"get", "--limit=0x1f"},
    {"get", "-al3", "x"},
    {"get", "-a", "-l", "7"},
    {"get", "-l=8"},
    {"get", "--all=false", "--since", "2d"},
    {"get", "--tag", "a,b", "--tag", "c"},
    {"get", "--tag", "\"a,b\",c"},
    {"get", "--tag="},
    {"get", "--label", "p,q", "--label", "r"},
    {"get", "--timeout", "1m30s"},
    {"get", "--", "--all", "-x"},
    {"get", "x", "--", "y"},
    {"-v", "-v", "get"},
    {"-vvv", "get"},
    {"--verbose=5", "get"},
    {"--output", "json", "get", "x"},
    {"-o", "json", "get", "x"},
    {"get", "--output=yaml", "--config", "c.yaml"},
    {"remote", "--remote-timeout", "5s", "list"},
    {"remote", "rm", "origin"},
    {"any", "a", "b", "--", "-c"},
    {"old"},
    {"set", "k", "v", "--name", "n"},
    // refusals
    {"get", "x", "y"},
    {"get", "--limit=abc"},
    {"get", "--limit", "99999999999999999999"},
    {"get", "--all=maybe"},
    {"get", "--timeout", "bogus"},
    {"get", "--tag", "a\"b"},
    {"get", "--tag", "\"ab\"c"},
    {"get", "--tag", "\"ab"},
    {"get", "--nope"},
    {"get", "-z"},
    {"get", "-az"},
    {"get", "--limit"},
    {"get", "-l"},
    {"get", "---x"},
    {"get", "--=x"},
    {"get", "--all", "--since", "x"},
    {"--output"},
    {"nosuch"},
    {"gte"},
    {"remot"},
    {"exec"},
    {"secre"},
    {"remote", "add", "a"},
    {"remote", "list", "x"},
    {"set", "k", "v"},
    {"set", "k", "v", "--name", "n", "--force"},
    {"tag"},
    {"tag", "a", "b"},
    {"lint"},
    {"lint", "a", "b", "c"},
    {"kind", "release"},
    {"kind", "relase"},
    {"fail"},
    {"fail", "now"},
    // completion requests
    {"__complete", ""},
    {"__complete", "g"},
    {"__complete", "get", "--l"},
    {"__complete", "get", "-"},
    {"__complete", "get", "--all", "-"},
    {"__complete", "remote", ""},
    {"__completeNoDesc", "remote", ""},
    {"__complete", "kind", ""},
    {"__complete", "set", "-"},
    {"__complete", "help", "re"},
    {"__complete", "get", "--bogus", ""},
};

TEST(CliOracle, TreeMatchesReference) {
  for (const auto& line : kTreeLines) {
    std::vector<std::string> args{"tree"};
    args.insert(args.end(), line.begin(), line.end());
    os::ProcessResult want = runProgram(kOracle, args);
    Outcome got = runTree(line);
    std::string label = Sprintf("%q", line);
    EXPECT_EQ(got.out, want.Stdout) << label;
    EXPECT_EQ(got.err, want.Stderr) << label;
  }
}

}  // namespace
}  // namespace vorlane::cli
