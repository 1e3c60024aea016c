// bench_compactform: compiles a compact schema of one properties mapping of n keys for n = 25 000
// and n = 50 000; prints both times and their ratio, and fails when doubling the keys takes more
// than 2.5 times as long (a cost that grows with the square of the keys gives about 4).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "pkg/compactform/compactform.h"
#include "pkg/errors/condition.h"
#include "pkg/refcycle/refcycle.h"
#include "pkg/types/orderedmap.h"
#include "platform/yaml/parse.h"

namespace {

std::string schema(int keys) {
  std::string out = "properties:\n";
  for (int i = 0; i < keys; ++i) out += "  p" + std::to_string(i) + ": {type: integer, min: 1}\n";
  return out;
}

// The best of a few compilations, in seconds; negative when one fails.
double compileSeconds(int keys) {
  auto doc = vorlane::yaml::Parse(schema(keys));
  if (!doc) {
    std::fprintf(stderr, "bench_compactform: %s\n", doc.error().Text().c_str());
    return -1;
  }
  double best = 1e30;
  for (int r = 0; r < 3; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    auto got = vorlane::compactform::Compile(doc->get());
    auto t1 = std::chrono::steady_clock::now();
    if (!got) {
      std::fprintf(stderr, "bench_compactform: %s\n", got.error().Text().c_str());
      return -1;
    }
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  vorlane::errors::Init();
  vorlane::types::Init();
  vorlane::refcycle::Init();
  vorlane::compactform::Init();
  const double small = compileSeconds(25000);
  const double large = compileSeconds(50000);
  if (small < 0 || large < 0) return 1;
  const double ratio = large / small;
  std::printf("compact schema of 25000 keys: %.3f s\n", small);
  std::printf("compact schema of 50000 keys: %.3f s\n", large);
  std::printf("ratio 50000/25000 keys: %.2f (at most 2.5)\n", ratio);
  return ratio <= 2.5 ? 0 : 1;
}
