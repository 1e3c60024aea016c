// The check every parser's fuzz target makes of one answer: one tree and no halt, or the null tree
// and exactly one halt; a tree is compact JSON that the json parser reads to itself. A broken
// answer aborts, which is how libFuzzer learns of it.
#pragma once

#include <cstdlib>

#include "guests/parser/json/jsontree.h"

namespace vorlane::parser {

inline void CheckFuzzedAnswer(const abi::ParseOutput& out) {
  int halts = 0;
  for (const auto& d : out.Diagnostics) halts += d.Severity == "halt";
  if (halts > 1) std::abort();
  if (halts == 1) {
    if (out.Tree.Text != "null" || !out.Spans.empty()) std::abort();
    return;
  }
  const abi::ParseOutput again = ParseJSON(out.Tree.Text, Options{});
  if (!again.Diagnostics.empty() || again.Tree.Text != out.Tree.Text) std::abort();
}

}  // namespace vorlane::parser
