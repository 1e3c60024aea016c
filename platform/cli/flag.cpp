#include "platform/cli/flag.h"

#include <algorithm>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::cli {

using namespace vorlane::strings;
using namespace vorlane::strconv;

namespace {

const Error& errBareQuote() {
  static const Error e = New("bare \" in non-quoted-field");
  return e;
}
const Error& errQuote() {
  static const Error e = New("extraneous or missing \" in quoted-field");
  return e;
}

// "parse error on line 1, column 3: ...", the way Go's CSV reader words it.
class csvError final : public ErrorNode {
 public:
  csvError(int column, Error err) : column_(column), err_(std::move(err)) {}
  std::string Text() const override {
    return Sprintf("parse error on line 1, column %d: %v", column_, err_);
  }
  Unwrapped Unwrap() const override { return Unwrapped::One(err_); }

 private:
  int column_;
  Error err_;
};

// One comma-separated record with double-quoted fields ("" for a quote inside one); columns in
// errors count bytes from 1.
Result<std::vector<std::string>> readCSV(std::string_view line) {
  std::vector<std::string> out;
  if (line.empty()) return out;
  size_t pos = 0;
  for (;;) {
    if (pos >= line.size() || line[pos] != '"') {
      size_t comma = line.find(',', pos);
      std::string_view field = line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
      if (size_t q = field.find('"'); q != std::string_view::npos) {
        return std::unexpected(Error::Make<csvError>(static_cast<int>(pos + q + 1), errBareQuote()));
      }
      out.emplace_back(field);
      if (comma == std::string_view::npos) return out;
      pos = comma + 1;
      continue;
    }
    std::string field;
    size_t i = pos + 1;
    for (;;) {
      size_t q = line.find('"', i);
      if (q == std::string_view::npos) {
        return std::unexpected(Error::Make<csvError>(static_cast<int>(line.size() + 1), errQuote()));
      }
      field.append(line.substr(i, q - i));
      i = q + 1;
      if (i < line.size() && line[i] == '"') {
        field.push_back('"');
        ++i;
        continue;
      }
      if (i == line.size()) {
        out.push_back(std::move(field));
        return out;
      }
      if (line[i] == ',') {
        out.push_back(std::move(field));
        pos = i + 1;
        break;
      }
      return std::unexpected(Error::Make<csvError>(static_cast<int>(i), errQuote()));
    }
  }
}

bool csvNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return unicode::IsSpace(utf8::DecodeRune(field).rune);
}

std::string writeCSV(const std::vector<std::string>& values) {
  std::string out;
  for (size_t n = 0; n < values.size(); ++n) {
    if (n > 0) out.push_back(',');
    const std::string& v = values[n];
    if (!csvNeedsQuotes(v)) {
      out += v;
      continue;
    }
    out.push_back('"');
    for (char c : v) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

std::string kindTypeName(FlagKind k) {
  switch (k) {
    case FlagKind::kString: return "string";
    case FlagKind::kBool: return "bool";
    case FlagKind::kInt: return "int";
    case FlagKind::kDuration: return "duration";
    case FlagKind::kStringSlice: return "stringSlice";
    case FlagKind::kStringArray: return "stringArray";
    case FlagKind::kCount: return "count";
  }
  return "";
}

}  // namespace

const Error& ErrHelp() {
  static const Error e = New("pflag: help requested");
  return e;
}

Error Flag::Set(std::string_view text) {
  switch (Kind) {
    case FlagKind::kString:
      StringValue = std::string(text);
      return nullptr;
    case FlagKind::kBool: {
      auto v = ParseBool(text);
      if (!v) return v.error();
      BoolValue = *v;
      return nullptr;
    }
    case FlagKind::kInt: {
      auto v = ParseInt(text, 0, 64);
      if (!v) return v.error();
      IntValue = *v;
      return nullptr;
    }
    case FlagKind::kCount: {
      if (text == "+1") {
        ++IntValue;
        return nullptr;
      }
      auto v = ParseInt(text, 0, 0);
      if (!v) return v.error();
      IntValue = *v;
      return nullptr;
    }
    case FlagKind::kDuration: {
      auto v = os::ParseDuration(text);
      if (!v) return v.error();
      DurationValue = *v;
      return nullptr;
    }
    case FlagKind::kStringSlice: {
      auto v = readCSV(text);
      if (!v) return v.error();
      if (!listSet) ListValue.clear();
      ListValue.insert(ListValue.end(), v->begin(), v->end());
      listSet = true;
      return nullptr;
    }
    case FlagKind::kStringArray:
      if (!listSet) ListValue.clear();
      ListValue.emplace_back(text);
      listSet = true;
      return nullptr;
  }
  return nullptr;
}

std::string Flag::String() const {
  switch (Kind) {
    case FlagKind::kString: return StringValue;
    case FlagKind::kBool: return FormatBool(BoolValue);
    case FlagKind::kInt:
    case FlagKind::kCount: return Itoa(IntValue);
    case FlagKind::kDuration: return os::FormatDuration(DurationValue);
    case FlagKind::kStringSlice:
    case FlagKind::kStringArray: return "[" + writeCSV(ListValue) + "]";
  }
  return "";
}

std::string Flag::Type() const { return kindTypeName(Kind); }

bool Flag::DefaultIsZero() const {
  switch (Kind) {
    case FlagKind::kBool: return DefValue == "false";
    case FlagKind::kDuration: return DefValue == "0" || DefValue == "0s";
    case FlagKind::kInt:
    case FlagKind::kCount: return DefValue == "0";
    case FlagKind::kString: return DefValue.empty();
    case FlagKind::kStringSlice:
    case FlagKind::kStringArray: return DefValue == "[]";
  }
  return false;
}

std::pair<std::string, std::string> UnquoteUsage(const Flag& flag) {
  const std::string& usage = flag.Usage;
  if (size_t i = usage.find('`'); i != std::string::npos) {
    if (size_t j = usage.find('`', i + 1); j != std::string::npos) {
      std::string name = usage.substr(i + 1, j - i - 1);
      return {name, usage.substr(0, i) + name + usage.substr(j + 1)};
    }
  }
  std::string name = flag.Type();
  if (name == "bool") name.clear();
  else if (name == "stringSlice") name = "strings";
  return {name, usage};
}

Flag& FlagSet::define(std::shared_ptr<Flag> f) {
  f->DefValue = f->String();
  Flag& ref = *f;
  AddFlag(std::move(f));
  return ref;
}

Flag& FlagSet::String(std::string name, std::string shorthand, std::string def, std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name), f->Shorthand = std::move(shorthand), f->Usage = std::move(usage);
  f->Kind = FlagKind::kString;
  f->StringValue = std::move(def);
  return define(std::move(f));
}

