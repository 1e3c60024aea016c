#pragma once

// Content named by its SHA-256 digest in the one textual form the program writes everywhere:
// "sha256:" and 64 lower-case hexadecimal digits.

#include <span>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace vorlane::digest {

std::string ContentDigest(std::span<const uint8_t> content);
std::string ContentDigest(std::string_view content);

// The bare lower-case digits of a digest written "sha256:...", "sha256-..." or bare, for
// comparisons and file names. The prefix tests are case-sensitive; the rest is not checked.
std::string BareHex(std::string_view text);

}  // namespace vorlane::digest
