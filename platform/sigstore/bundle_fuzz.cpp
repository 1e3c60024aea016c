// Bundles from arbitrary bytes: reading may fail but never crash, and a bundle read writes back
// to text that reads as the same bundle and writes the same text again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sigstore/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::sigstore;
  auto b = ParseBundle(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!b) return 0;
  (void)b->LeafCertificate();
  (void)b->SignatureBytes();
  std::string text = MarshalBundle(*b);
  auto again = ParseBundle(text);
  if (!again || !(*again == *b) || MarshalBundle(*again) != text) std::abort();
  return 0;
}
