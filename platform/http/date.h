#pragma once

// HTTP dates as Go's net/http reads and writes them: written in the IMF-fixdate form
// ("Mon, 02 Jan 2006 15:04:05 GMT"), read in that form, the RFC 850 form and asctime's.

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/os/time.h"

namespace vorlane::http {

std::string FormatHTTPDate(const os::Time& t);
// The instant, read as UTC whatever zone name the RFC 850 form carries (Go keeps a named zone's
// offset beside the instant, not in it, where the local zone is UTC).
Result<os::Time> ParseHTTPDate(std::string_view text);

}  // namespace vorlane::http
