#pragma once

// AES in CBC mode, and the password-based form of the template library's encryptAES and
// decryptAES.

#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::crypto {

inline constexpr size_t kAESBlockSize = 16;

// CBC over whole blocks, no padding. The key is 16, 24 or 32 bytes, the IV one block, the input a
// whole number of blocks.
Result<Bytes> AESCBCEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> in);
Result<Bytes> AESCBCDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> in);

// The reference library's construction: the key is the password's bytes cut or zero-filled to 32
// (AES-256), the plaintext padded as PKCS #7, a random IV put in front of the ciphertext, the
// whole in standard padded base64. An empty plaintext gives "".
Result<std::string> EncryptAES(std::string_view password, std::string_view plaintext);
// The inverse: "" gives "". Like the reference, the last byte's value is cut off without checking
// the padding bytes (so a wrong password yields garbage, not a failure); input that the reference
// would crash on (shorter than two blocks, not whole blocks, a padding length beyond the text)
// fails instead.
Result<std::string> DecryptAES(std::string_view password, std::string_view base64Text);

}  // namespace vorlane::crypto
