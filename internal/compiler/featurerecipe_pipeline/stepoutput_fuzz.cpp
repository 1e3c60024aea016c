// Fuzz target for the strict CBOR reader of a pipeline step's answer, which a plug-in writes:
// whatever the bytes, nothing crashes and no count reserves more than the input holds; an answer
// that reads writes back to bytes that read again to the same record and the same bytes. The
// JSON readers are driven by the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "internal/compiler/featurerecipe_pipeline/records.h"
#include "internal/startup/startup.h"

using namespace vorlane;
using compiler::featurerecipe_pipeline::FRPStepOutput;

// The conditions the applier and the step records name are registered by the start-up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FRPStepOutput fromJSON{};
  (void)abi::UnmarshalJSONStrict(text, fromJSON);

  FRPStepOutput out{};
  if (abi::DecodeCBORStrict(std::span<const uint8_t>(data, size), out)) return 0;
  auto once = abi::EncodeCBOR(out);
  if (!once) std::abort();
  FRPStepOutput again{};
  if (abi::DecodeCBORStrict(*once, again)) std::abort();
  if (!(again == out)) std::abort();
  auto twice = abi::EncodeCBOR(again);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
