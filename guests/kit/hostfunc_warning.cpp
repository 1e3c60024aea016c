#include "guests/kit/hostfuncs.h"

namespace vorlane::kit {

void EmitWarning(std::string_view code, std::string_view message, std::string_view path) {
  const uint64_t c = WriteBlock(code), m = WriteBlock(message), p = WriteBlock(path);
  vorlane_emit_warning(c, m, p);
  FreeBlock(c);
  FreeBlock(m);
  FreeBlock(p);
}

}  // namespace vorlane::kit
