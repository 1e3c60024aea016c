// Fuzzing the json parser's code, built natively: every answer passes the parsers' common check,
// and every span lies within the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "guests/parser/json/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::parser;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const vorlane::abi::ParseOutput out = ParseJSON(input, Options{.Spans = size % 2 == 0});
  for (const auto& s : out.Spans) {
    if (s.Span.StartOffset < 0 || s.Span.EndOffset > static_cast<int64_t>(size) || s.Span.StartOffset > s.Span.EndOffset) {
      std::abort();
    }
  }
  CheckFuzzedAnswer(out);
  return 0;
}
