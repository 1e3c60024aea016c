#include "internal/filefailure/filefailure.h"

#include "pkg/pathscope/hostpath.h"
#include "platform/os/errors.h"
#include "platform/os/path.h"

namespace vorlane::filefailure {

namespace {

class failure final : public ErrorNode {
 public:
  failure(std::string doing, std::string path, Error err)
      : doing_(std::move(doing)), path_(std::move(path)), err_(std::move(err)) {}

  std::string Text() const override { return doing_ + " " + path_ + ": " + reason(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(err_); }

 private:
  // Only a path error that is the cause itself is taken apart; anything deeper keeps its own
  // words, since its path belongs to another layer's story.
  std::string reason() const {
    const auto* pe = dynamic_cast<const os::PathError*>(err_.Node());
    if (pe == nullptr) return err_.Text();
    if (pathscope::host::Clean(pe->Path) == pathscope::host::Clean(path_)) return pe->Err.Text();
    return pe->Path + ": " + pe->Err.Text();
  }

  std::string doing_;
  std::string path_;
  Error err_;
};

}  // namespace

Error Wrap(std::string doing, std::string path, Error cause) {
  return Error::Make<failure>(std::move(doing), std::move(path), std::move(cause));
}

}  // namespace vorlane::filefailure
