#include "platform/crypto/openssl_internal.h"

#include <openssl/err.h>

namespace vorlane::crypto::detail {

Error OpenSSLError(std::string_view what) {
  std::string reason;
  // The last entry is the most specific; earlier ones are the call chain that led to it.
  unsigned long code = 0;
  while (unsigned long next = ERR_get_error()) code = next;
  if (code != 0) {
    const char* r = ERR_reason_error_string(code);
    reason = r != nullptr ? r : "error " + std::to_string(ERR_GET_REASON(code));
  } else {
    reason = "unknown failure";
  }
  return New("crypto: " + std::string(what) + ": " + reason);
}

Bytes BioBytes(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  if (n <= 0 || data == nullptr) return {};
  return Bytes(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + n);
}

}  // namespace vorlane::crypto::detail
