#include "internal/wasm/guestoutput.h"

#include <gtest/gtest.h>

namespace vorlane::wasm {
namespace {

// How the host reads any socket's answer: the output record's strict reader, whatever the record.
template <GuestOutputCBOR T>
Error readAnswer(std::span<const uint8_t> answer, T& out) {
  return abi::DecodeCBORStrict(answer, out);
}

TEST(GuestOutputCBOR, RefusesAnUndeclaredTopLevelKey) {
  static_assert(!GuestOutputCBOR<int>);
  const Bytes answer{0xa1, 0x61, 'x', 0x00};
  abi::ImportOutput out;
  EXPECT_EQ(readAnswer(answer, out).Text(), R"(abi: unexpected field "x")");
  abi::ParseOutput parsed;
  EXPECT_EQ(readAnswer(answer, parsed).Text(), R"(abi: unexpected field "x")");
}

}  // namespace
}  // namespace vorlane::wasm
