#include "platform/base/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vorlane::utf8 {
namespace {

using Runes = std::vector<std::pair<Rune, int>>;  // rune and width, in order

constexpr Rune E = kRuneError;

struct Sequence {
  std::string bytes;
  Runes runes;
  const char* what;
};

const Sequence kSequences[] = {
    {"", {}, "empty"},
    {"a", {{'a', 1}}, "ASCII"},
    {std::string(1, '\0'), {{0, 1}}, "NUL"},
    {"\x7f", {{0x7F, 1}}, "last ASCII"},
    {"\xc2\x80", {{0x80, 2}}, "first of two bytes"},
    {"\xdf\xbf", {{0x7FF, 2}}, "last of two bytes"},
    {"\xe0\xa0\x80", {{0x800, 3}}, "first of three bytes"},
    {"\xed\x9f\xbf", {{0xD7FF, 3}}, "below the surrogates"},
    {"\xee\x80\x80", {{0xE000, 3}}, "above the surrogates"},
    {"\xef\xbf\xbd", {{0xFFFD, 3}}, "a real U+FFFD"},
    {"\xef\xbf\xbf", {{0xFFFF, 3}}, "last of three bytes"},
    {"\xf0\x90\x80\x80", {{0x10000, 4}}, "first of four bytes"},
    {"\xf4\x8f\xbf\xbf", {{0x10FFFF, 4}}, "MaxRune"},
    {"a\xe2\x82\xac\xf0\x9f\x98\x80z", {{'a', 1}, {0x20AC, 3}, {0x1F600, 4}, {'z', 1}}, "mixed"},
    // Each invalid byte is one error of width 1, and decoding resumes at the next byte.
    {"\x80", {{E, 1}}, "lone continuation"},
    {"\xbf\x80", {{E, 1}, {E, 1}}, "two continuations"},
    {"\xc0\x80", {{E, 1}, {E, 1}}, "overlong NUL"},
    {"\xc1\xbf", {{E, 1}, {E, 1}}, "overlong two bytes"},
    {"\xe0\x80\xaf", {{E, 1}, {E, 1}, {E, 1}}, "overlong slash in three bytes"},
    {"\xe0\x9f\xbf", {{E, 1}, {E, 1}, {E, 1}}, "overlong U+07FF"},
    {"\xf0\x8f\xbf\xbf", {{E, 1}, {E, 1}, {E, 1}, {E, 1}}, "overlong U+FFFF"},
    {"\xed\xa0\x80", {{E, 1}, {E, 1}, {E, 1}}, "surrogate U+D800"},
    {"\xed\xbf\xbf", {{E, 1}, {E, 1}, {E, 1}}, "surrogate U+DFFF"},
    {"\xf4\x90\x80\x80", {{E, 1}, {E, 1}, {E, 1}, {E, 1}}, "U+110000"},
    {"\xf5\x80\x80\x80", {{E, 1}, {E, 1}, {E, 1}, {E, 1}}, "lead byte F5"},
    {"\xfe\xff", {{E, 1}, {E, 1}}, "FE and FF"},
    {"\xc2", {{E, 1}}, "truncated two bytes"},
    {"\xe2\x82", {{E, 1}, {E, 1}}, "truncated three bytes"},
    {"\xf0\x9f\x98", {{E, 1}, {E, 1}, {E, 1}}, "truncated four bytes"},
    {"\xe2\x82z", {{E, 1}, {E, 1}, {'z', 1}}, "ASCII cuts a sequence"},
    {"\xe2\x82\xac\xac", {{0x20AC, 3}, {E, 1}}, "extra continuation after a rune"},
    {"\xf0\xe2\x82\xac", {{E, 1}, {0x20AC, 3}}, "lead byte before a rune"},
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.what; }

class Utf8Sequences : public testing::TestWithParam<Sequence> {};

// Forwards, backwards, counting and validity agree on every sequence.
TEST_P(Utf8Sequences, DecodeBothWays) {
  const Sequence& c = GetParam();
  const std::string_view s = c.bytes;

  Runes forward;
  for (std::string_view rest = s; !rest.empty();) {
    const Decoded d = DecodeRune(rest);
    ASSERT_GT(d.size, 0);
    forward.emplace_back(d.rune, d.size);
    rest.remove_prefix(static_cast<size_t>(d.size));
  }
  EXPECT_EQ(forward, c.runes);

  Runes backward;
  for (std::string_view rest = s; !rest.empty();) {
    const Decoded d = DecodeLastRune(rest);
    ASSERT_GT(d.size, 0);
    backward.emplace_back(d.rune, d.size);
    rest.remove_suffix(static_cast<size_t>(d.size));
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, c.runes);

  EXPECT_EQ(RuneCount(s), static_cast<int>(c.runes.size()));
  const bool valid = std::none_of(c.runes.begin(), c.runes.end(), [](const auto& p) { return p.second == 1 && p.first == E; });
  EXPECT_EQ(ValidString(s), valid);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Sequences, testing::ValuesIn(kSequences), [](const auto& info) {
  std::string name = info.param.what;
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
});

TEST(Utf8, EmptyInputDecodesAsZeroWidthError) {
  EXPECT_EQ(DecodeRune("").rune, kRuneError);
  EXPECT_EQ(DecodeRune("").size, 0);
  EXPECT_EQ(DecodeLastRune("").rune, kRuneError);
  EXPECT_EQ(DecodeLastRune("").size, 0);
}

TEST(Utf8, FullRuneOnPrefixes) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},
      {"\xc2", false},
      {"\xe2", false},
      {"\xe2\x82", false},
      {"\xf0\x9f\x98", false},
      {"\xe0\x80", true},      // second byte already out of range: one error byte
      {"\xf0\x9f" "a", true},  // third byte not a continuation
      {"\xff", true},
      {"\x80", true},
      {"\xe2\x82\xac" "rest", true},
  };
  for (const auto& [s, full] : cases) EXPECT_EQ(FullRune(s), full) << testing::PrintToString(std::string(s));
}

TEST(Utf8, EncodeAtTheBoundaries) {
  const struct {
    Rune r;
    std::string_view bytes;  // invalid runes encode as U+FFFD
    int len;
  } cases[] = {
      {0, std::string_view("\0", 1), 1},
      {0x7F, "\x7f", 1},
      {0x80, "\xc2\x80", 2},
      {0x7FF, "\xdf\xbf", 2},
      {0x800, "\xe0\xa0\x80", 3},
      {0xD7FF, "\xed\x9f\xbf", 3},
      {0xD800, "\xef\xbf\xbd", -1},
      {0xDFFF, "\xef\xbf\xbd", -1},
      {0xE000, "\xee\x80\x80", 3},
      {0xFFFF, "\xef\xbf\xbf", 3},
      {0x10000, "\xf0\x90\x80\x80", 4},
      {0x10FFFF, "\xf4\x8f\xbf\xbf", 4},
      {0x110000, "\xef\xbf\xbd", -1},
      {-1, "\xef\xbf\xbd", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    EXPECT_EQ(EncodeRune(c.r), c.bytes);
    EXPECT_EQ(RuneLen(c.r), c.len);
    EXPECT_EQ(ValidRune(c.r), c.len > 0);
    std::string out = "x";
    AppendRune(out, c.r);
    EXPECT_EQ(out, "x" + std::string(c.bytes));
    if (c.len > 0) {
      const Decoded d = DecodeRune(c.bytes);
      EXPECT_EQ(d.rune, c.r);
      EXPECT_EQ(d.size, c.len);
    }
  }
}

}  // namespace
}  // namespace vorlane::utf8
