#pragma once

// The failure of one file operation, worded as what was being done, the path, and the operating
// system's reason, without writing the path twice.

#include <string>

#include "platform/base/error.h"

namespace vorlane::filefailure {

// doing is a lower-case phrase ("write the cache file"). The text is "<doing> <path>: <reason>";
// the error unwraps to cause, so its kind (a missing file, say) can still be tested for.
Error Wrap(std::string doing, std::string path, Error cause);

}  // namespace vorlane::filefailure
