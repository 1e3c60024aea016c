#include "guests/kit/hostfuncs.h"

namespace vorlane::kit {

Result<abi::SourceFileResponse> ReadSourceFile(const abi::SourceFileRequest& request) {
  auto block = detail::writeRequest("vorlane_read_source_file", request);
  if (!block) return std::unexpected(block.error());
  const uint64_t reply = vorlane_read_source_file(*block);
  FreeBlock(*block);
  return detail::readReply<abi::SourceFileResponse>("vorlane_read_source_file", reply);
}

}  // namespace vorlane::kit
