// Fuzzing the hcl parser's code, built natively: any bytes give one tree and no halt, or the
// null tree and exactly one halt; a tree is compact JSON that the json parser reads to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "guests/parser/json/jsontree.h"
#include "guests/parser/hcl/hcltree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::parser;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const vorlane::abi::ParseOutput out = ParseHCL(input, Options{.Spans = size % 2 == 0});
  int halts = 0;
  for (const auto& d : out.Diagnostics) halts += d.Severity == "halt";
  if (halts > 1) std::abort();
  if (halts == 1) {
    if (out.Tree.Text != "null" || !out.Spans.empty()) std::abort();
    return 0;
  }
  const vorlane::abi::ParseOutput again = ParseJSON(out.Tree.Text, Options{});
  if (!again.Diagnostics.empty() || again.Tree.Text != out.Tree.Text) std::abort();
  return 0;
}
