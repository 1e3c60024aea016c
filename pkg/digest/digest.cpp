#include "pkg/digest/digest.h"

#include "platform/base/sha256.h"
#include "platform/base/strings.h"

namespace vorlane::digest {

std::string ContentDigest(std::span<const uint8_t> content) { return "sha256:" + sha256::HexOf(content); }

std::string ContentDigest(std::string_view content) { return "sha256:" + sha256::HexOf(content); }

std::string BareHex(std::string_view text) {
  std::string_view rest = strings::TrimPrefix(text, "sha256:");
  rest = strings::TrimPrefix(rest, "sha256-");
  return strings::ToLower(rest);
}

}  // namespace vorlane::digest
