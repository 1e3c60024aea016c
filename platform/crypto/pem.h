#pragma once

// PEM blocks as Go's encoding/pem reads and writes them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace vorlane::crypto {

struct PEMBlock {
  std::string Type;                                          // "CERTIFICATE", "RSA PRIVATE KEY", …
  std::vector<std::pair<std::string, std::string>> Headers;  // in the order read
  Bytes Data;
};

// "-----BEGIN <type>-----", the headers, the content in base64 lines of 64, "-----END <type>-----",
// each line ending in a line feed.
std::string EncodePEM(const PEMBlock& block);

struct DecodedPEM {
  std::optional<PEMBlock> Block;  // none when the text holds no well-formed block
  std::string_view Rest;          // the text after the block (all of it when there is none)
};
// The first well-formed block in the text; malformed candidates are skipped as Go skips them.
DecodedPEM DecodePEM(std::string_view text);

}  // namespace vorlane::crypto
