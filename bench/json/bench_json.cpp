// Decode and re-encode a 20 MB document of mixed content (objects, arrays, text with escapes and
// non-ASCII characters, integers, floats, literals), with our strict value reader and standard
// writer, nlohmann-json and simdjson on the same input. Prints throughput and ratios.

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "platform/json/value.h"

namespace {

std::string makeDocument(size_t target) {
  std::mt19937_64 rng(7);
  const char* words[] = {"alpha", "beta", "gamma", "d\\u00e9lta", "\xE2\x82\xAC uro", "line\\nbreak", "<tag>",
                         "quote\\\"d", "plain text with some length to it", "x"};
  std::string s = "[";
  bool first = true;
  int id = 0;
  while (s.size() < target) {
    if (!first) s += ",";
    first = false;
    s += "{\"id\":" + std::to_string(id++);
    s += ",\"name\":\"" + std::string(words[rng() % 10]) + "\"";
    s += ",\"price\":" + std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100);
    s += ",\"ratio\":" + std::to_string(static_cast<double>(rng() % 1000000) / 7.0);
    s += ",\"active\":" + std::string(rng() % 2 ? "true" : "false");
    s += ",\"note\":null";
    s += ",\"tags\":[";
    for (int i = 0, n = static_cast<int>(rng() % 5); i < n; ++i) s += (i ? ",\"" : "\"") + std::string(words[rng() % 10]) + "\"";
    s += "],\"dims\":{\"w\":" + std::to_string(rng() % 1000) + ",\"h\":" + std::to_string(rng() % 1000) +
         ",\"nested\":{\"deep\":[1,2,[3,4,{\"k\":-5e-3}]]}}}";
  }
  s += "]";
  return s;
}

struct Timing {
  double decode = 1e30, encode = 1e30;
  double total() const { return decode + encode; }
};

template <class Decode, class Encode>
void measure(Timing& best, Decode&& decode, Encode&& encode) {
  auto t0 = std::chrono::steady_clock::now();
  auto v = decode();
  auto t1 = std::chrono::steady_clock::now();
  encode(v);
  auto t2 = std::chrono::steady_clock::now();
  best.decode = std::min(best.decode, std::chrono::duration<double>(t1 - t0).count());
  best.encode = std::min(best.encode, std::chrono::duration<double>(t2 - t1).count());
}

}  // namespace

int main() {
  const std::string doc = makeDocument(20u << 20);
  const double mb = static_cast<double>(doc.size()) / (1 << 20);
  size_t sink = 0;

  simdjson::dom::parser parser;
  Timing ours, nl, simd;
  // Rounds alternate between the libraries so that a busy machine slows them alike.
  for (int round = 0; round < 7; ++round) {
    measure(
        ours, [&] { return *vorlane::json::Value::Parse(doc); }, [&](const auto& v) { sink += v.JSON().size(); });
    measure(
        nl, [&] { return nlohmann::json::parse(doc); }, [&](const auto& v) { sink += v.dump().size(); });
    measure(
        simd,
        [&] {
          simdjson::dom::element e;
          if (parser.parse(doc).get(e)) std::abort();
          return e;
        },
        [&](const auto& e) { sink += simdjson::minify(e).size(); });
  }
  auto row = [&](const char* name, const Timing& t) {
    std::printf("  %-9s decode %7.1f MB/s  encode %7.1f MB/s  both %7.1f MB/s", name, mb / t.decode, mb / t.encode,
                mb / t.total());
    if (&t != &ours) std::printf("   vorlane/%s throughput: %.2fx", name, t.total() / ours.total());
    std::printf("\n");
  };
  std::printf("json decode+encode of %.1f MB (sink %zu)\n", mb, sink);
  row("vorlane", ours);
  row("nlohmann", nl);
  row("simdjson", simd);
  return 0;
}
