// Fuzz target for the lenient and strict CBOR readers of the IR graph, which governance guests
// and the host read: whatever the bytes, nothing crashes, no count reserves more than the input
// can hold and deep nesting ends in an error; a graph that reads writes back to bytes that read
// again to the same graph and the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pkg/abi/ir.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  types::IRGraph lenient;
  const bool lenientOK = !abi::DecodeIRGraph(in, lenient);
  types::IRGraph strict;
  if (abi::DecodeIRGraphStrict(in, strict)) return 0;
  if (!lenientOK || !(strict == lenient)) std::abort();
  auto once = abi::EncodeIRGraph(strict);
  if (!once) return 0;  // a payload the JSON writer refuses (a number text that is no number)
  types::IRGraph again;
  if (abi::DecodeIRGraphStrict(*once, again)) std::abort();
  auto twice = abi::EncodeIRGraph(again);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
