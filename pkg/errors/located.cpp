// The located wrapper: a location attached to any error, its text unchanged.

#include "pkg/errors/compiler_error.h"

namespace vorlane::errors {

namespace {

class located final : public ErrorNode {
 public:
  located(Error err, SourceLocation at) : err_(std::move(err)), at_(std::move(at)) {}

  std::string Text() const override { return err_.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(err_); }
  const SourceLocation& At() const noexcept { return at_; }

 private:
  Error err_;  // never empty
  SourceLocation at_;
};

}  // namespace

Error Locate(Error err, SourceLocation location) {
  if (!err || location.File.empty()) return err;
  return Error::Make<located>(std::move(err), std::move(location));
}

std::optional<SourceLocation> LocatedAt(const Error& err) {
  std::optional<SourceLocation> innermost;
  for (Error cur = err; cur; cur = Unwrap(cur)) {
    if (const auto* wrapper = dynamic_cast<const located*>(cur.Node())) innermost = wrapper->At();
  }
  return innermost;
}

}  // namespace vorlane::errors
