#include "platform/base/hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include "platform/testsupport/peer.h"

namespace vorlane::hex {
namespace {

TEST(HexTest, EncodeAndDecode) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  std::string text = EncodeToString(all);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(text.size() - 8), "fcfdfeff");
  EXPECT_EQ(DecodeString(text), all);
  EXPECT_EQ(EncodeToString(std::string_view("\x00\xAB", 2)), "00ab");
  EXPECT_EQ(DecodeString("DEADbeef"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(DecodeString(""), Bytes{});
}

TEST(HexTest, ErrorsInGoOrder) {
  struct Case {
    std::string_view in;
    int invalid;  // the byte reported, or -1 for ErrLength
    std::string_view text;
  };
  const Case cases[] = {
      {"abc", -1, "encoding/hex: odd length hex string"},
      {"g", 'g', "encoding/hex: invalid byte: U+0067 'g'"},  // an invalid odd byte before the length
      {"0g", 'g', "encoding/hex: invalid byte: U+0067 'g'"},
      {"zz0", 'z', "encoding/hex: invalid byte: U+007A 'z'"},  // the first of a bad pair
      {"00 1", ' ', "encoding/hex: invalid byte: U+0020 ' '"},
      {"0\n", '\n', "encoding/hex: invalid byte: U+000A"},  // not printable: no quoted form
      {"\xe9", 0xE9, "encoding/hex: invalid byte: U+00E9 '\xc3\xa9'"},
      {"0\xa0", 0xA0, "encoding/hex: invalid byte: U+00A0"},
      {"0\xad", 0xAD, "encoding/hex: invalid byte: U+00AD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeToString(c.in));
    Result<Bytes> got = DecodeString(c.in);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.text);
    const InvalidByteError* e = As<InvalidByteError>(got.error());
    if (c.invalid < 0) {
      EXPECT_TRUE(Is(got.error(), ErrLength()));
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->Byte, c.invalid);
    }
  }
}

// Every byte value as an invalid digit (its %#U text), and seeded random near-hex text, against
// Go; random bytes of many lengths encoded, against Python.
TEST(HexTest, MatchesGoAndPython) {
  std::mt19937 rng(11);
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) inputs.push_back("0" + std::string(1, static_cast<char>(b)));
  const std::string_view pool = "09afAFgG \x80\xff";
  for (int i = 0; i < 300; ++i) {
    std::string s;
    for (size_t n = rng() % 9; n > 0; --n) s += pool[rng() % pool.size()];
    inputs.push_back(std::move(s));
  }
  std::string request, want;
  for (const std::string& s : inputs) {
    request += "hex " + EncodeToString(s) + "\n";
    Result<Bytes> r = DecodeString(s);
    want += r ? "ok " + EncodeToString(*r) + "\n" : "err " + r.error().Text() + "\n";
  }
  std::optional<std::string> got = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/encoding", request);
  ASSERT_TRUE(got) << "the Go oracle did not run";
  EXPECT_EQ(*got, want);

  request.clear();
  want.clear();
  for (size_t n = 0; n < 100; n += 1 + n / 10) {
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    // The request is in hex too, so compare what Python makes of the bytes the request carries.
    std::string text = EncodeToString(b);
    request += "hex " + text + "\n";
    want += text + "\n";
    ASSERT_EQ(DecodeString(text), b);
  }
  got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/platform/base/testdata/encoding_peer.py", request);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, want);
}

}  // namespace
}  // namespace vorlane::hex
