#pragma once

// What the plug-in host reads a guest's answer into: an output record with a strict CBOR reader.
// The host reports a failure of that read as an output that is not the shape the socket reads,
// with the reader's message attached.

#include <concepts>
#include <cstdint>
#include <span>

#include "pkg/abi/codec.h"
#include "pkg/abi/importoutput.h"
#include "pkg/abi/parse.h"
#include "pkg/abi/policy.h"
#include "platform/base/error.h"

namespace vorlane::wasm {

template <class T>
concept GuestOutputCBOR = requires(T& out, std::span<const uint8_t> answer) {
  { abi::DecodeCBORStrict(answer, out) } -> std::same_as<Error>;
};

static_assert(GuestOutputCBOR<abi::ParseOutput> && GuestOutputCBOR<abi::ImportOutput> &&
              GuestOutputCBOR<abi::PolicyOutput>);

}  // namespace vorlane::wasm
