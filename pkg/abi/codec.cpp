#include "pkg/abi/codec.h"

namespace vorlane::abi::detail {

Error duplicateKey(std::string_view key) { return Errorf("abi: duplicate key %q", key); }

Error entrySize(uint64_t n) { return Errorf("abi: cbor: an order-preserving map entry holds %d items, want 2", n); }

Result<types::Any> decodeOpenValue(std::string_view text) {
  // One whole JSON value and nothing after it: a byte string from CBOR is checked here.
  json::Reader r = newJSONReader(text);
  auto raw = r.RawValue();
  if (!raw) return std::unexpected(Errorf("abi: open value: %w", raw.error()));
  if (r.Peek()) return std::unexpected(Errorf("abi: open value: unexpected data after the value at byte offset %d", r.Offset()));
  auto v = types::decodeJSONValue<types::Any>(*raw, 0);
  if (!v) return std::unexpected(Errorf("abi: open value: %w", v.error()));
  return v;
}

Result<types::Any> decodeJSONValueText(std::string_view text) {
  json::Reader r = newJSONReader(text);
  auto raw = r.RawValue();
  if (!raw) return std::unexpected(Errorf("abi: json value: %w", raw.error()));
  if (r.Peek()) return std::unexpected(Errorf("abi: json value: unexpected data after the value at byte offset %d", r.Offset()));
  auto v = types::DecodePlainJSONNumberText(*raw);
  if (!v) return std::unexpected(Errorf("abi: json value: %w", v.error()));
  return v;
}

Result<std::string_view> firstJSONValue(std::string_view text) {
  json::ReaderOptions opts;
  opts.NumbersAsText = true;
  json::Reader r(text, opts);
  return r.RawValue();
}

}  // namespace vorlane::abi::detail
