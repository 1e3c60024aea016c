#include "guests/kit/hostfuncs.h"

namespace vorlane::kit {

Result<abi::SourcePackResponse> PackSource(const abi::SourcePackRequest& request) {
  auto block = detail::writeRequest("vorlane_pack_source", request);
  if (!block) return std::unexpected(block.error());
  const uint64_t reply = vorlane_pack_source(*block);
  FreeBlock(*block);
  return detail::readReply<abi::SourcePackResponse>("vorlane_pack_source", reply);
}

}  // namespace vorlane::kit
