#include "guests/kit/hostfuncs.h"

namespace vorlane::kit {

Result<abi::ParseSourceResponse> ParseSource(const abi::ParseInput& request) {
  auto block = detail::writeRequest("vorlane_parse_source", request);
  if (!block) return std::unexpected(block.error());
  const uint64_t reply = vorlane_parse_source(*block);
  FreeBlock(*block);
  return detail::readReply<abi::ParseSourceResponse>("vorlane_parse_source", reply);
}

}  // namespace vorlane::kit