Flag& FlagSet::Bool(std::string name, std::string shorthand, bool def, std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name), f->Shorthand = std::move(shorthand), f->Usage = std::move(usage);
  f->Kind = FlagKind::kBool;
  f->BoolValue = def;
  f->NoOptDefVal = "true";
  return define(std::move(f));
}

Flag& FlagSet::Int(std::string name, std::string shorthand, int64_t def, std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name), f->Shorthand = std::move(shorthand), f->Usage = std::move(usage);
  f->Kind = FlagKind::kInt;
  f->IntValue = def;
  return define(std::move(f));
}

Flag& FlagSet::DurationFlag(std::string name, std::string shorthand, os::Duration def, std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name), f->Shorthand = std::move(shorthand), f->Usage = std::move(usage);
  f->Kind = FlagKind::kDuration;
  f->DurationValue = def;
  return define(std::move(f));
}

Flag& FlagSet::StringSlice(std::string name, std::string shorthand, std::vector<std::string> def,
                           std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name), f->Shorthand = std::move(shorthand), f->Usage = std::move(usage);
  f->Kind = FlagKind::kStringSlice;
  f->ListValue = std::move(def);
  return define(std::move(f));
}

Flag& FlagSet::StringArray(std::string name, std::string shorthand, std::vector<std::string> def,
                           std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name), f->Shorthand = std::move(shorthand), f->Usage = std::move(usage);
  f->Kind = FlagKind::kStringArray;
  f->ListValue = std::move(def);
  return define(std::move(f));
}

Flag& FlagSet::Count(std::string name, std::string shorthand, std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name), f->Shorthand = std::move(shorthand), f->Usage = std::move(usage);
  f->Kind = FlagKind::kCount;
  f->NoOptDefVal = "+1";
  return define(std::move(f));
}

void FlagSet::AddFlag(std::shared_ptr<Flag> flag) {
  if (formal_.count(flag->Name) > 0) Fatal(Sprintf("%s flag redefined: %s", name_, flag->Name));
  if (flag->Shorthand.size() > 1) Fatal(Sprintf("%q shorthand is more than one ASCII character", flag->Shorthand));
  if (!flag->Shorthand.empty()) {
    char c = flag->Shorthand[0];
    if (auto it = shorthands_.find(c); it != shorthands_.end()) {
      Fatal(Sprintf("unable to redefine %s shorthand in %q flagset: it's already used for %q flag",
                    QuoteRune(static_cast<unsigned char>(c)), name_, it->second->Name));
    }
    shorthands_[c] = flag.get();
  }
  ordered_.push_back(flag);
  formal_.emplace(flag->Name, std::move(flag));
}

