// Fuzzing the toml parser's code, built natively: every answer passes the parsers' common check.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "guests/parser/json/fuzzcheck.h"
#include "guests/parser/toml/tomltree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::parser;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const vorlane::abi::ParseOutput out = ParseTOML(input, Options{.Spans = size % 2 == 0});
  CheckFuzzedAnswer(out);
  return 0;
}
