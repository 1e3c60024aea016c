#pragma once

// Shared between the package's sources; not for callers.

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::authoredshape {

// The record every rewrite returns: its text is the message, and it keeps no link to the error
// it replaces, so a test for the replaced error's kind finds nothing.
class describedDecodeErrorNode final : public ErrorNode {
 public:
  explicit describedDecodeErrorNode(std::string message) : message_(std::move(message)) {}
  std::string Text() const override { return message_; }

 private:
  std::string message_;
};

Error describedDecodeError(std::string message);
std::string ofYAMLTag(std::string_view tag);

}  // namespace vorlane::authoredshape
