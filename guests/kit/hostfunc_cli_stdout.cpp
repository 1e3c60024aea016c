#include "guests/kit/hostfuncs.h"

namespace vorlane::kit {

// The host reads the block space raw: a block's offset and its length name the bytes.
void WriteStdout(std::string_view bytes) {
  if (bytes.empty()) {
    vorlane_cli_write_stdout(0, 0);
    return;
  }
  const uint64_t block = WriteBlock(bytes);
  if (block == 0) return;
  vorlane_cli_write_stdout(block, bytes.size());
  FreeBlock(block);
}

}  // namespace vorlane::kit
