// Errorf: Sprintf's text, and the errors its %w verbs name as causes.

#include <algorithm>

#include "platform/base/fmt.h"
#include "platform/base/fmt_printer.h"

namespace vorlane::fmt {

namespace {

class WrapError final : public ErrorNode {
 public:
  WrapError(std::string text, Unwrapped causes) : text_(std::move(text)), causes_(std::move(causes)) {}
  std::string Text() const override { return text_; }
  Unwrapped Unwrap() const override { return causes_; }

 private:
  std::string text_;
  Unwrapped causes_;
};

Error errorOf(const Arg& a) {
  if (a.methods != Methods::kError || a.toError == nullptr) return Error();
  return a.toError(a.self);
}

}  // namespace

Error FormatError(std::string_view format, std::span<const Arg> args) {
  detail::Printer p;
  p.wrapErrs = true;
  p.DoPrintf(format, args);
  std::vector<size_t>& wrapped = p.wrapped;
  if (wrapped.empty()) return New(std::move(p.buf));
  if (wrapped.size() == 1) {
    // A %w of something that is not an error wraps nothing, as a nil cause.
    Error cause = errorOf(args[wrapped.front()]);
    return Error::Make<WrapError>(std::move(p.buf), cause ? Unwrapped::One(cause) : Unwrapped::None());
  }
  // Several: the causes in argument order, each argument once.
  if (p.reordered) std::sort(wrapped.begin(), wrapped.end());
  std::vector<Error> causes;
  for (size_t i = 0; i < wrapped.size(); ++i) {
    if (i > 0 && wrapped[i - 1] == wrapped[i]) continue;
    if (Error e = errorOf(args[wrapped[i]])) causes.push_back(std::move(e));
  }
  return Error::Make<WrapError>(std::move(p.buf), Unwrapped::Many(std::move(causes)));
}

}  // namespace vorlane::fmt
