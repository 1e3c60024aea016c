// Fuzz target for the strict CBOR reader of the policy output, which reads what an untrusted
// verdict plug-in answers: whatever the bytes, nothing crashes and no count reserves more than
// the input can hold; an answer that reads writes back to bytes that read again to the same
// bytes. The JSON readers are driven by the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "pkg/abi/policy.h"
#include "pkg/abi/records.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  abi::PolicyOutput fromJSON{};
  (void)abi::UnmarshalJSONStrict(text, fromJSON);

  abi::PolicyOutput out{};
  if (abi::DecodeCBORStrict(std::span<const uint8_t>(data, size), out)) return 0;
  auto once = abi::EncodeCBOR(out);
  if (!once) std::abort();  // diagnostics hold nothing that fails to encode
  abi::PolicyOutput again{};
  if (abi::DecodeCBORStrict(*once, again)) std::abort();
  if (!(again == out)) std::abort();
  auto twice = abi::EncodeCBOR(again);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
