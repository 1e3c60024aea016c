#pragma once

// Regular expressions in RE2 syntax (leftmost-first, no backreferences), with the operations and
// results of Go's regexp package: the template library and the schema evaluator both read their
// texts, so matching, replacement, splitting and compile errors behave as Go's do. The engine is
// RE2 on the host; a guest build compiles nothing and says so.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::regex {

// A pattern that does not compile, as Go's regexp/syntax reports it:
// "error parsing regexp: missing closing ): `(a`".
class SyntaxError final : public ErrorNode {
 public:
  SyntaxError(std::string code, std::string expr) : Code(std::move(code)), Expr(std::move(expr)) {}
  std::string Text() const override;

  std::string Code;  // Go's wording of the fault: "missing closing )"
  std::string Expr;  // the part of the pattern at fault
};

// The engine behind a compiled pattern: finds the leftmost-first match at or after pos, reading
// the text before pos as context (for ^ and \b). caps receives 2*(NumSubexp()+1) byte offsets,
// -1 for a group that took no part; an empty caps asks only whether there is a match.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual bool Exec(std::string_view text, size_t pos, std::vector<ptrdiff_t>& caps) const = 0;
  virtual int NumSubexp() const = 0;
  virtual std::vector<std::string> SubexpNames() const = 0;  // "" for unnamed; [0] is ""
};

// A compiled pattern; cheap to copy and safe to match from several threads at once.
class Regexp {
 public:
  static Result<Regexp> Compile(std::string_view expr);
  // Whether this build has an engine at all (guests may not).
  static bool Available();

  const std::string& String() const { return expr_; }
  int NumSubexp() const { return engine_->NumSubexp(); }
  std::vector<std::string> SubexpNames() const { return engine_->SubexpNames(); }

  bool MatchString(std::string_view s) const;
  // The leftmost match's [begin, end), or an empty vector.
  std::vector<size_t> FindStringIndex(std::string_view s) const;
  // The leftmost match; "" when there is none (as Go, which cannot tell the two apart either).
  std::string FindString(std::string_view s) const;
  // The leftmost match and its groups ("" for a group that took no part); empty when no match.
  std::vector<std::string> FindStringSubmatch(std::string_view s) const;
  // Successive non-overlapping matches, at most n of them (n < 0: all). An empty match right
  // after a previous match is skipped, as Go does.
  std::vector<std::string> FindAllString(std::string_view s, int n) const;
  std::vector<std::vector<size_t>> FindAllStringIndex(std::string_view s, int n) const;
  std::vector<std::vector<std::string>> FindAllStringSubmatch(std::string_view s, int n) const;
  // Every match replaced by repl with $1, ${1}, $name, ${name} and $$ expanded.
  std::string ReplaceAllString(std::string_view src, std::string_view repl) const;
  // Every match replaced by repl as it stands.
  std::string ReplaceAllLiteralString(std::string_view src, std::string_view repl) const;
  // The same, or nothing once the result passes maxBytes: checked while it grows, so a small
  // input cannot build a large result before it is refused.
  std::optional<std::string> ReplaceAllString(std::string_view src, std::string_view repl, size_t maxBytes) const;
  std::optional<std::string> ReplaceAllLiteralString(std::string_view src, std::string_view repl,
                                                     size_t maxBytes) const;
  // s cut around the matches into at most n pieces (n < 0: all, n == 0: none).
  std::vector<std::string> Split(std::string_view s, int n) const;

 private:
  Regexp(std::string expr, std::shared_ptr<const Engine> engine)
      : expr_(std::move(expr)), engine_(std::move(engine)) {}

  // Calls deliver(caps) for each match of the All family.
  template <class Deliver>
  void allMatches(std::string_view s, int n, Deliver deliver) const;
  void expand(std::string& out, std::string_view tmpl, std::string_view src,
              const std::vector<ptrdiff_t>& caps) const;

  std::string expr_;
  std::shared_ptr<const Engine> engine_;
  std::vector<std::string> names_;
};

// Compiles the engine of a pattern; defined by the engine's own source file.
Result<std::shared_ptr<const Engine>> CompileEngine(std::string_view expr);
bool EngineAvailable();

// expr with every metacharacter escaped, as Go's regexp.QuoteMeta.
std::string QuoteMeta(std::string_view s);

// Whether s holds a match of pattern; the compile error otherwise.
Result<bool> MatchString(std::string_view pattern, std::string_view s);

}  // namespace vorlane::regex