void FlagSet::AddFlagSet(const FlagSet& other) {
  for (Flag* f : other.All()) {
    if (Lookup(f->Name) == nullptr) AddFlag(other.Shared(f->Name));
  }
}

Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : it->second.get();
}

Flag* FlagSet::ShorthandLookup(std::string_view shorthand) const {
  if (shorthand.empty()) return nullptr;
  if (shorthand.size() > 1) Fatal(Sprintf("can not look up shorthand which is more than one ASCII character: %q", shorthand));
  auto it = shorthands_.find(shorthand[0]);
  return it == shorthands_.end() ? nullptr : it->second;
}

std::shared_ptr<Flag> FlagSet::Shared(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : it->second;
}

bool FlagSet::HasAvailableFlags() const {
  return std::any_of(formal_.begin(), formal_.end(), [](const auto& kv) { return !kv.second->Hidden; });
}

bool FlagSet::Changed(std::string_view name) const {
  Flag* f = Lookup(name);
  return f != nullptr && f->Changed;
}

Error FlagSet::Set(std::string_view name, std::string_view value) {
  Flag* flag = Lookup(name);
  if (flag == nullptr) return Errorf("no such flag -%v", name);
  if (Error err = flag->Set(value)) {
    std::string flagName = flag->Shorthand.empty() ? "--" + flag->Name : "-" + flag->Shorthand + ", --" + flag->Name;
    return Errorf("invalid argument %q for %q flag: %v", value, flagName, err);
  }
  flag->Changed = true;
  if (!flag->Deprecated.empty()) notices_ += Sprintf("Flag --%s has been deprecated, %s\n", flag->Name, flag->Deprecated);
  return nullptr;
}

Error FlagSet::SetAnnotation(std::string_view name, const std::string& key, std::vector<std::string> values) {
  Flag* flag = Lookup(name);
  if (flag == nullptr) return Errorf("no such flag -%v", name);
  flag->Annotations[key] = std::move(values);
  return nullptr;
}

Error FlagSet::MarkDeprecated(std::string_view name, std::string message) {
  Flag* flag = Lookup(name);
  if (flag == nullptr) return Errorf("flag %q does not exist", name);
  if (message.empty()) return Errorf("deprecated message for flag %q must be set", name);
  flag->Deprecated = std::move(message);
  flag->Hidden = true;
  return nullptr;
}

std::string FlagSet::TakeNotices() { return std::exchange(notices_, std::string()); }

Error FlagSet::parseLong(const std::string& s, std::vector<std::string>& rest) {
  std::string_view name = std::string_view(s).substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') return Errorf("bad flag syntax: %s", s);
  size_t eq = name.find('=');
  std::string_view key = name.substr(0, eq);
  Flag* flag = Lookup(key);
  if (flag == nullptr) {
    if (key == "help") return ErrHelp();
    return Errorf("unknown flag: --%s", key);
  }
  std::string value;
  if (eq != std::string_view::npos) {
    value = std::string(name.substr(eq + 1));
  } else if (!flag->NoOptDefVal.empty()) {
    value = flag->NoOptDefVal;
  } else if (!rest.empty()) {
    value = rest.front();
    rest.erase(rest.begin());
  } else {
    return Errorf("flag needs an argument: %s", s);
  }
  return Set(flag->Name, value);
}

Error FlagSet::parseShort(const std::string& s, std::vector<std::string>& rest) {
  std::string_view shorthands = std::string_view(s).substr(1);
  while (!shorthands.empty()) {
    if (HasPrefix(shorthands, "test.")) return nullptr;
    char c = shorthands[0];
    std::string_view whole = shorthands;
    auto it = shorthands_.find(c);
    if (it == shorthands_.end()) {
      if (c == 'h') return ErrHelp();
      return Errorf("unknown shorthand flag: %s in -%s", QuoteRune(static_cast<unsigned char>(c)), whole);
    }
    Flag* flag = it->second;
    std::string value;
    if (shorthands.size() > 2 && shorthands[1] == '=') {
      value = std::string(shorthands.substr(2));
      shorthands = {};
    } else if (!flag->NoOptDefVal.empty()) {
      value = flag->NoOptDefVal;
      shorthands.remove_prefix(1);
    } else if (shorthands.size() > 1) {
      value = std::string(shorthands.substr(1));
      shorthands = {};
    } else if (!rest.empty()) {
      value = rest.front();
      rest.erase(rest.begin());
      shorthands = {};
    } else {
      return Errorf("flag needs an argument: %s in -%s", QuoteRune(static_cast<unsigned char>(c)), whole);
    }
    if (Error err = Set(flag->Name, value)) return err;
  }
  return nullptr;
}

