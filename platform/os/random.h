#pragma once

// The kernel's cryptographic random source.

#include <cstddef>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::os {

Result<Bytes> RandomBytes(size_t n);

}  // namespace vorlane::os
