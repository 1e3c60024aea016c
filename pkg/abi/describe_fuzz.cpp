// Fuzz target for the lenient JSON reader of the describe record, which reads what an untrusted
// guest's describe export returns: whatever the bytes, nothing crashes; a record that reads
// writes back to JSON that reads again to the same JSON. The strict reader and the CBOR readers
// of the same record are driven by the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "pkg/abi/describe.h"
#include "pkg/abi/records.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  abi::PluginDescriptor strict{};
  (void)abi::UnmarshalJSONStrict(text, strict);
  abi::PluginDescriptor fromCBOR{};
  (void)abi::DecodeCBOR(std::span<const uint8_t>(data, size), fromCBOR);

  abi::PluginDescriptor d{};
  if (abi::UnmarshalJSON(text, d)) return 0;
  auto once = abi::MarshalJSON(d);
  if (!once) std::abort();  // the describe record holds nothing that fails to write
  abi::PluginDescriptor again{};
  if (abi::UnmarshalJSON(*once, again)) std::abort();
  if (!(again == d)) std::abort();
  auto twice = abi::MarshalJSON(again);
  if (!twice || *twice != *once) std::abort();
  // Its CBOR form reads back to the same record.
  auto cbor = abi::EncodeCBOR(d);
  abi::PluginDescriptor back{};
  if (!cbor || abi::DecodeCBORStrict(*cbor, back) || !(back == d)) std::abort();
  return 0;
}
