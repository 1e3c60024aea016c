#include "guests/kit/hostfuncs.h"

namespace vorlane::kit {

void HostLog(LogLevel level, std::string_view message) {
  const uint64_t block = WriteBlock(message);
  vorlane_log(static_cast<uint64_t>(level), block);
  FreeBlock(block);
}

}  // namespace vorlane::kit
