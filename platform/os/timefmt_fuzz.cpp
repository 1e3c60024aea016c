// Time layouts and values from arbitrary bytes (the layout, a line feed, the value): parsing and
// formatting may fail but never crash.

#include <cstdint>
#include <string_view>

#include "platform/os/timefmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::os;
  static const Location kZone = LoadLocation("America/New_York").value_or(Location::UTC());
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\n');
  std::string_view layout = in.substr(0, cut);
  std::string_view value = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  for (const Location& loc : {Location::UTC(), kZone}) {
    if (auto t = ParseTimeInLocation(layout, value, loc)) {
      (void)FormatTime(*t, layout);
      (void)FormatTime(*t, value);
    }
  }
  (void)FormatTime(In(Time{static_cast<int64_t>(size) * 86400 * 365, 0, 0}, kZone), in);
  return 0;
}