Error FlagSet::Parse(const std::vector<std::string>& arguments) {
  args_.clear();
  argsLenAtDash_ = -1;
  std::vector<std::string> rest = arguments;
  while (!rest.empty()) {
    std::string s = std::move(rest.front());
    rest.erase(rest.begin());
    if (s.size() < 2 || s[0] != '-') {
      args_.push_back(std::move(s));
      continue;
    }
    Error err;
    if (s[1] == '-') {
      if (s.size() == 2) {
        argsLenAtDash_ = static_cast<int>(args_.size());
        args_.insert(args_.end(), rest.begin(), rest.end());
        break;
      }
      err = parseLong(s, rest);
    } else {
      err = parseShort(s, rest);
    }
    if (err) return err;
  }
  return nullptr;
}

std::vector<Flag*> FlagSet::All() const {
  std::vector<Flag*> out;
  out.reserve(formal_.size());
  if (SortFlags) {
    for (const auto& [name, f] : formal_) out.push_back(f.get());
  } else {
    for (const auto& f : ordered_) out.push_back(f.get());
  }
  return out;
}

std::string FlagSet::FlagUsages() const {
  struct line {
    std::string head, usage;
  };
  std::vector<line> lines;
  size_t maxlen = 0;
  for (Flag* flag : All()) {
    if (flag->Hidden) continue;
    std::string head = flag->Shorthand.empty() ? "      --" + flag->Name : "  -" + flag->Shorthand + ", --" + flag->Name;
    auto [varname, usage] = UnquoteUsage(*flag);
    if (!varname.empty()) head += " " + varname;
    if (!flag->NoOptDefVal.empty()) {
      if (flag->Kind == FlagKind::kString) head += "[=\"" + flag->NoOptDefVal + "\"]";
      else if (flag->Kind == FlagKind::kBool) { if (flag->NoOptDefVal != "true") head += "[=" + flag->NoOptDefVal + "]"; }
      else if (flag->Kind == FlagKind::kCount) { if (flag->NoOptDefVal != "+1") head += "[=" + flag->NoOptDefVal + "]"; }
      else head += "[=" + flag->NoOptDefVal + "]";
    }
    maxlen = std::max(maxlen, head.size() + 1);
    if (!flag->DefaultIsZero()) {
      usage += flag->Kind == FlagKind::kString ? Sprintf(" (default %q)", flag->DefValue) : " (default " + flag->DefValue + ")";
    }
    if (!flag->Deprecated.empty()) usage += " (DEPRECATED: " + flag->Deprecated + ")";
    lines.push_back({std::move(head), std::move(usage)});
  }
  std::string out;
  for (const line& l : lines) {
    out += l.head + " " + std::string(maxlen - l.head.size(), ' ') + " ";
    out += ReplaceAll(l.usage, "\n", "\n" + std::string(maxlen + 2, ' '));
    out += "\n";
  }
  return out;
}

Result<const Flag*> FlagSet::typed(std::string_view name, FlagKind kind) const {
  Flag* f = Lookup(name);
  if (f == nullptr) return std::unexpected(Errorf("flag accessed but not defined: %s", name));
  if (f->Kind != kind) return std::unexpected(Errorf("trying to get %s value of flag of type %s", kindTypeName(kind), f->Type()));
  return f;
}

Result<std::string> FlagSet::GetString(std::string_view name) const {
  auto f = typed(name, FlagKind::kString);
  if (!f) return std::unexpected(f.error());
  return (*f)->StringValue;
}
Result<bool> FlagSet::GetBool(std::string_view name) const {
  auto f = typed(name, FlagKind::kBool);
  if (!f) return std::unexpected(f.error());
  return (*f)->BoolValue;
}
Result<int64_t> FlagSet::GetInt(std::string_view name) const {
  auto f = typed(name, FlagKind::kInt);
  if (!f) return std::unexpected(f.error());
  return (*f)->IntValue;
}
Result<os::Duration> FlagSet::GetDuration(std::string_view name) const {
  auto f = typed(name, FlagKind::kDuration);
  if (!f) return std::unexpected(f.error());
  return (*f)->DurationValue;
}
Result<std::vector<std::string>> FlagSet::GetStringSlice(std::string_view name) const {
  auto f = typed(name, FlagKind::kStringSlice);
  if (!f) return std::unexpected(f.error());
  return (*f)->ListValue;
}
Result<std::vector<std::string>> FlagSet::GetStringArray(std::string_view name) const {
  auto f = typed(name, FlagKind::kStringArray);
  if (!f) return std::unexpected(f.error());
  return (*f)->ListValue;
}
Result<int64_t> FlagSet::GetCount(std::string_view name) const {
  auto f = typed(name, FlagKind::kCount);
  if (!f) return std::unexpected(f.error());
  return (*f)->IntValue;
}

}  // namespace vorlane::cli
