#include "guests/kit/hostfuncs.h"

namespace vorlane::kit {

Result<abi::FetchExternalInputResponse> FetchExternalInput(std::string_view url) {
  const uint64_t block = WriteBlock(url);
  if (block == 0 && !url.empty()) return std::unexpected(New("vorlane_fetch_external_input: the block space is full"));
  const uint64_t reply = vorlane_fetch_external_input(block);
  FreeBlock(block);
  return detail::readReply<abi::FetchExternalInputResponse>("vorlane_fetch_external_input", reply);
}

}  // namespace vorlane::kit
