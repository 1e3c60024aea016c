// Name segments from arbitrary bytes: every name reads back from its segment, and a segment that
// reads back is exactly the canonical segment of what it read as.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pkg/namesegment/namesegment.h"

namespace {

bool carried(vorlane::Rune r) { return (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9') || r == '.' || r == '_'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vorlane::namesegment::Encoding enc = vorlane::namesegment::NewEncoding(
      '+', carried,
      {vorlane::namesegment::AdmitsLast([](vorlane::Rune r) { return r != '.'; }),
       vorlane::namesegment::Reserved([](std::string_view s) { return s.substr(0, 3) == "con"; })});
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto back = enc.ReadSegment(enc.Segment(in));
  if (!back || *back != in) std::abort();
  if (auto name = enc.ReadSegment(in); name && enc.Segment(*name) != in) std::abort();
  return 0;
}
