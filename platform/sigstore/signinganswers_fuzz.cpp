// The signing services' answers from arbitrary bytes: the first byte picks the reader (the
// certificate authority's chain, the log's entry, an identity token's subject); reading may fail
// but never crash, and an entry read is the one proposed.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sigstore/rekor.h"
#include "platform/sigstore/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::sigstore;
  if (size == 0) return 0;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto chain = ReadCertificateAnswer(body);
      if (chain && (chain->empty() || chain->size() > kMaxCertificateChain)) std::abort();
      break;
    }
    case 1: {
      // The proposal of the seeds: sha256 of nothing, signature "sig", verifier "key".
      HashedRekord proposed{"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                            {'s', 'i', 'g'}, {'k', 'e', 'y'}};
      auto entry = ReadLogEntryAnswer(body, proposed);
      if (entry) {
        auto recorded = ParseHashedRekord(entry->CanonicalizedBody);
        if (!recorded || recorded->Signature != proposed.Signature || !entry->Proof) std::abort();
      }
      break;
    }
    default: (void)IdentityTokenSubject(body); break;
  }
  return 0;
}
