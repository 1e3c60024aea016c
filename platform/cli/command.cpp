#include "platform/cli/command.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"
#include "platform/cli/terminal.h"

namespace vorlane::cli {

using namespace vorlane::strings;
using namespace vorlane::strconv;

namespace {

constexpr int kMinNamePadding = 11;
constexpr int kMinCommandPathPadding = 11;

std::string rpad(std::string_view s, int width) {
  std::string out(s);
  int runes = static_cast<int>(utf8::RuneCount(s));
  if (runes < width) out.append(static_cast<size_t>(width - runes), ' ');
  return out;
}

std::string trimRightSpace(std::string_view s) {
  return std::string(TrimRightFunc(s, [](Rune r) { return unicode::IsSpace(r); }));
}

// Edit distance between two words, compared without case.
int distance(std::string_view a, std::string_view b) {
  std::string s = ToLower(a), t = ToLower(b);
  std::vector<std::vector<int>> d(s.size() + 1, std::vector<int>(t.size() + 1));
  for (size_t i = 0; i <= s.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= t.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t j = 1; j <= t.size(); ++j) {
    for (size_t i = 1; i <= s.size(); ++i) {
      if (s[i - 1] == t[j - 1]) {
        d[i][j] = d[i - 1][j - 1];
      } else {
        d[i][j] = std::min({d[i - 1][j], d[i][j - 1], d[i - 1][j - 1]}) + 1;
      }
    }
  }
  return d[s.size()][t.size()];
}

bool hasNoOptDefVal(std::string_view name, const FlagSet& fs) {
  Flag* f = fs.Lookup(name);
  return f != nullptr && !f->NoOptDefVal.empty();
}

bool shortHasNoOptDefVal(std::string_view name, const FlagSet& fs) {
  if (name.empty()) return false;
  Flag* f = fs.ShorthandLookup(name.substr(0, 1));
  return f != nullptr && !f->NoOptDefVal.empty();
}

// The words of args that are not flags or flag values, up to "--".
std::vector<std::string> stripFlags(const std::vector<std::string>& in, Command& c) {
  std::vector<std::string> commands;
  if (in.empty()) return commands;
  FlagSet& flags = c.Flags();
  size_t i = 0;
  while (i < in.size()) {
    const std::string& s = in[i++];
    if (s == "--") break;
    bool longWithValue = HasPrefix(s, "--") && !Contains(s, "=") && !hasNoOptDefVal(std::string_view(s).substr(2), flags);
    bool shortWithValue = HasPrefix(s, "-") && !Contains(s, "=") && s.size() == 2 &&
                          !shortHasNoOptDefVal(std::string_view(s).substr(1), flags);
    if (longWithValue || shortWithValue) {
      if (in.size() - i <= 1) break;
      ++i;
      continue;
    }
    if (!s.empty() && s[0] != '-') commands.push_back(s);
  }
  return commands;
}

std::vector<std::string> argsMinusFirst(const std::vector<std::string>& args, const std::string& x) {
  std::vector<std::string> out = args;
  if (auto it = std::find(out.begin(), out.end(), x); it != out.end()) out.erase(it);
  return out;
}

Error legacyArgs(Command& cmd, const std::vector<std::string>& args) {
  if (!cmd.HasSubCommands()) return nullptr;
  if (!cmd.HasParent() && !args.empty()) {
    return Errorf("unknown command %q for %q%s", args[0], cmd.CommandPath(), cmd.SuggestionsText(args[0]));
  }
  return nullptr;
}

}  // namespace

Command* Command::AddCommand(std::unique_ptr<Command> cmd) {
  if (cmd.get() == this) Fatal("Command can't be a child of itself");
  cmd->parent_ = this;
  maxNameLen_ = std::max(maxNameLen_, static_cast<int>(cmd->Name().size()));
  maxCommandPathLen_ = std::max(maxCommandPathLen_, static_cast<int>(cmd->CommandPath().size()));
  commands_.push_back(std::move(cmd));
  commandsSorted_ = false;
  return commands_.back().get();
}

std::unique_ptr<Command> Command::RemoveCommand(Command* cmd) {
  std::unique_ptr<Command> out;
  for (auto it = commands_.begin(); it != commands_.end(); ++it) {
    if (it->get() == cmd) {
      out = std::move(*it);
      commands_.erase(it);
      out->parent_ = nullptr;
      break;
    }
  }
  recomputePadding();
  return out;
}

void Command::recomputePadding() {
  maxNameLen_ = 0;
  maxCommandPathLen_ = 0;
  for (const auto& c : commands_) {
    maxNameLen_ = std::max(maxNameLen_, static_cast<int>(c->Name().size()));
    maxCommandPathLen_ = std::max(maxCommandPathLen_, static_cast<int>(c->CommandPath().size()));
  }
}

int Command::namePadding() const {
  if (parent_ == nullptr || kMinNamePadding > parent_->maxNameLen_) return kMinNamePadding;
  return parent_->maxNameLen_;
}

int Command::commandPathPadding() const {
  if (parent_ == nullptr || kMinCommandPathPadding > parent_->maxCommandPathLen_) return kMinCommandPathPadding;
  return parent_->maxCommandPathLen_;
}

const std::vector<std::unique_ptr<Command>>& Command::Commands() {
  if (!commandsSorted_) {
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const auto& a, const auto& b) { return a->Name() < b->Name(); });
    commandsSorted_ = true;
  }
  return commands_;
}

