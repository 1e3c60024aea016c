#include "platform/os/random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/os/errors.h"

namespace vorlane::os {

Result<Bytes> RandomBytes(size_t n) {
  Bytes out(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SyscallErr("getrandom", errno));
    }
    got += static_cast<size_t>(r);
  }
  return out;
}

}  // namespace vorlane::os
