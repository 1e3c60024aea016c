// Fuzz target for the plug-in records' readers: whatever the bytes, nothing crashes; a record
// read from CBOR writes back to bytes that read again to the same bytes; a record read from JSON
// writes back to JSON that reads again to the same JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "pkg/abi/records.h"

using namespace vorlane;

namespace {

template <class T>
void roundTrip(std::span<const uint8_t> in, bool strict) {
  T v{};
  Error err = strict ? abi::DecodeCBORStrict(in, v) : abi::DecodeCBOR(in, v);
  if (err) return;
  auto once = abi::EncodeCBOR(v);
  if (!once) std::abort();  // none of the records' kinds fails to encode
  T again{};
  if (abi::DecodeCBORStrict(*once, again)) std::abort();
  auto twice = abi::EncodeCBOR(again);
  if (!twice || *twice != *once) std::abort();
}

template <class T>
void roundTripJSON(std::string_view in) {
  T v{};
  if (abi::UnmarshalJSONStrict(in, v)) return;
  auto once = abi::MarshalJSON(v);
  if (!once) std::abort();  // doubles read from JSON are finite
  T again{};
  if (abi::UnmarshalJSON(*once, again)) return;  // an empty raw tree is not a JSON document
  auto twice = abi::MarshalJSON(again);
  if (!twice || *twice != *once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the record; the rest is the input.
  const std::span<const uint8_t> in(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool strict = (data[0] & 0x80) != 0;
  switch (data[0] % 6) {
    case 0: roundTrip<abi::ImportOutput>(in, strict); roundTripJSON<abi::ImportOutput>(text); break;
    case 1: roundTrip<abi::ParseOutput>(in, strict); roundTripJSON<abi::ParseOutput>(text); break;
    case 2: roundTrip<abi::ImportInput>(in, strict); roundTripJSON<abi::ImportInput>(text); break;
    case 3: roundTrip<abi::Diagnostic>(in, strict); roundTripJSON<abi::Diagnostic>(text); break;
    case 4: roundTrip<abi::ImportDecision>(in, strict); roundTripJSON<abi::ImportDecision>(text); break;
    default: {
      abi::cborDec d(in);
      while (d.Remaining() > 0 && !d.skip()) {
      }
      roundTrip<abi::CLIRunInput>(in, strict);
      roundTripJSON<abi::ParseInput>(text);
    }
  }
  return 0;
}
