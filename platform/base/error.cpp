#include "platform/base/error.h"

#include <cstdio>
#include <cstdlib>

namespace vorlane {

namespace {

class TextError final : public ErrorNode {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

class JoinError final : public ErrorNode {
 public:
  explicit JoinError(std::vector<Error> errs) : errs_(std::move(errs)) {}
  std::string Text() const override {
    std::string out;
    for (size_t i = 0; i < errs_.size(); ++i) {
      if (i > 0) out += '\n';
      out += errs_[i].Text();
    }
    return out;
  }
  Unwrapped Unwrap() const override { return Unwrapped::Many(errs_); }

 private:
  std::vector<Error> errs_;
};

}  // namespace

std::string Error::Text() const { return node_ ? node_->Text() : std::string("<nil>"); }

Error New(std::string text) { return Error::Make<TextError>(std::move(text)); }

Error Join(std::vector<Error> errors) {
  std::vector<Error> kept;
  for (Error& e : errors) {
    if (e) kept.push_back(std::move(e));
  }
  if (kept.empty()) return Error();
  return Error::Make<JoinError>(std::move(kept));
}

Error Unwrap(const Error& err) {
  if (!err) return Error();
  return err.Node()->Unwrap().one();
}

bool Is(const Error& err, const Error& target) {
  if (!target) return !err;
  for (Error cur = err; cur;) {
    if (cur == target || cur.Node()->Is(target)) return true;
    Unwrapped u = cur.Node()->Unwrap();
    if (u.kind() == Unwrapped::Kind::kOne) {
      cur = u.one();
      continue;
    }
    if (u.kind() == Unwrapped::Kind::kMany) {
      for (const Error& cause : u.causes()) {
        if (Is(cause, target)) return true;
      }
    }
    return false;
  }
  return false;
}

void Fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vorlane
