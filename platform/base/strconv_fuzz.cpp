// Number and quoting text from arbitrary bytes: nothing may crash, and quoting must read back.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/strconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)vorlane::strconv::ParseFloat(in, 64);
  (void)vorlane::strconv::ParseFloat(in, 32);
  (void)vorlane::strconv::ParseInt(in, 0, 64);
  (void)vorlane::strconv::Unquote(in);
  for (const std::string& quoted : {vorlane::strconv::Quote(in), vorlane::strconv::QuoteToASCII(in)}) {
    auto back = vorlane::strconv::Unquote(quoted);
    // Invalid UTF-8 is quoted as \x escapes, so every input reads back byte for byte.
    if (!back || *back != in) std::abort();
  }
  if (auto f = vorlane::strconv::ParseFloat(in, 64)) {
    // The shortest text reads back to the same double.
    auto again = vorlane::strconv::ParseFloat(vorlane::strconv::FormatFloat(*f, 'g', -1, 64), 64);
    if (!again || (*again != *f && *again == *again)) std::abort();
  }
  return 0;
}
