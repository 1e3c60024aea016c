#include "platform/os/io.h"

#include <unistd.h>

#include <cerrno>

#include "platform/os/errors.h"

namespace vorlane::os {

Error FdWriter::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathErr("write", name_, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

std::shared_ptr<Writer> Stdout() {
  static auto* w = new std::shared_ptr<Writer>(std::make_shared<FdWriter>(1, "/dev/stdout"));
  return *w;
}

std::shared_ptr<Writer> Stderr() {
  static auto* w = new std::shared_ptr<Writer>(std::make_shared<FdWriter>(2, "/dev/stderr"));
  return *w;
}

}  // namespace vorlane::os
