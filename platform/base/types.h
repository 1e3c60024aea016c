#pragma once

#include <cstdint>
#include <vector>

namespace vorlane {

// Binary content.
using Bytes = std::vector<uint8_t>;

// A Unicode code point as Go's rune: signed, so that out-of-range values stay representable.
using Rune = int32_t;

}  // namespace vorlane
