#pragma once

// The cryptographic random source (OpenSSL's DRBG, seeded by the kernel), and the random values
// the template library draws from it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::crypto {

Result<Bytes> RandomBytes(size_t n);

// A uniform value in [0, bound); bound must be positive.
Result<uint64_t> RandomBelow(uint64_t bound);
// A uniform value in [min, max); fails unless min < max.
Result<int64_t> RandomInRange(int64_t min, int64_t max);

// The alphabets of the random text functions: letters and digits, letters, digits, and the
// printable ASCII characters from the space to the tilde.
inline constexpr std::string_view kAlphaNumeric =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view kAlphabetic = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kNumeric = "0123456789";
inline constexpr std::string_view kPrintableASCII =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// count characters, each drawn uniformly from the alphabet's bytes. A negative count fails with
// the reference library's message; zero gives "".
Result<std::string> RandomText(int64_t count, std::string_view alphabet);

// A version 4, variant 1 UUID in its 36-character text form.
Result<std::string> UUIDv4();

}  // namespace vorlane::crypto
