#pragma once

// The package's own error record, shared by its files.

#include <string>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::sourceresolver::netrc {

// One composed message; tests as netrc-file-unreadable.
class unreadableError final : public ErrorNode {
 public:
  explicit unreadableError(std::string message) : message_(std::move(message)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;

 private:
  std::string message_;
};

// The condition's message with the details and the remedy that names NETRC.
Error unreadable(std::vector<std::string> details);

}  // namespace vorlane::sourceresolver::netrc
