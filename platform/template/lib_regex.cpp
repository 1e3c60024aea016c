// Regular expressions through platform/regex (Go's syntax, results and error texts). The plain
// functions panic on a pattern that does not compile, as regexp.MustCompile does.

#include <optional>

#include "platform/base/strconv.h"
#include "platform/regex/regex.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

Value strings(const std::vector<std::string>& items) {
  std::vector<Value> vs;
  for (const auto& s : items) vs.push_back(Value::String(s));
  return Value::List(std::move(vs), &types::StringList);
}

// MustCompile's panic text.
Error mustCompileFailure(std::string_view expr, const Error& err) {
  std::string quoted = strconv::CanBackquote(expr) ? "`" + std::string(expr) + "`" : strconv::Quote(expr);
  return Panic("regexp: Compile(" + quoted + "): " + err.Text());
}

}  // namespace

void AddRegexFuncs(FuncMap& m) {
  using Op = std::function<Value(const regex::Regexp&, std::span<const Value>)>;
  // name: panics on a bad pattern; "must" + Name: returns the compile error (with the given
  // value beside it in Go, which templates never see).
  auto both = [&](const std::string& name, const std::string& mustName, std::initializer_list<const Type*> params,
                  const Type* result, Op op) {
    m[name] = Fn(params, result, [op](std::span<const Value> a) -> Result<Value> {
      auto re = regex::Regexp::Compile(a[0].AsString());
      if (!re) return std::unexpected(mustCompileFailure(a[0].AsString(), re.error()));
      return op(*re, a);
    });
    m[mustName] = Fn(params, result, [op](std::span<const Value> a) -> Result<Value> {
      auto re = regex::Regexp::Compile(a[0].AsString());
      if (!re) return std::unexpected(re.error());
      return op(*re, a);
    }, true);
  };
  // The same for a text result that may outgrow the room: op answers nothing past max bytes.
  using SizedOp = std::function<std::optional<std::string>(const regex::Regexp&, std::span<const Value>, size_t max)>;
  auto bothSized = [&](const std::string& name, const std::string& mustName, SizedOp op) {
    for (const bool must : {false, true}) {
      m[must ? mustName : name] = SizedFn({kStr, kStr, kStr}, kStr, [op, must](std::span<const Value> a, Func::Room room) -> Result<Value> {
        auto re = regex::Regexp::Compile(a[0].AsString());
        if (!re) return std::unexpected(must ? re.error() : mustCompileFailure(a[0].AsString(), re.error()));
        std::optional<std::string> out = op(*re, a, room.left);
        if (!out) return std::unexpected(Room(SizeAdd(room.left, 1), room));
        return Value::String(std::move(*out));
      }, must);
    }
  };
  // regexMatch ignores the compile error and answers false.
  m["regexMatch"] = Fn({kStr, kStr}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    auto re = regex::Regexp::Compile(a[0].AsString());
    return Value::Bool(re && re->MatchString(a[1].AsString()));
  });
  m["mustRegexMatch"] = Fn({kStr, kStr}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    auto re = regex::Regexp::Compile(a[0].AsString());
    if (!re) return std::unexpected(re.error());
    return Value::Bool(re->MatchString(a[1].AsString()));
  }, true);
  both("regexFindAll", "mustRegexFindAll", {kStr, kStr, kInt}, &types::StringList,
       [](const regex::Regexp& re, std::span<const Value> a) {
         std::vector<std::string> found = re.FindAllString(a[1].AsString(), static_cast<int>(a[2].AsInt()));
         if (found.empty()) return Value::Nil(&types::StringList);
         return strings(found);
       });
  both("regexFind", "mustRegexFind", {kStr, kStr}, kStr, [](const regex::Regexp& re, std::span<const Value> a) {
    return Value::String(re.FindString(a[1].AsString()));
  });
  // The replacements may dwarf the input, so they are charged to the room while they grow.
  bothSized("regexReplaceAll", "mustRegexReplaceAll", [](const regex::Regexp& re, std::span<const Value> a, size_t max) {
    return re.ReplaceAllString(a[1].AsString(), a[2].AsString(), max);
  });
  bothSized("regexReplaceAllLiteral", "mustRegexReplaceAllLiteral",
            [](const regex::Regexp& re, std::span<const Value> a, size_t max) {
              return re.ReplaceAllLiteralString(a[1].AsString(), a[2].AsString(), max);
            });
  both("regexSplit", "mustRegexSplit", {kStr, kStr, kInt}, &types::StringList,
       [](const regex::Regexp& re, std::span<const Value> a) {
         int n = static_cast<int>(a[2].AsInt());
         if (n == 0) return Value::Nil(&types::StringList);
         return strings(re.Split(a[1].AsString(), n));
       });
  m["regexQuoteMeta"] = Fn({kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    return Value::String(regex::QuoteMeta(a[0].AsString()));
  });
}

}  // namespace vorlane::tmpl::lib
