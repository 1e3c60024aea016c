// The tolerant reader from arbitrary bytes: it answers, never fails or crashes, and a bundle
// that does not tell what it was made for gives an empty list.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "pkg/signing/signing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::signing;
  auto [artifact, told] = SignedArtifactOf(std::span<const uint8_t>(data, size));
  if (!told && !artifact.Digests.empty()) std::abort();
  (void)artifact.MadeFor("sha256:0000000000000000000000000000000000000000000000000000000000000000");
  return 0;
}
