#pragma once

// A tree of commands after the conventions of Go's cobra: each command has a use line, short and
// long help, aliases, examples, an argument rule and a run action returning an error; persistent
// flags and the nearest persistent pre-run hook are inherited by subcommands; every command has
// a context; help, usage, the implicit `help` and `completion` commands and the refusal texts
// follow the reference library's words and layout.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/cli/flag.h"
#include "platform/os/context.h"
#include "platform/os/io.h"

namespace vorlane::cli {

class Command;

using RunFunc = std::function<Error(Command& cmd, const std::vector<std::string>& args)>;
using ArgsRule = std::function<Error(const Command& cmd, const std::vector<std::string>& args)>;

// What the shell is told to do with the completions: bits combined.
enum ShellCompDirective : int {
  kShellCompDirectiveDefault = 0,
  kShellCompDirectiveError = 1,
  kShellCompDirectiveNoSpace = 2,
  kShellCompDirectiveNoFileComp = 4,
  kShellCompDirectiveFilterFileExt = 8,
  kShellCompDirectiveFilterDirs = 16,
};
struct Completions {
  std::vector<std::string> Items;  // "value" or "value\tdescription"
  int Directive = kShellCompDirectiveDefault;
};
using CompleteFunc =
    std::function<Completions(Command& cmd, const std::vector<std::string>& args, std::string_view toComplete)>;

struct CompletionOptions {
  bool DisableDefaultCmd = false;
  bool DisableNoDescFlag = false;
  bool DisableDescriptions = false;
  bool HiddenDefaultCmd = false;
};

// The command the parser ran (or the one it stopped at) and the error it ended with.
struct Executed {
  Command* Cmd = nullptr;
  Error Err;
};

class Command {
 public:
  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string Use;  // "name [args]"; the first word is the name
  std::vector<std::string> Aliases;
  std::vector<std::string> SuggestFor;  // words for which this command is suggested
  std::string Short, Long, Example;
  std::vector<std::string> ValidArgs;
  CompleteFunc ValidArgsFunction;
  ArgsRule Args;  // empty: subcommand checking on the root, anything elsewhere
  std::string Deprecated;
  RunFunc PersistentPreRun, PreRun, Run, PostRun, PersistentPostRun;
  bool Hidden = false;
  bool SilenceErrors = false;
  bool SilenceUsage = false;
  bool DisableFlagParsing = false;
  bool DisableFlagsInUseLine = false;
  bool DisableSuggestions = false;
  int SuggestionsMinimumDistance = 2;
  CompletionOptions CompletionOpts;

  // Attaches a subcommand and returns it.
  Command* AddCommand(std::unique_ptr<Command> cmd);
  // Detaches a subcommand; nothing when it is not one.
  std::unique_ptr<Command> RemoveCommand(Command* cmd);
  // Subcommands sorted by name.
  const std::vector<std::unique_ptr<Command>>& Commands();
  Command* Parent() const { return parent_; }
  Command& Root();
  bool HasParent() const { return parent_ != nullptr; }
  bool HasSubCommands() const { return !commands_.empty(); }

  std::string Name() const;
  std::string CommandPath() const;
  std::string UseLine();
  std::string NameAndAliases() const;
  // The name or alias the command line used.
  const std::string& CalledAs() const { return calledAs_; }
  bool Runnable() const { return static_cast<bool>(Run); }
  bool IsAvailableCommand() const;
  bool IsAdditionalHelpTopicCommand() const;
  bool HasAvailableSubCommands() const;

  // Every flag the command accepts (its own, its persistent ones and its parents' persistent
  // ones), its persistent flags, and the two views help shows.
  FlagSet& Flags();
  FlagSet& PersistentFlags() { return pflags_; }
  FlagSet LocalFlags();
  FlagSet InheritedFlags();
  FlagSet LocalNonPersistentFlags();
  // A flag of the command or one it inherits.
  cli::Flag* LookupFlag(std::string_view name);

  void MarkFlagRequired(std::string_view name);
  void MarkFlagsRequiredTogether(std::initializer_list<std::string_view> names);
  void MarkFlagsMutuallyExclusive(std::initializer_list<std::string_view> names);
  // Registers how a flag's values are completed.
  void RegisterFlagCompletionFunc(std::string_view name, CompleteFunc fn);

  // The context the command runs under; the parent's (then the background) when it has none.
  os::Context Context() const;
  void SetContext(os::Context ctx) { ctx_ = std::move(ctx); }

