#include "platform/http/date.h"

#include <array>

#include "platform/base/strconv.h"
#include "platform/os/timefmt.h"
#include "platform/os/timezone.h"

namespace vorlane::http {

namespace {

// Go's http.TimeFormat, and the two older forms http.ParseTime also reads.
constexpr std::string_view kTimeFormat = "Mon, 02 Jan 2006 15:04:05 GMT";
constexpr std::string_view kLayoutRFC850 = "Monday, 02-Jan-06 15:04:05 MST";
constexpr std::array<std::string_view, 3> kLayouts = {kTimeFormat, kLayoutRFC850, os::kLayoutANSIC};

}  // namespace

std::string FormatHTTPDate(const os::Time& t) {
  return os::FormatTime(os::In(t.UTC(), os::Location::UTC()), kTimeFormat);
}

Result<os::Time> ParseHTTPDate(std::string_view text) {
  for (std::string_view layout : kLayouts) {
    if (auto t = os::ParseTime(layout, text)) return t->T.UTC();
  }
  return std::unexpected(New("parsing time " + strconv::Quote(text) + ": not an HTTP date"));
}

}  // namespace vorlane::http
