#pragma once

// The records guest's own record under the plug-in records' convention, shared with the engine's
// tests that encode it: an open value, an order-preserving map and doubles, kinds that the
// socket records of pkg/abi do not use yet but later records (the IR) do.

#include <cstdint>
#include <vector>

#include "pkg/abi/codec.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"

namespace vorlane::guesttest {

struct OpenRecord {
  types::Any Value;
  types::OrderedMap<int64_t> Counts;
  std::vector<double> Numbers;
};

}  // namespace vorlane::guesttest

namespace vorlane::record {

template <>
struct Fields<guesttest::OpenRecord> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("value", &guesttest::OpenRecord::Value, omitempty),
                                      field("counts", &guesttest::OpenRecord::Counts, omitempty),
                                      field("numbers", &guesttest::OpenRecord::Numbers));
};

}  // namespace vorlane::record
