#pragma once

// Conditions, located errors and the wordings of failures.

#include "pkg/errors/chain.h"           // IWYU pragma: export
#include "pkg/errors/compiler_error.h"  // IWYU pragma: export
#include "pkg/errors/condition.h"       // IWYU pragma: export
