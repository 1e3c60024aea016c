// Differential test of the standard writer against Go's encoding/json (tools/oracles/json):
// strings and floats generated at random, each written by both sides, compared byte for byte.
//
// Known departure, kept out of the generated strings: the bytes 0x08 and 0x0c, which Go 1.19
// writes as \u0008 and \u000c and we write as \b and \f (as later Go releases do).

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/peer.h"
#include "platform/base/hex.h"
#include "platform/base/strconv.h"
#include "platform/json/writer.h"

namespace vorlane::json {
namespace {

const std::string kOracle = VORLANE_BINARY_DIR "/oracles/json";

std::string randomString(std::mt19937_64& rng) {
  static const std::vector<std::string> pieces = {
      "a", "Z", " ", "<", ">", "&", "\"", "\\", "/", "\n", "\r", "\t", "\x01", "\x1f", "\x7f",
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xFF", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "\xC0\xAF"};
  std::string s;
  const int n = static_cast<int>(rng() % 12);
  for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

double randomDouble(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: {  // any bit pattern
      uint64_t bits = rng();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 1: return static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 1000.0;
    case 2: return std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 160) - 90);
    default: {  // near the exponent-form thresholds
      const double edges[] = {1e-6, 1e21, 9.999999e-7, 1e-7, 999999999999999999999.0, 1.5e-7};
      double e = edges[rng() % 6];
      return (rng() % 2 == 0) ? e : -std::nextafter(e, (rng() % 2 == 0) ? 0.0 : 1e300);
    }
  }
}

TEST(JsonWriterOracleTest, MatchesGoEncodingJSON) {
  std::mt19937_64 rng(20240611);
  std::string input;
  std::vector<std::string> ours;
  for (int i = 0; i < 3000; ++i) {
    std::string s = randomString(rng);
    input += "s " + hex::EncodeToString(s) + "\n";
    std::string out;
    AppendString(out, s);
    ours.push_back(hex::EncodeToString(out));
  }
  for (int i = 0; i < 3000; ++i) {
    const double d = randomDouble(rng);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    input += "f64 " + strconv::FormatUint(bits, 16) + "\n";
    std::string out;
    ours.push_back(AppendFloat(out, d) ? "error" : hex::EncodeToString(out));
  }
  for (int i = 0; i < 1000; ++i) {
    const float f = static_cast<float>(randomDouble(rng));
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    input += "f32 " + strconv::FormatUint(bits, 16) + "\n";
    std::string out;
    ours.push_back(AppendFloat(out, static_cast<double>(f), 32) ? "error" : hex::EncodeToString(out));
  }
  auto got = testsupport::RunWithInput(kOracle, input);
  ASSERT_TRUE(got.has_value()) << "oracle did not run: " << kOracle;
  auto theirs = testsupport::Lines(*got);
  ASSERT_EQ(theirs.size(), ours.size());
  const auto cases = testsupport::Lines(input);
  int failures = 0;
  for (size_t i = 0; i < ours.size() && failures < 10; ++i) {
    if (ours[i] != theirs[i]) {
      ++failures;
      ADD_FAILURE() << cases[i] << ": ours " << ours[i] << ", Go " << theirs[i];
    }
  }
}

}  // namespace
}  // namespace vorlane::json
