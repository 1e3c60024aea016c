#pragma once

// HTTP dates as Go's net/http reads and writes them: written in the IMF-fixdate form
// ("Mon, 02 Jan 2006 15:04:05 GMT"), read in that form, the RFC 850 form and asctime's.

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/os/time.h"

namespace vorlane::http {

std::string FormatHTTPDate(const os::Time& t);
// The instant, as Go's http.ParseTime reads it through time.Parse and the three layouts: a zone name
// of the RFC 850 form that the local zone does not have leaves the clock reading as UTC. The
// result is written in UTC.
Result<os::Time> ParseHTTPDate(std::string_view text);

}  // namespace vorlane::http
