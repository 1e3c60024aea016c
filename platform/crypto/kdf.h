#pragma once

// Key derivation: scrypt, and the master-password derivation of the template library's
// derivePassword.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::crypto {

// RFC 7914 scrypt. N must be a power of two above 1.
Result<Bytes> Scrypt(std::span<const uint8_t> password, std::span<const uint8_t> salt, uint64_t n, uint64_t r,
                     uint64_t p, size_t keyLen);

// The site password of the Master Password algorithm (as the template library's derivePassword
// computes it): a key from scrypt over the master password and the user name, an HMAC-SHA-256 over
// the site name and counter, and a character template of passwordType ("maximum", "long",
// "medium", "short", "basic", "pin") filled from the HMAC's bytes. An unknown type fails with
// "cannot find password template <type>".
Result<std::string> DerivePassword(uint32_t counter, std::string_view passwordType, std::string_view password,
                                   std::string_view user, std::string_view site);

}  // namespace vorlane::crypto