Command& Command::Root() { return parent_ == nullptr ? *this : parent_->Root(); }

std::string Command::Name() const {
  size_t sp = Use.find(' ');
  return sp == std::string::npos ? Use : Use.substr(0, sp);
}

std::string Command::CommandPath() const {
  return parent_ == nullptr ? Name() : parent_->CommandPath() + " " + Name();
}

std::string Command::UseLine() {
  std::string line = parent_ == nullptr ? Use : parent_->CommandPath() + " " + Use;
  if (DisableFlagsInUseLine) return line;
  if (Flags().HasAvailableFlags() && !Contains(line, "[flags]")) line += " [flags]";
  return line;
}

std::string Command::NameAndAliases() const {
  std::vector<std::string> names{Name()};
  names.insert(names.end(), Aliases.begin(), Aliases.end());
  return strings::Join(std::span<const std::string>(names), ", ");
}

bool Command::IsAvailableCommand() const {
  if (!Deprecated.empty() || Hidden) return false;
  if (parent_ != nullptr && parent_->helpCommand_ == this) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::IsAdditionalHelpTopicCommand() const {
  if (Runnable() || !Deprecated.empty() || Hidden) return false;
  return std::all_of(commands_.begin(), commands_.end(),
                     [](const auto& c) { return c->IsAdditionalHelpTopicCommand(); });
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(commands_.begin(), commands_.end(), [](const auto& c) { return c->IsAvailableCommand(); });
}

FlagSet Command::parentsPersistentFlags() {
  FlagSet out;
  out.SortFlags = false;
  for (Command* p = parent_; p != nullptr; p = p->parent_) out.AddFlagSet(p->pflags_);
  return out;
}

void Command::mergePersistentFlags() {
  flags_.AddFlagSet(pflags_);
  flags_.AddFlagSet(parentsPersistentFlags());
}

FlagSet& Command::Flags() {
  mergePersistentFlags();
  return flags_;
}

FlagSet Command::LocalFlags() {
  mergePersistentFlags();
  FlagSet parents = parentsPersistentFlags();
  FlagSet local;
  auto add = [&](const FlagSet& from) {
    for (cli::Flag* f : from.All()) {
      if (local.Lookup(f->Name) == nullptr && f != parents.Lookup(f->Name)) local.AddFlag(from.Shared(f->Name));
    }
  };
  add(flags_);
  add(pflags_);
  return local;
}

FlagSet Command::InheritedFlags() {
  FlagSet local = LocalFlags();
  FlagSet parents = parentsPersistentFlags();
  FlagSet out;
  for (cli::Flag* f : parents.All()) {
    if (out.Lookup(f->Name) == nullptr && local.Lookup(f->Name) == nullptr) out.AddFlag(parents.Shared(f->Name));
  }
  return out;
}

FlagSet Command::LocalNonPersistentFlags() {
  FlagSet out;
  FlagSet local = LocalFlags();
  for (cli::Flag* f : local.All()) {
    if (pflags_.Lookup(f->Name) == nullptr) out.AddFlag(local.Shared(f->Name));
  }
  return out;
}

cli::Flag* Command::LookupFlag(std::string_view name) {
  if (cli::Flag* f = Flags().Lookup(name)) return f;
  if (cli::Flag* f = pflags_.Lookup(name)) return f;
  return parentsPersistentFlags().Lookup(name);
}

void Command::MarkFlagRequired(std::string_view name) {
  FlagSet& fs = flags_.Lookup(name) != nullptr ? flags_ : pflags_;
  if (fs.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"})) {
    Fatal(Sprintf("no such flag -%v", name));
  }
}

namespace {
void markGroup(Command& c, std::initializer_list<std::string_view> names, std::string_view annotation,
               std::string_view what) {
  std::vector<std::string_view> list(names);
  std::string group = strings::Join(std::span<const std::string_view>(list), " ");
  for (std::string_view n : names) {
    cli::Flag* f = c.Flags().Lookup(n);
    if (f == nullptr) Fatal(Sprintf("Failed to find flag %q and mark it as being %s", n, what));
    f->Annotations[std::string(annotation)].push_back(group);
  }
}
}  // namespace

void Command::MarkFlagsRequiredTogether(std::initializer_list<std::string_view> names) {
  markGroup(*this, names, kRequiredTogetherAnnotation, "required in a flag group");
}

void Command::MarkFlagsMutuallyExclusive(std::initializer_list<std::string_view> names) {
  markGroup(*this, names, kMutuallyExclusiveAnnotation, "in a mutually exclusive flag group");
}

void Command::RegisterFlagCompletionFunc(std::string_view name, CompleteFunc fn) {
  FlagSet& fs = flags_.Lookup(name) != nullptr ? flags_ : pflags_;
  std::shared_ptr<cli::Flag> f = fs.Shared(name);
  if (f == nullptr) Fatal(Sprintf("RegisterFlagCompletionFunc: flag '%s' does not exist", name));
  for (const auto& [flag, existing] : flagCompletions_) {
    if (flag == f) Fatal(Sprintf("RegisterFlagCompletionFunc: flag '%s' already registered", name));
  }
  flagCompletions_.emplace_back(std::move(f), std::move(fn));
}

os::Context Command::Context() const {
  if (ctx_) return *ctx_;
  if (parent_ != nullptr) return parent_->Context();
  return os::Background();  // the root of a tree run without one: where contexts begin
}

void Command::SetStandardStreams(std::shared_ptr<os::Writer> out, std::shared_ptr<os::Writer> err) {
  stdout_ = std::move(out);
  stderr_ = std::move(err);
}

os::Writer& Command::writerFor(bool stdoutSide) {
  if (parent_ != nullptr) return parent_->writerFor(stdoutSide);
  if (stdoutSide) return stdout_ ? *stdout_ : static_cast<os::Writer&>(*StdoutFile());
  return stderr_ ? *stderr_ : static_cast<os::Writer&>(*StderrFile());
}

os::Writer& Command::OutOrStdout() {
  for (Command* c = this; c != nullptr; c = c->parent_) {
    if (c->out_) return *c->out_;
  }
  return writerFor(true);
}

os::Writer& Command::OutOrStderr() {
  for (Command* c = this; c != nullptr; c = c->parent_) {
    if (c->out_) return *c->out_;
  }
  return writerFor(false);
}

os::Writer& Command::ErrOrStderr() {
  for (Command* c = this; c != nullptr; c = c->parent_) {
    if (c->err_) return *c->err_;
  }
  return writerFor(false);
}

std::vector<std::string> Command::SuggestionsFor(std::string_view typed) const {
  std::vector<std::string> out;
  int minDistance = SuggestionsMinimumDistance <= 0 ? 2 : SuggestionsMinimumDistance;
  for (const auto& cmd : commands_) {
    if (!cmd->IsAvailableCommand()) continue;
    std::string name = cmd->Name();
    if (distance(typed, name) <= minDistance || HasPrefix(ToLower(name), ToLower(typed))) out.push_back(name);
    for (const std::string& s : cmd->SuggestFor) {
      if (EqualFold(typed, s)) out.push_back(name);
    }
  }
  return out;
}

std::string Command::SuggestionsText(std::string_view typed) const {
  if (DisableSuggestions) return "";
  std::vector<std::string> s = SuggestionsFor(typed);
  if (s.empty()) return "";
  std::string out = "\n\nDid you mean this?\n";
  for (const std::string& name : s) out += "\t" + name + "\n";
  return out;
}

Command* Command::findNext(std::string_view next) {
  for (const auto& cmd : commands_) {
    if (cmd->Name() == next || std::find(cmd->Aliases.begin(), cmd->Aliases.end(), next) != cmd->Aliases.end()) {
      cmd->calledAs_ = std::string(next);
      return cmd.get();
    }
  }
  return nullptr;
}

Executed Command::Find(const std::vector<std::string>& args, std::vector<std::string>* rest) {
  Command* c = this;
  std::vector<std::string> inner = args;
  for (;;) {
    std::vector<std::string> words = stripFlags(inner, *c);
    if (words.empty()) break;
    Command* next = c->findNext(words[0]);
    if (next == nullptr) break;
    inner = argsMinusFirst(inner, words[0]);
    c = next;
  }
  if (rest != nullptr) *rest = inner;
  Error err;
  if (!c->Args) err = legacyArgs(*c, stripFlags(inner, *c));
  return {c, err};
}

Error Command::ValidateArgs(const std::vector<std::string>& args) const {
  if (!Args) return nullptr;
  return Args(*this, args);
}

Error Command::ValidateRequiredFlags() {
  if (DisableFlagParsing) return nullptr;
  std::vector<std::string> missing;
  for (cli::Flag* f : Flags().All()) {
    auto it = f->Annotations.find(std::string(kRequiredAnnotation));
    if (it == f->Annotations.end() || it->second.empty()) continue;
    if (it->second[0] == "true" && !f->Changed) missing.push_back(f->Name);
  }
  if (missing.empty()) return nullptr;
  return Errorf("required flag(s) \"%s\" not set", strings::Join(std::span<const std::string>(missing), "\", \""));
}

Error Command::ValidateFlagGroups() {
  if (DisableFlagParsing) return nullptr;
  FlagSet& flags = Flags();
  using status = std::map<std::string, std::map<std::string, bool>>;
  status together, exclusive;
  auto process = [&](cli::Flag* f, std::string_view key, status& groups) {
    auto it = f->Annotations.find(std::string(key));
    if (it == f->Annotations.end()) return;
    for (const std::string& group : it->second) {
      if (groups.find(group) == groups.end()) {
        std::vector<std::string> names = Split(group, " ");
        bool all = std::all_of(names.begin(), names.end(), [&](const std::string& n) { return flags.Lookup(n) != nullptr; });
        if (!all) continue;
        for (const std::string& n : names) groups[group][n] = false;
      }
      groups[group][f->Name] = f->Changed;
    }
  };
  for (cli::Flag* f : flags.All()) {
    process(f, kRequiredTogetherAnnotation, together);
    process(f, kMutuallyExclusiveAnnotation, exclusive);
  }
  for (const auto& [group, members] : together) {
    std::vector<std::string> unset;
    for (const auto& [name, set] : members) {
      if (!set) unset.push_back(name);
    }
    if (unset.empty() || unset.size() == members.size()) continue;
    return Errorf("if any flags in the group [%v] are set they must all be set; missing %v", group, unset);
  }
  for (const auto& [group, members] : exclusive) {
    std::vector<std::string> set;
    for (const auto& [name, isSet] : members) {
      if (isSet) set.push_back(name);
    }
    if (set.size() <= 1) continue;
    return Errorf("if any flags in the group [%v] are set none of the others can be; %v were all set", group, set);
  }
  return nullptr;
}

void Command::initDefaultHelpFlag() {
  mergePersistentFlags();
  if (flags_.Lookup("help") != nullptr) return;
  std::string name = Name();
  flags_.Bool("help", "h", false, "help for " + (name.empty() ? std::string("this command") : name));
  (void)flags_.SetAnnotation("help", std::string(kSetByLayerAnnotation), {"true"});
}

void Command::initDefaultHelpCmd() {
  if (!HasSubCommands()) return;
  if (helpCommand_ == nullptr) {
    auto help = std::make_unique<Command>();
    help->Use = "help [command]";
    help->Short = "Help about any command";
    help->Long = "Help provides help for any command in the application.\nSimply type " + Name() +
                 " help [path to command] for full details.";
    help->ValidArgsFunction = [](Command& c, const std::vector<std::string>& args, std::string_view toComplete) {
      Completions out{{}, kShellCompDirectiveNoFileComp};
      Executed found = c.Root().Find(args, nullptr);
      if (found.Err) return out;
      Command* cmd = found.Cmd != nullptr ? found.Cmd : &c.Root();
      for (const auto& sub : cmd->Commands()) {
        if ((sub->IsAvailableCommand() || sub.get() == cmd->helpCommand_) && HasPrefix(sub->Name(), toComplete)) {
          out.Items.push_back(sub->Name() + "\t" + sub->Short);
        }
      }
      return out;
    };
    help->Run = [](Command& c, const std::vector<std::string>& args) -> Error {
      Executed found = c.Root().Find(args, nullptr);
      if (found.Cmd == nullptr || found.Err) {
        c.print(Sprintf("Unknown help topic %#q\n", args));
        c.Root().Usage();
        return nullptr;
      }
      found.Cmd->initDefaultHelpFlag();
      found.Cmd->Help();
      return nullptr;
    };
    helpCommand_ = AddCommand(std::move(help));
    return;
  }
  helpCommand_ = AddCommand(RemoveCommand(helpCommand_));
}

std::string Command::usageText() {
  mergePersistentFlags();
  std::string s = "Usage:";
  bool subs = HasAvailableSubCommands();
  if (Runnable()) s += "\n  " + UseLine();
  if (subs) s += "\n  " + CommandPath() + " [command]";
  if (!Aliases.empty()) s += "\n\nAliases:\n  " + NameAndAliases();
  if (!Example.empty()) s += "\n\nExamples:\n" + Example;
  if (subs) {
    s += "\n\nAvailable Commands:";
    for (const auto& c : Commands()) {
      if (c->IsAvailableCommand() || c->Name() == "help") s += "\n  " + rpad(c->Name(), c->namePadding()) + " " + c->Short;
    }
  }
  FlagSet local = LocalFlags();
  if (local.HasAvailableFlags()) s += "\n\nFlags:\n" + trimRightSpace(local.FlagUsages());
  FlagSet inherited = InheritedFlags();
  if (inherited.HasAvailableFlags()) s += "\n\nGlobal Flags:\n" + trimRightSpace(inherited.FlagUsages());
  bool topics = std::any_of(commands_.begin(), commands_.end(), [](const auto& c) { return c->IsAdditionalHelpTopicCommand(); });
  if (topics) {
    s += "\n\nAdditional help topics:";
    for (const auto& c : Commands()) {
      if (c->IsAdditionalHelpTopicCommand()) s += "\n  " + rpad(c->CommandPath(), c->commandPathPadding()) + " " + c->Short;
    }
  }
  if (subs) s += "\n\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.";
  s += "\n";
  return s;
}

std::string Command::UsageString() { return usageText(); }

std::string Command::HelpString() {
  mergePersistentFlags();
  std::string out;
  const std::string& text = Long.empty() ? Short : Long;
  if (!text.empty()) out += trimRightSpace(text) + "\n\n";
  if (Runnable() || HasSubCommands()) out += usageText();
  return out;
}

void Command::Help() { (void)OutOrStdout().Write(HelpString()); }
void Command::Usage() { (void)OutOrStderr().Write(usageText()); }

Error Command::execute(const std::vector<std::string>& a) {
  if (!Deprecated.empty()) print(Sprintf("Command %q is deprecated, %s\n", Name(), Deprecated));
  initDefaultHelpFlag();
  if (!DisableFlagParsing) {
    mergePersistentFlags();
    Error err = flags_.Parse(a);
    std::string notices = flags_.TakeNotices();
    if (err) return err;
    if (!notices.empty()) print(notices);
  }
  if (flags_.Changed("help")) {
    auto help = flags_.GetBool("help");
    if (help && *help) return ErrHelp();
  }
  if (!Runnable()) return ErrHelp();
  std::vector<std::string> args = DisableFlagParsing ? a : flags_.Args();
  if (Error err = ValidateArgs(args)) return err;
  for (Command* p = this; p != nullptr; p = p->parent_) {
    if (p->PersistentPreRun) {
      if (Error err = p->PersistentPreRun(*this, args)) return err;
      break;
    }
  }
  if (PreRun) {
    if (Error err = PreRun(*this, args)) return err;
  }
  if (Error err = ValidateRequiredFlags()) return err;
  if (Error err = ValidateFlagGroups()) return err;
  if (Error err = Run(*this, args)) return err;
  if (PostRun) {
    if (Error err = PostRun(*this, args)) return err;
  }
  for (Command* p = this; p != nullptr; p = p->parent_) {
    if (p->PersistentPostRun) {
      if (Error err = p->PersistentPostRun(*this, args)) return err;
      break;
    }
  }
  return nullptr;
}

Executed Command::ExecuteC() {
  if (parent_ != nullptr) return Root().ExecuteC();
  initDefaultHelpCmd();
  initDefaultCompletionCmd();
  std::vector<std::string> args = args_.value_or(std::vector<std::string>{});
  initCompleteCmd(args);

  std::vector<std::string> flags;
  Executed found = Find(args, &flags);
  if (found.Err) {
    Command* c = found.Cmd != nullptr ? found.Cmd : this;
    if (!c->SilenceErrors) {
      c->printErr("Error: " + found.Err.Text() + "\n");
      c->printErr(Sprintf("Run '%v --help' for usage.\n", c->CommandPath()));
    }
    return {c, found.Err};
  }
  Command* cmd = found.Cmd;
  if (cmd->calledAs_.empty()) cmd->calledAs_ = cmd->Name();
  if (!cmd->ctx_) cmd->ctx_ = Context();

  Error err = cmd->execute(flags);
  if (err) {
    if (Is(err, ErrHelp())) {
      cmd->Help();
      return {cmd, nullptr};
    }
    if (!cmd->SilenceErrors && !SilenceErrors) printErr("Error: " + err.Text() + "\n");
    if (!cmd->SilenceUsage && !SilenceUsage) print(cmd->UsageString() + "\n");
  }
  return {cmd, err};
}

// Argument rules.

ArgsRule NoArgs() {
  return [](const Command& cmd, const std::vector<std::string>& args) -> Error {
    if (!args.empty()) return Errorf("unknown command %q for %q", args[0], cmd.CommandPath());
    return nullptr;
  };
}

ArgsRule ArbitraryArgs() {
  return [](const Command&, const std::vector<std::string>&) -> Error { return nullptr; };
}

ArgsRule ExactArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> Error {
    if (static_cast<int>(args.size()) != n) return Errorf("accepts %d arg(s), received %d", n, args.size());
    return nullptr;
  };
}

