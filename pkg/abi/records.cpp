// The eight operations of every plug-in record, instantiated once here: users of the records
// link these instead of instantiating them again, and the guests' build compiles them all.

#include "pkg/abi/records.h"

#define VORLANE_ABI_INSTANTIATE(T)                                                  \
  template Result<std::string> MarshalJSON<T>(const T&);                            \
  template Error UnmarshalJSON<T>(std::string_view, T&);                            \
  template Error UnmarshalJSONStrict<T>(std::string_view, T&);                      \
  template Result<Bytes> EncodeCBOR<T>(const T&);                                   \
  template Error appendCBOR<T>(Bytes&, const T&);                                   \
  template Error DecodeCBOR<T>(std::span<const uint8_t>, T&);                       \
  template Error decodeCBOR<T>(cborDec&, T&);                                       \
  template Error DecodeCBORStrict<T>(std::span<const uint8_t>, T&);

namespace vorlane::abi {
VORLANE_ABI_RECORDS(VORLANE_ABI_INSTANTIATE)
}  // namespace vorlane::abi
