#pragma once

// For the package's tests: how many nodes the registry holds now.

#include <cstddef>

namespace vorlane::nodeorigin {

size_t entryCount();

}  // namespace vorlane::nodeorigin
