#pragma once

// The string formats the system supports, each checked by a small grammar of its own: email, uri,
// hostname, ipv4, ipv6, uuid, date-time and date. The set is closed; any other name is refused.

#include <string_view>

#include "platform/base/error.h"

namespace vorlane::validator::stringformat {

// Empty when value has the format; otherwise "%q is not a valid %s: %s" (the value, the format,
// the reason). A name outside the set gives CheckName's error.
Error Check(std::string_view name, std::string_view value);

// Empty for a supported name; otherwise "format %q is not supported; the supported formats are
// email, uri, hostname, ipv4, ipv6, uuid, date-time, date".
Error CheckName(std::string_view name);

}  // namespace vorlane::validator::stringformat