  // Where output goes. Unset writers are inherited; at the root they fall back to the standard
  // streams, which SetStandardStreams replaces (as a test does).
  void SetArgs(std::vector<std::string> args) { args_ = std::move(args); }
  void SetOut(std::shared_ptr<os::Writer> w) { out_ = std::move(w); }
  void SetErr(std::shared_ptr<os::Writer> w) { err_ = std::move(w); }
  void SetStandardStreams(std::shared_ptr<os::Writer> out, std::shared_ptr<os::Writer> err);
  os::Writer& OutOrStdout();
  os::Writer& OutOrStderr();
  os::Writer& ErrOrStderr();

  // Parses the command line (SetArgs, else nothing) from the root and runs the command it names.
  Executed ExecuteC();
  Error Execute() { return ExecuteC().Err; }

  std::string UsageString();
  std::string HelpString();
  // Writes the help to OutOrStdout / the usage to OutOrStderr.
  void Help();
  void Usage();
  // Suggestions for a mistyped subcommand, and the "Did you mean this?" text built from them.
  std::vector<std::string> SuggestionsFor(std::string_view typed) const;
  std::string SuggestionsText(std::string_view typed) const;
  Command* HelpCommand() const { return helpCommand_; }

  // Finds the command args name; what remains; the root's subcommand refusal.
  Executed Find(const std::vector<std::string>& args, std::vector<std::string>* rest);

  Error ValidateArgs(const std::vector<std::string>& args) const;
  Error ValidateRequiredFlags();
  Error ValidateFlagGroups();

  // Opaque to the layer: a slot an embedding program may use per command.
  std::string RegistrationKey;

 private:
  friend struct CommandInternals;

  void mergePersistentFlags();
  FlagSet parentsPersistentFlags();
  void initDefaultHelpFlag();
  void initDefaultHelpCmd();
  void initDefaultCompletionCmd();
  void initCompleteCmd(const std::vector<std::string>& args);
  Error execute(const std::vector<std::string>& args);
  Command* findNext(std::string_view next);
  std::string usageText();
  os::Writer& writerFor(bool stdoutSide);
  void recomputePadding();
  int namePadding() const;
  int commandPathPadding() const;
  void print(std::string_view text) { (void)OutOrStderr().Write(text); }
  void printErr(std::string_view text) { (void)ErrOrStderr().Write(text); }

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  bool commandsSorted_ = false;
  int maxNameLen_ = 0;
  int maxCommandPathLen_ = 0;
  Command* helpCommand_ = nullptr;
  FlagSet flags_;
  FlagSet pflags_;
  std::optional<os::Context> ctx_;
  std::optional<std::vector<std::string>> args_;
  std::shared_ptr<os::Writer> out_, err_;
  std::shared_ptr<os::Writer> stdout_, stderr_;  // the standard streams, at the root
  std::string calledAs_;
  std::vector<std::pair<std::shared_ptr<cli::Flag>, CompleteFunc>> flagCompletions_;
  std::vector<std::unique_ptr<Command>> retired_;  // detached while running; kept until the tree goes
};

// Argument rules with the reference library's refusal texts.
ArgsRule NoArgs();                  // "unknown command %q for %q"
ArgsRule ArbitraryArgs();
ArgsRule ExactArgs(int n);          // "accepts %d arg(s), received %d"
ArgsRule MaximumNArgs(int n);       // "accepts at most %d arg(s), received %d"
ArgsRule MinimumNArgs(int n);       // "requires at least %d arg(s), only received %d"
ArgsRule RangeArgs(int min, int max);  // "accepts between %d and %d arg(s), received %d"
ArgsRule OnlyValidArgs();           // "invalid argument %q for %q"
ArgsRule MatchAll(std::vector<ArgsRule> rules);

// The text and the names of the two annotation keys flags carry for groups and requirements.
inline constexpr std::string_view kRequiredAnnotation = "cobra_annotation_bash_completion_one_required_flag";
inline constexpr std::string_view kRequiredTogetherAnnotation = "cobra_annotation_required_if_others_set";
inline constexpr std::string_view kMutuallyExclusiveAnnotation = "cobra_annotation_mutually_exclusive";
// Marks the flags the command layer adds itself (help), which completion leaves out.
inline constexpr std::string_view kSetByLayerAnnotation = "cobra_annotation_flag_set_by_cobra";

// A writer that keeps what it is given; for capturing output.
class StringWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    text += data;
    return nullptr;
  }
  std::string text;
};

}  // namespace vorlane::cli
