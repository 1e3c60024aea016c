#pragma once

// A destination for bytes, and one over a file descriptor (standard output, standard error).

#include <memory>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::os {

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of data, or fails.
  virtual Error Write(std::string_view data) = 0;
};

// Writes to a descriptor it does not own.
class FdWriter final : public Writer {
 public:
  FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Error Write(std::string_view data) override;

 private:
  int fd_;
  std::string name_;
};

std::shared_ptr<Writer> Stdout();
std::shared_ptr<Writer> Stderr();

}  // namespace vorlane::os