ArgsRule MaximumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> Error {
    if (static_cast<int>(args.size()) > n) return Errorf("accepts at most %d arg(s), received %d", n, args.size());
    return nullptr;
  };
}

ArgsRule MinimumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> Error {
    if (static_cast<int>(args.size()) < n) {
      return Errorf("requires at least %d arg(s), only received %d", n, args.size());
    }
    return nullptr;
  };
}

ArgsRule RangeArgs(int min, int max) {
  return [min, max](const Command&, const std::vector<std::string>& args) -> Error {
    int got = static_cast<int>(args.size());
    if (got < min || got > max) return Errorf("accepts between %d and %d arg(s), received %d", min, max, got);
    return nullptr;
  };
}

ArgsRule OnlyValidArgs() {
  return [](const Command& cmd, const std::vector<std::string>& args) -> Error {
    if (cmd.ValidArgs.empty()) return nullptr;
    std::set<std::string> valid;
    for (const std::string& v : cmd.ValidArgs) valid.insert(v.substr(0, v.find('\t')));
    for (const std::string& a : args) {
      if (valid.count(a) == 0) {
        return Errorf("invalid argument %q for %q%s", a, cmd.CommandPath(), cmd.SuggestionsText(args[0]));
      }
    }
    return nullptr;
  };
}

ArgsRule MatchAll(std::vector<ArgsRule> rules) {
  return [rules = std::move(rules)](const Command& cmd, const std::vector<std::string>& args) -> Error {
    for (const ArgsRule& r : rules) {
      if (Error err = r(cmd, args)) return err;
    }
    return nullptr;
  };
}

}  // namespace vorlane::cli
