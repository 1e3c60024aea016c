#include "platform/os/io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

const Error& ErrUnexpectedEOF() {
  static const Error e = New("unexpected EOF");
  return e;
}

Result<size_t> BytesReader::Read(std::span<uint8_t> buf) {
  size_t n = std::min(buf.size(), data_.size());
  if (n > 0) std::memcpy(buf.data(), data_.data(), n);
  data_ = data_.subspan(n);
  return n;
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
