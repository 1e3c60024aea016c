#include "pkg/digest/digest.h"

#include "platform/base/hex.h"
#include "platform/base/sha256.h"
#include "platform/base/strings.h"
#include "platform/crypto/digest.h"

namespace vorlane::digest {

namespace {

// Plug-in modules of hundreds of kilobytes are digested at every load: the system library's
// SHA-256 uses the processor's instructions for it, the portable one is kept for when it fails.
std::string sha256Hex(std::span<const uint8_t> content) {
  if (Result<Bytes> sum = crypto::Sum(crypto::Hash::kSHA256, content)) return hex::EncodeToString(*sum);
  return sha256::HexOf(content);
}

}  // namespace

std::string ContentDigest(std::span<const uint8_t> content) { return "sha256:" + sha256Hex(content); }

std::string ContentDigest(std::string_view content) { return "sha256:" + sha256Hex(crypto::AsBytes(content)); }

std::string BareHex(std::string_view text) {
  std::string_view rest = strings::TrimPrefix(text, "sha256:");
  rest = strings::TrimPrefix(rest, "sha256-");
  return strings::ToLower(rest);
}

}  // namespace vorlane::digest
