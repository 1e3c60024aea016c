#pragma once

// JSON Web Signatures in the compact form (RFC 7515): BASE64URL(header) "." BASE64URL(payload) "."
// BASE64URL(signature), with ES256 (P-256, the signature as r and s of 32 bytes each) and RS256
// (RSA PKCS #1 v1.5 over SHA-256).

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/key.h"

namespace vorlane::crypto {

// headerJSON is written as given (it must name the same "alg").
Result<std::string> SignJWS(const PrivateKey& key, std::string_view alg, std::string_view headerJSON,
                            std::string_view payload);

struct JWS {
  std::string Header;   // decoded JSON text
  std::string Payload;  // decoded
  Bytes Signature;      // decoded, as written
  std::string SigningInput;  // the first two parts with their dot
};
// Splits and decodes; nothing is verified.
Result<JWS> ParseJWS(std::string_view compact);

// Empty when the signature over the compact form is good for the key and alg.
Error VerifyJWS(const PublicKey& key, std::string_view alg, std::string_view compact);

}  // namespace vorlane::crypto
