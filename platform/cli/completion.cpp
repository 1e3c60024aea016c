// Shell completion: the `completion` command that prints a script per shell, and the hidden
// `__complete` request those scripts send back to the program. The scripts are our own; the
// request protocol (words after `__complete`, the last one being completed; one candidate per
// line, "value\tdescription"; then ":<directive bits>") is the reference library's, so shells
// set up for other tools built on it behave the same way.

#include <algorithm>
#include <functional>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/cli/command.h"
#include "platform/cli/terminal.h"

namespace vorlane::cli {

using namespace vorlane::strings;
using namespace vorlane::strconv;

namespace {

constexpr std::string_view kCompleteCmd = "__complete";
constexpr std::string_view kCompleteNoDescCmd = "__completeNoDesc";

std::string directiveText(int d) {
  std::vector<std::string> names;
  if (d & kShellCompDirectiveError) names.push_back("ShellCompDirectiveError");
  if (d & kShellCompDirectiveNoSpace) names.push_back("ShellCompDirectiveNoSpace");
  if (d & kShellCompDirectiveNoFileComp) names.push_back("ShellCompDirectiveNoFileComp");
  if (d & kShellCompDirectiveFilterFileExt) names.push_back("ShellCompDirectiveFilterFileExt");
  if (d & kShellCompDirectiveFilterDirs) names.push_back("ShellCompDirectiveFilterDirs");
  if (names.empty()) names.push_back("ShellCompDirectiveDefault");
  if (d >= 32) return Sprintf("ERROR: unexpected ShellCompDirective value: %d", d);
  return strings::Join(std::span<const std::string>(names), ", ");
}

bool isFlagArg(std::string_view a) {
  return (a.size() >= 3 && a[1] == '-') || (a.size() >= 2 && a[0] == '-' && a[1] != '-');
}

Flag* findFlag(Command& cmd, std::string_view name) {
  std::string full(name);
  if (name.size() == 1) {
    if (Flag* f = cmd.Flags().ShorthandLookup(name)) {
      full = f->Name;
    } else if (Flag* g = cmd.InheritedFlags().ShorthandLookup(name)) {
      full = g->Name;
    } else {
      return nullptr;
    }
  }
  return cmd.LookupFlag(full);
}

std::vector<std::string> flagNameCompletions(const Flag& f, std::string_view toComplete) {
  std::vector<std::string> out;
  if (f.Hidden || !f.Deprecated.empty()) return out;
  std::string name = "--" + f.Name;
  if (HasPrefix(name, toComplete)) out.push_back(name + "\t" + f.Usage);
  name = "-" + f.Shorthand;
  if (!f.Shorthand.empty() && HasPrefix(name, toComplete)) out.push_back(name + "\t" + f.Usage);
  return out;
}

std::vector<std::string> requiredFlagCompletions(Command& cmd, std::string_view toComplete) {
  std::vector<std::string> out;
  auto visit = [&](const FlagSet& fs) {
    for (Flag* f : fs.All()) {
      if (f->Annotations.count(std::string(kRequiredAnnotation)) > 0 && !f->Changed) {
        auto names = flagNameCompletions(*f, toComplete);
        out.insert(out.end(), names.begin(), names.end());
      }
    }
  };
  visit(cmd.InheritedFlags());
  visit(cmd.LocalFlags());
  return out;
}

struct flagTarget {
  Flag* flag = nullptr;
  std::vector<std::string> args;
  std::string toComplete;
  Error err;
  bool unknownFlag = false;
};

// Whether the word being completed is a flag's value, and which flag.
flagTarget flagBeingCompleted(Command& cmd, const std::vector<std::string>& args, std::string lastArg) {
  flagTarget t{nullptr, args, lastArg, nullptr, false};
  if (cmd.DisableFlagParsing) return t;
  std::string flagName;
  bool withEqual = false;
  if (!lastArg.empty() && lastArg[0] == '-') {
    size_t eq = lastArg.find('=');
    if (eq == std::string::npos) return t;
    flagName = HasPrefix(std::string_view(lastArg).substr(0, eq), "--") ? lastArg.substr(2, eq - 2) : lastArg.substr(eq - 1, 1);
    t.toComplete = lastArg.substr(eq + 1);
    withEqual = true;
  }
  if (flagName.empty() && !args.empty()) {
    const std::string& prev = args.back();
    if (isFlagArg(prev) && prev.find('=') == std::string::npos) {
      flagName = HasPrefix(prev, "--") ? prev.substr(2) : prev.substr(prev.size() - 1);
      t.args.pop_back();
    }
  }
  if (flagName.empty()) return t;
  Flag* f = findFlag(cmd, flagName);
  if (f == nullptr) {
    t.args = args;
    t.toComplete = lastArg;
    t.err = New("Subcommand '" + cmd.Name() + "' does not support flag '" + flagName + "'");
    t.unknownFlag = true;
    return t;
  }
  if (!withEqual && !f->NoOptDefVal.empty()) {
    t.args = args;
    f = nullptr;
  }
  t.flag = f;
  return t;
}

// A flag group in force shapes the candidates: a member of a required group given makes the
// others required; a member of an exclusive group given hides the others.
void enforceFlagGroups(Command& cmd) {
  if (cmd.DisableFlagParsing) return;
  FlagSet& flags = cmd.Flags();
  for (Flag* f : flags.All()) {
    if (!f->Changed) continue;
    auto walk = [&](std::string_view key, const std::function<void(Flag*)>& apply) {
      auto it = f->Annotations.find(std::string(key));
      if (it == f->Annotations.end()) return;
      for (const std::string& group : it->second) {
        std::vector<std::string> names = Split(group, " ");
        bool all = std::all_of(names.begin(), names.end(), [&](const std::string& n) { return flags.Lookup(n) != nullptr; });
        if (!all) continue;
        for (const std::string& n : names) apply(flags.Lookup(n));
      }
    };
    walk(kRequiredTogetherAnnotation, [](Flag* g) { g->Annotations[std::string(kRequiredAnnotation)] = {"true"}; });
    walk(kMutuallyExclusiveAnnotation, [f](Flag* g) {
      if (g != f) g->Hidden = true;
    });
  }
}

}  // namespace

struct CommandInternals {
  static Completions complete(Command& completeCmd, const std::vector<std::string>& args, Command** finalOut, Error* errOut);
};

Completions CommandInternals::complete(Command& completeCmd, const std::vector<std::string>& args, Command** finalOut,
                                       Error* errOut) {
  std::string toComplete = args.back();
  std::vector<std::string> trimmed(args.begin(), args.end() - 1);
  Command& root = completeCmd.Root();
  if (root.Commands().size() == 1) root.retired_.push_back(root.RemoveCommand(&completeCmd));
  std::vector<std::string> finalArgs;
  Executed found = root.Find(trimmed, &finalArgs);
  *finalOut = &completeCmd;
  if (found.Err) {
    *errOut = Errorf("Unable to find a command for arguments: %v", trimmed);
    return {};
  }
  Command& cmd = *found.Cmd;
  *finalOut = &cmd;
  cmd.ctx_ = completeCmd.Context();
  cmd.initDefaultHelpFlag();

  flagTarget target = flagBeingCompleted(cmd, finalArgs, toComplete);
  finalArgs = target.args;
  toComplete = target.toComplete;

  bool flagCompletion = true;
  std::vector<std::string> withDash = finalArgs;
  withDash.push_back("--");
  (void)cmd.Flags().Parse(withDash);
  size_t newArgCount = cmd.Flags().Args().size();
  if (Error err = cmd.Flags().Parse(finalArgs)) {
    *errOut = Errorf("Error while parsing flags from args %v: %s", finalArgs, err.Text());
    return {};
  }
  size_t realArgCount = cmd.Flags().Args().size();
  if (newArgCount > realArgCount) flagCompletion = false;
  if (target.err && !(target.unknownFlag && !flagCompletion)) {
    *errOut = target.err;
    return {};
  }
  if (Flag* help = cmd.Flags().Lookup("help"); help != nullptr && help->Changed &&
                                               help->Annotations.count(std::string(kSetByLayerAnnotation)) > 0) {
    return {{}, kShellCompDirectiveNoFileComp};
  }
  if (!cmd.DisableFlagParsing) finalArgs = cmd.Flags().Args();

  enforceFlagGroups(cmd);
  Completions out;
  if (target.flag == nullptr && !toComplete.empty() && toComplete[0] == '-' && toComplete.find('=') == std::string::npos &&
      flagCompletion) {
    out.Items = requiredFlagCompletions(cmd, toComplete);
    if (out.Items.empty()) {
      auto visit = [&](const FlagSet& fs) {
        for (Flag* f : fs.All()) {
          std::string type = f->Type();
          if (!f->Changed || Contains(type, "Slice") || Contains(type, "Array")) {
            auto names = flagNameCompletions(*f, toComplete);
            out.Items.insert(out.Items.end(), names.begin(), names.end());
          }
        }
      };
      visit(cmd.InheritedFlags());
      visit(cmd.LocalFlags());
    }
    out.Directive = kShellCompDirectiveNoFileComp;
    if (out.Items.size() == 1 && HasSuffix(out.Items[0], "=")) out.Directive = kShellCompDirectiveNoSpace;
    if (!cmd.DisableFlagParsing) return out;
  } else if (target.flag == nullptr) {
    bool localFlagGiven = false;
    FlagSet localOnly = cmd.LocalNonPersistentFlags();
    for (Flag* f : cmd.LocalFlags().All()) {
      if (localOnly.Lookup(f->Name) != nullptr && f->Changed) localFlagGiven = true;
    }
    if (finalArgs.empty() && !localFlagGiven) {
      for (const auto& sub : cmd.Commands()) {
        if (sub->IsAvailableCommand() || sub.get() == cmd.helpCommand_) {
          if (HasPrefix(sub->Name(), toComplete)) out.Items.push_back(sub->Name() + "\t" + sub->Short);
          out.Directive = kShellCompDirectiveNoFileComp;
        }
      }
    }
    auto required = requiredFlagCompletions(cmd, toComplete);
    out.Items.insert(out.Items.end(), required.begin(), required.end());
    if (!cmd.ValidArgs.empty()) {
      if (finalArgs.empty()) {
        for (const std::string& v : cmd.ValidArgs) {
          if (HasPrefix(v, toComplete)) out.Items.push_back(v);
        }
        out.Directive = kShellCompDirectiveNoFileComp;
      }
      return out;
    }
  }

  CompleteFunc fn;
  if (target.flag != nullptr && flagCompletion) {
    for (Command* c = &cmd; c != nullptr && !fn; c = c->parent_) {
      for (const auto& [f, registered] : c->flagCompletions_) {
        if (f.get() == target.flag) fn = registered;
      }
    }
  } else {
    fn = cmd.ValidArgsFunction;
  }
  if (fn) {
    Completions more = fn(cmd, finalArgs, toComplete);
    out.Items.insert(out.Items.end(), more.Items.begin(), more.Items.end());
    out.Directive = more.Directive;
  }
  return out;
}

void Command::initCompleteCmd(const std::vector<std::string>& args) {
  auto complete = std::make_unique<Command>();
  complete->Use = std::string(kCompleteCmd) + " [command-line]";
  complete->Aliases = {std::string(kCompleteNoDescCmd)};
  complete->DisableFlagsInUseLine = true;
  complete->Hidden = true;
  complete->DisableFlagParsing = true;
  complete->Args = MinimumNArgs(1);
  complete->Short = "Request shell completion choices for the specified command-line";
  complete->Long = std::string(kCompleteCmd) +
                   " is a special command that is used by the shell completion logic\n"
                   "to request completion choices for the specified command-line.";
  complete->Run = [](Command& c, const std::vector<std::string>& words) -> Error {
    Command* finalCmd = nullptr;
    Error err;
    Completions got = CommandInternals::complete(c, words, &finalCmd, &err);
    if (err) (void)c.Root().writerFor(false).Write("[Debug] [Error] " + err.Text() + "\n");
    bool noDesc = c.CalledAs() == kCompleteNoDescCmd;
    std::string out;
    for (std::string item : got.Items) {
      if (noDesc) item = item.substr(0, item.find('\t'));
      item = item.substr(0, item.find('\n'));
      out += std::string(TrimSpace(item)) + "\n";
    }
    out += Sprintf(":%d\n", got.Directive);
    (void)finalCmd->OutOrStdout().Write(out);
    (void)finalCmd->ErrOrStderr().Write("Completion ended with directive: " + directiveText(got.Directive) + "\n");
    return nullptr;
  };
  Command* added = AddCommand(std::move(complete));
  Executed found = Find(args, nullptr);
  if (found.Err || found.Cmd->Name() != kCompleteCmd) (void)RemoveCommand(added);
}

namespace {

std::string bashScript(const std::string& name, bool descriptions) {
  std::string fn = "__" + ReplaceAll(ReplaceAll(name, "-", "_"), ":", "_") + "_complete";
  std::string request = descriptions ? std::string(kCompleteCmd) : std::string(kCompleteNoDescCmd);
  return "# bash completion for " + name + "\n"
         "# Candidates come from the program itself: it is asked with the words typed so far.\n"
         "\n" + fn + "() {\n"
         "    local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
         "    local out directive line\n"
         "    out=$(\"${COMP_WORDS[0]}\" " + request + " \"${COMP_WORDS[@]:1:$((COMP_CWORD-1))}\" \"$cur\" 2>/dev/null) || return\n"
         "    directive=${out##*:}\n"
         "    out=${out%:*}\n"
         "    [[ $directive =~ ^[0-9]+$ ]] || directive=0\n"
         "    (( directive & 1 )) && return\n"
         "    (( directive & 2 )) && compopt -o nospace 2>/dev/null\n"
         "    COMPREPLY=()\n"
         "    if (( directive & 8 )); then\n"
         "        local ext pattern=\"\"\n"
         "        while IFS= read -r ext; do [[ -n $ext ]] && pattern+=\"${pattern:+|}$ext\"; done <<< \"$out\"\n"
         "        compopt -o filenames 2>/dev/null\n"
         "        COMPREPLY=( $(compgen -f -X \"!*.@($pattern)\" -- \"$cur\") $(compgen -d -- \"$cur\") )\n"
         "        return\n"
         "    fi\n"
         "    if (( directive & 16 )); then\n"
         "        compopt -o filenames 2>/dev/null\n"
         "        COMPREPLY=( $(compgen -d -- \"$cur\") )\n"
         "        return\n"
         "    fi\n"
         "    while IFS= read -r line; do\n"
         "        line=${line%%$'\\t'*}\n"
         "        [[ -n $line && $line == \"$cur\"* ]] && COMPREPLY+=( \"$line\" )\n"
         "    done <<< \"$out\"\n"
         "    if (( ${#COMPREPLY[@]} == 0 )) && ! (( directive & 4 )); then\n"
         "        compopt -o default 2>/dev/null\n"
         "    fi\n"
         "}\n"
         "\ncomplete -F " + fn + " " + name + "\n";
}

std::string zshScript(const std::string& name, bool descriptions) {
  std::string request = descriptions ? std::string(kCompleteCmd) : std::string(kCompleteNoDescCmd);
  return "#compdef " + name + "\n"
         "# zsh completion for " + name + "; candidates come from the program itself.\n"
         "\n_" + name + "() {\n"
         "    local -a words_before candidates\n"
         "    local out directive line\n"
         "    words_before=(\"${(@)words[2,CURRENT-1]}\")\n"
         "    out=$(\"${words[1]}\" " + request + " \"${words_before[@]}\" \"${words[CURRENT]}\" 2>/dev/null) || return 1\n"
         "    directive=${out##*:}\n"
         "    out=${out%:*}\n"
         "    [[ $directive == <-> ]] || directive=0\n"
         "    (( directive & 1 )) && return 1\n"
         "    if (( directive & 8 )); then\n"
         "        local -a globs\n"
         "        for line in ${(f)out}; do globs+=(\"*.$line\"); done\n"
         "        _files -g \"${(j: :)globs}\"\n"
         "        return\n"
         "    fi\n"
         "    if (( directive & 16 )); then _files -/; return; fi\n"
         "    for line in ${(f)out}; do\n"
         "        local value=${line%%$'\\t'*} desc=${line#*$'\\t'}\n"
         "        value=${value//:/\\\\:}\n"
         "        if [[ $line == *$'\\t'* ]]; then candidates+=(\"$value:$desc\"); else candidates+=(\"$value\"); fi\n"
         "    done\n"
         "    if (( ${#candidates} > 0 )); then\n"
         "        if (( directive & 2 )); then _describe 'completions' candidates -S ''; else _describe 'completions' candidates; fi\n"
         "    elif ! (( directive & 4 )); then\n"
         "        _files\n"
         "    fi\n"
         "}\n"
         "\nif [ \"$funcstack[1]\" = \"_" + name + "\" ]; then _" + name + " \"$@\"; else compdef _" + name + " " + name + "; fi\n";
}

std::string fishScript(const std::string& name, bool descriptions) {
  std::string request = descriptions ? std::string(kCompleteCmd) : std::string(kCompleteNoDescCmd);
  std::string fn = "__" + name + "_candidates";
  return "# fish completion for " + name + "; candidates come from the program itself.\n"
         "\nfunction " + fn + "\n"
         "    set -l tokens (commandline -opc)\n"
         "    set -l current (commandline -ct)\n"
         "    set -l out ($tokens[1] " + request + " $tokens[2..-1] \"$current\" 2>/dev/null)\n"
         "    or return\n"
         "    set -l directive (string replace -r '^:' '' -- $out[-1])\n"
         "    set -e out[-1]\n"
         "    if test (math \"$directive % 2\") -eq 1\n"
         "        return\n"
         "    end\n"
         "    for line in $out\n"
         "        echo $line\n"
         "    end\n"
         "end\n"
         "\ncomplete -c " + name + " -e\n"
         "complete -c " + name + " -f -a '(" + fn + ")'\n";
}

std::string powershellScript(const std::string& name, bool descriptions) {
  std::string request = descriptions ? std::string(kCompleteCmd) : std::string(kCompleteNoDescCmd);
  return "# powershell completion for " + name + "; candidates come from the program itself.\n"
         "\nRegister-ArgumentCompleter -CommandName '" + name + "' -ScriptBlock {\n"
         "    param($WordToComplete, $CommandAst, $CursorPosition)\n"
         "    $words = @($CommandAst.CommandElements | ForEach-Object { $_.ToString() })\n"
         "    $program = $words[0]\n"
         "    $before = @()\n"
         "    if ($words.Count -gt 1) { $before = $words[1..($words.Count - 1)] }\n"
         "    if ($WordToComplete -ne '' -and $before.Count -gt 0) { $before = $before[0..($before.Count - 2)] }\n"
         "    $out = @(& $program " + request + " @before \"$WordToComplete\" 2>$null)\n"
         "    if ($out.Count -eq 0) { return }\n"
         "    $directive = [int]($out[-1].TrimStart(':'))\n"
         "    if ($directive -band 1) { return }\n"
         "    $out[0..($out.Count - 2)] | Where-Object { $_ -ne '' } | ForEach-Object {\n"
         "        $value, $desc = $_ -split \"`t\", 2\n"
         "        if (-not $desc) { $desc = $value }\n"
         "        if ($value -like \"$WordToComplete*\") {\n"
         "            [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $desc)\n"
         "        }\n"
         "    }\n"
         "}\n";
}

}  // namespace

void Command::initDefaultCompletionCmd() {
  if (CompletionOpts.DisableDefaultCmd || !HasSubCommands()) return;
  for (const auto& c : commands_) {
    if (c->Name() == "completion" ||
        std::find(c->Aliases.begin(), c->Aliases.end(), "completion") != c->Aliases.end()) {
      return;
    }
  }
  bool haveNoDescFlag = !CompletionOpts.DisableNoDescFlag && !CompletionOpts.DisableDescriptions;
  std::string root = Name();
  auto completion = std::make_unique<Command>();
  completion->Use = "completion";
  completion->Short = "Generate the autocompletion script for the specified shell";
  completion->Long = "Generate the autocompletion script for " + root +
                     " for the specified shell.\nSee each sub-command's help for details on how to use the generated script.\n";
  completion->Args = NoArgs();
  completion->ValidArgsFunction = [](Command&, const std::vector<std::string>&, std::string_view) {
    return Completions{{}, kShellCompDirectiveNoFileComp};
  };
  completion->Hidden = CompletionOpts.HiddenDefaultCmd;
  Command* parent = AddCommand(std::move(completion));

  bool defaultNoDesc = CompletionOpts.DisableDescriptions;
  struct shell {
    std::string name, use, long_;
    std::string (*script)(const std::string&, bool);
  };
  const shell shells[] = {
      {"bash", "bash",
       "Generate the autocompletion script for the bash shell.\n\n"
       "This script depends on the 'bash-completion' package.\n"
       "If it is not installed already, you can install it via your OS's package manager.\n\n"
       "To load completions in your current shell session:\n\n"
       "\tsource <(" + root + " completion bash)\n\n"
       "To load completions for every new session, execute once:\n\n"
       "#### Linux:\n\n"
       "\t" + root + " completion bash > /etc/bash_completion.d/" + root + "\n\n"
       "#### macOS:\n\n"
       "\t" + root + " completion bash > $(brew --prefix)/etc/bash_completion.d/" + root + "\n\n"
       "You will need to start a new shell for this setup to take effect.\n",
       &bashScript},
      {"zsh", "zsh",
       "Generate the autocompletion script for the zsh shell.\n\n"
       "If shell completion is not already enabled in your environment you will need\n"
       "to enable it.  You can execute the following once:\n\n"
       "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
       "To load completions in your current shell session:\n\n"
       "\tsource <(" + root + " completion zsh); compdef _" + root + " " + root + "\n\n"
       "To load completions for every new session, execute once:\n\n"
       "#### Linux:\n\n"
       "\t" + root + " completion zsh > \"${fpath[1]}/_" + root + "\"\n\n"
       "#### macOS:\n\n"
       "\t" + root + " completion zsh > $(brew --prefix)/share/zsh/site-functions/_" + root + "\n\n"
       "You will need to start a new shell for this setup to take effect.\n",
       &zshScript},
      {"fish", "fish",
       "Generate the autocompletion script for the fish shell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\t" + root + " completion fish | source\n\n"
       "To load completions for every new session, execute once:\n\n"
       "\t" + root + " completion fish > ~/.config/fish/completions/" + root + ".fish\n\n"
       "You will need to start a new shell for this setup to take effect.\n",
       &fishScript},
      {"powershell", "powershell",
       "Generate the autocompletion script for powershell.\n\n"
       "To load completions in your current shell session:\n\n"
       "\t" + root + " completion powershell | Out-String | Invoke-Expression\n\n"
       "To load completions for every new session, add the output of the above command\n"
       "to your powershell profile.\n",
       &powershellScript},
  };
  for (const shell& s : shells) {
    auto cmd = std::make_unique<Command>();
    cmd->Use = s.use;
    cmd->Short = "Generate the autocompletion script for " + s.name;
    cmd->Long = s.long_;
    cmd->Args = NoArgs();
    cmd->DisableFlagsInUseLine = s.name == "bash";
    cmd->ValidArgsFunction = [](Command&, const std::vector<std::string>&, std::string_view) {
      return Completions{{}, kShellCompDirectiveNoFileComp};
    };
    auto script = s.script;
    cmd->Run = [script, defaultNoDesc, haveNoDescFlag](Command& c, const std::vector<std::string>&) -> Error {
      bool noDesc = defaultNoDesc;
      if (haveNoDescFlag) {
        if (auto v = c.Flags().GetBool("no-descriptions")) noDesc = noDesc || *v;
      }
      return c.OutOrStdout().Write(script(c.Root().Name(), !noDesc));
    };
    if (haveNoDescFlag) cmd->Flags().Bool("no-descriptions", "", false, "disable completion descriptions");
    parent->AddCommand(std::move(cmd));
  }
}

}  // namespace vorlane::cli
