#pragma once

// Plug-in records over the kit's bytes: the call's input read as a record, a record written as
// the call's output. Socket records travel in canonical CBOR; the describe record and the input
// of cli_run travel as JSON, hence the JSON pair. Input is read strictly, as the host reads the
// output: a key the plug-in's records do not declare is refused rather than dropped.
//
// A failure sets the call's error ("read input: ..." or "write output: ..." and the codec's
// message) and the export returns kFailed:
//
//   VORLANE_EXPORT(parse) {
//     auto in = kit::ReadInput<abi::ParseInput>();
//     if (!in) return kit::kFailed;
//     abi::ParseOutput out = ...;
//     return kit::WriteOutput(out);
//   }

#include <string>
#include <utility>

#include "guests/kit/kit.h"
#include "pkg/abi/codec.h"
#include "platform/base/error.h"

namespace vorlane::kit {

namespace detail {

// Sets the call's error to err under prefix and gives the error it set (callers that answer
// kFailed drop it: the call's error is already set).
Error failWith(std::string_view prefix, const Error& err);

// The read record, or the failure set as the call's error.
template <class T>
Result<T> readWith(Error err, T v) {
  if (err) return std::unexpected(failWith("read input", err));
  return std::move(v);
}

// Sets the encoded record as the output; 0, or kFailed with the call's error set.
template <class Encoded>
int32_t writeEncoded(const Result<Encoded>& encoded) {
  if (!encoded) {
    (void)failWith("write output", encoded.error());
    return kFailed;
  }
  return Output(*encoded) ? 0 : kFailed;
}

}  // namespace detail

template <abi::Record T>
Result<T> ReadInput() {
  T v{};
  Error err = abi::DecodeCBORStrict(Input(), v);
  return detail::readWith(std::move(err), std::move(v));
}

template <abi::Record T>
Result<T> ReadInputJSON() {
  T v{};
  Error err = abi::UnmarshalJSONStrict(InputString(), v);
  return detail::readWith(std::move(err), std::move(v));
}

// 0 once the output is set, else kFailed with the call's error set.
template <abi::Record T>
int32_t WriteOutput(const T& v) {
  return detail::writeEncoded(abi::EncodeCBOR(v));
}

template <abi::Record T>
int32_t WriteOutputJSON(const T& v) {
  return detail::writeEncoded(abi::MarshalJSON(v));
}

}  // namespace vorlane::kit
