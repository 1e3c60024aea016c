// Trusted roots from arbitrary bytes: reading may fail but never crash, and a root read writes
// back to text that reads and writes the same again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sigstore/trustedroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::sigstore;
  auto root = ParseTrustedRoot(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;
  auto text = MarshalTrustedRoot(*root);
  if (!text) return 0;
  auto again = ParseTrustedRoot(*text);
  if (!again) std::abort();
  auto second = MarshalTrustedRoot(*again);
  if (!second || *second != *text) std::abort();
  return 0;
}
