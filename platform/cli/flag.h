#pragma once

// Command-line flags in the POSIX/GNU style the program's users know from Go tools: long flags
// ("--name value", "--name=value"), one-letter shorthands that combine ("-abc", "-n5", "-n=5"),
// booleans that take no value unless written "--x=false", "--" ending the flags, and a
// per-flag record of whether the command line gave it at all.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/time.h"

namespace vorlane::cli {

enum class FlagKind { kString, kBool, kInt, kDuration, kStringSlice, kStringArray, kCount };

// One flag. Flag sets share flags by pointer, so a persistent flag parsed by a subcommand is the
// same object its parent declared.
struct Flag {
  std::string Name;
  std::string Shorthand;    // empty or one ASCII character
  std::string Usage;
  std::string NoOptDefVal;  // the value a bare "--name" stands for ("true" for booleans)
  std::string DefValue;     // the default as text, for help
  std::string Deprecated;   // when set, hidden from help and noted when given
  bool Changed = false;     // given on the command line
  bool Hidden = false;
  std::map<std::string, std::vector<std::string>> Annotations;

  FlagKind Kind = FlagKind::kString;
  std::string StringValue;
  bool BoolValue = false;
  int64_t IntValue = 0;  // int and count
  os::Duration DurationValue{0};
  std::vector<std::string> ListValue;  // string slice and string array
  bool listSet = false;                // the first Set replaces the default list, later ones append

  // Parses and stores text; the error is the value parser's own.
  Error Set(std::string_view text);
  // The current value as text ("[a,b]" for lists, "1m30s" for durations).
  std::string String() const;
  // The type name shown in help ("string", "int", "duration", "strings", "stringArray", ...).
  std::string Type() const;
  // Whether the default is the type's zero value (then help shows no "(default ...)").
  bool DefaultIsZero() const;
};

// "help requested": returned by parsing when -h/--help is given and not declared.
const Error& ErrHelp();

class FlagSet {
 public:
  explicit FlagSet(std::string name = "") : name_(std::move(name)) {}

  Flag& String(std::string name, std::string shorthand, std::string def, std::string usage);
  Flag& Bool(std::string name, std::string shorthand, bool def, std::string usage);
  Flag& Int(std::string name, std::string shorthand, int64_t def, std::string usage);
  Flag& DurationFlag(std::string name, std::string shorthand, os::Duration def, std::string usage);
  Flag& StringSlice(std::string name, std::string shorthand, std::vector<std::string> def, std::string usage);
  Flag& StringArray(std::string name, std::string shorthand, std::vector<std::string> def, std::string usage);
  Flag& Count(std::string name, std::string shorthand, std::string usage);

  // Adds a flag; a name or shorthand used twice is a programming fault.
  void AddFlag(std::shared_ptr<Flag> flag);
  // Adds every flag of other whose name is not here yet.
  void AddFlagSet(const FlagSet& other);

  Flag* Lookup(std::string_view name) const;
  Flag* ShorthandLookup(std::string_view shorthand) const;
  std::shared_ptr<Flag> Shared(std::string_view name) const;
  bool HasFlags() const { return !formal_.empty(); }
  bool HasAvailableFlags() const;
  // Whether the flag exists and the command line gave it.
  bool Changed(std::string_view name) const;

  // Sets a flag by name as the command line would.
  Error Set(std::string_view name, std::string_view value);

  // Parses flags out of args; what is left is Args().
  Error Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Args() const { return args_; }
  // How many positional arguments came before "--", or -1 when there was none.
  int ArgsLenAtDash() const { return argsLenAtDash_; }

  // Flags sorted by name (or in declaration order when SortFlags is false).
  std::vector<Flag*> All() const;
  // The help lines for the visible flags, aligned, one per line.
  std::string FlagUsages() const;

  // Typed reads; an unknown name or another type is an error.
  Result<std::string> GetString(std::string_view name) const;
  Result<bool> GetBool(std::string_view name) const;
  Result<int64_t> GetInt(std::string_view name) const;
  Result<os::Duration> GetDuration(std::string_view name) const;
  Result<std::vector<std::string>> GetStringSlice(std::string_view name) const;
  Result<std::vector<std::string>> GetStringArray(std::string_view name) const;
  Result<int64_t> GetCount(std::string_view name) const;

  Error SetAnnotation(std::string_view name, const std::string& key, std::vector<std::string> values);
  // Hides the flag from help and notes its use with the message.
  Error MarkDeprecated(std::string_view name, std::string message);
  // The notices parsing produced (deprecated flags given), taken once.
  std::string TakeNotices();

  bool SortFlags = true;

 private:
  Flag& define(std::shared_ptr<Flag> f);
  Result<const Flag*> typed(std::string_view name, FlagKind kind) const;
  Error parseLong(const std::string& s, std::vector<std::string>& rest);
  Error parseShort(const std::string& s, std::vector<std::string>& rest);

  std::string name_;
  std::map<std::string, std::shared_ptr<Flag>, std::less<>> formal_;
  std::vector<std::shared_ptr<Flag>> ordered_;
  std::map<char, Flag*> shorthands_;
  std::vector<std::string> args_;
  int argsLenAtDash_ = -1;
  std::string notices_;
};

// The name help shows for the flag's value and the usage with back-quoted names unquoted: given
// "a `file` to read" it gives ("file", "a file to read").
std::pair<std::string, std::string> UnquoteUsage(const Flag& flag);

}  // namespace vorlane::cli
