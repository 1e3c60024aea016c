// Fuzz target for the registry trust document: whatever a registry serves, Decode answers with a
// validated document or a malformed-policy refusal, never a crash; what it accepts writes back
// to JSON and reads again as the same document.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/startup/startup.h"
#include "pkg/registrytrust/registrytrust.h"
#include "platform/record/json.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto doc = registrytrust::Decode(body);
  if (!doc) {
    if (!Is(doc.error(), Error(registrytrust::ErrMalformedTrustPolicy()))) std::abort();
    return 0;
  }
  auto text = record::MarshalJSON(*doc);
  if (!text) std::abort();
  auto again = registrytrust::Decode(*text);
  if (!again || !(*again == *doc)) std::abort();
  return 0;
}
