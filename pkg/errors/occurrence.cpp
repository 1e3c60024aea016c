// An occurrence: a failure with a text of its own that still tests as its condition.

#include "pkg/errors/condition.h"
#include "pkg/errors/errors_internal.h"

namespace vorlane::errors {

namespace {

// No unwrap link, so chain walks stop here; "is" and "as" questions go to the condition alone.
class occurrence final : public ErrorNode {
 public:
  occurrence(Error condition, std::string text) : condition_(std::move(condition)), text_(std::move(text)) {}

  std::string Text() const override { return text_; }
  bool Is(const Error& target) const override { return vorlane::Is(condition_, target); }
  const ErrorNode* AsStandIn() const override { return condition_.Node(); }

 private:
  Error condition_;
  std::string text_;
};

}  // namespace

Error Occurrence(const Identity& condition, std::string text) {
  return Error::Make<occurrence>(conditionOf(condition, "Occurrence"), std::move(text));
}

}  // namespace vorlane::errors
