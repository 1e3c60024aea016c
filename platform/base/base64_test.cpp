#include "platform/base/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>

#include "platform/base/hex.h"
#include "platform/testsupport/peer.h"

namespace vorlane::base64 {
namespace {

// The four encodings and their strict forms, by the names the oracles use.
struct Named {
  const char* name;
  Encoding enc;
};
const Named kEncodings[] = {
    {"std", StdEncoding},
    {"url", URLEncoding},
    {"rawstd", RawStdEncoding},
    {"rawurl", RawURLEncoding},
    {"std-strict", StdEncoding.Strict()},
    {"url-strict", URLEncoding.Strict()},
    {"rawstd-strict", RawStdEncoding.Strict()},
    {"rawurl-strict", RawURLEncoding.Strict()},
};

const Encoding& byName(std::string_view name) {
  for (const Named& n : kEncodings) {
    if (n.name == name) return n.enc;
  }
  Fatal("no such encoding");
}

// The result as the oracles print it.
std::string describe(const Result<Bytes>& r) {
  if (!r) return "err " + r.error().Text();
  return "ok " + hex::EncodeToString(*r);
}

std::string hexOf(std::string_view s) { return hex::EncodeToString(s); }

static_assert(StdEncoding.PadChar() == kStdPadding && !StdEncoding.IsStrict());
static_assert(RawURLEncoding.PadChar() == kNoPadding && RawURLEncoding.Strict().IsStrict());

TEST(Base64Test, RFC4648VectorsEncodeAndDecode) {
  struct Case {
    std::string_view plain, std, raw;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    Bytes plain(c.plain.begin(), c.plain.end());
    EXPECT_EQ(StdEncoding.EncodeToString(c.plain), c.std);
    EXPECT_EQ(StdEncoding.EncodeToString(plain), c.std);
    EXPECT_EQ(RawStdEncoding.EncodeToString(c.plain), c.raw);
    EXPECT_EQ(StdEncoding.EncodedLen(c.plain.size()), c.std.size());
    EXPECT_EQ(RawStdEncoding.EncodedLen(c.plain.size()), c.raw.size());
    EXPECT_EQ(StdEncoding.DecodeString(c.std), plain);
    EXPECT_EQ(RawStdEncoding.DecodeString(c.raw), plain);
    EXPECT_EQ(StdEncoding.Strict().DecodeString(c.std), plain);
  }
}

TEST(Base64Test, AlphabetsDifferInTheLastTwoSymbols) {
  const Bytes b = {0xFB, 0xFF, 0xBF, 0xFE};
  EXPECT_EQ(StdEncoding.EncodeToString(b), "+/+//g==");
  EXPECT_EQ(URLEncoding.EncodeToString(b), "-_-__g==");
  EXPECT_EQ(RawURLEncoding.EncodeToString(b), "-_-__g");
  EXPECT_EQ(URLEncoding.DecodeString("-_-__g=="), b);
  EXPECT_FALSE(URLEncoding.DecodeString("+/+//g=="));
  EXPECT_FALSE(StdEncoding.DecodeString("-_-__g=="));
}

TEST(Base64Test, CustomPaddingAndAlphabet) {
  Encoding star = StdEncoding.WithPadding('*');
  EXPECT_EQ(star.EncodeToString("f"), "Zg**");
  EXPECT_EQ(star.DecodeString("Zg**"), Bytes{'f'});
  EXPECT_FALSE(star.DecodeString("Zg=="));
  Encoding reversed = NewEncoding("/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA");
  EXPECT_EQ(reversed.EncodeToString(std::string_view("\0\0\0", 3)), "////");
  EXPECT_EQ(reversed.DecodeString("+///"), (Bytes{0x04, 0, 0}));
}

TEST(Base64Test, DecodedLenBoundsTheOutput) {
  EXPECT_EQ(StdEncoding.DecodedLen(8), 6u);
  EXPECT_EQ(StdEncoding.DecodedLen(7), 3u);
  EXPECT_EQ(RawStdEncoding.DecodedLen(7), 5u);
  EXPECT_EQ(RawStdEncoding.DecodedLen(6), 4u);
}

// Offsets as Go 1.19 reports them (checked against the oracle below as well).
TEST(Base64Test, DecodeErrorsAndLineBreaks) {
  struct Case {
    const char* enc;
    std::string_view in;
    int64_t offset;  // -1: decodes to want
    std::string_view want;
  };
  const Case cases[] = {
      {"std", "Zm9v\r\nYmFy", -1, "foobar"},
      {"std", "Zg=\n=", -1, "f"},
      {"std", "Zm8=\n", -1, "fo"},
      {"std", "\n\n", -1, ""},
      {"std", "Zm9=\r\n", -1, "fo"},  // non-zero trailing bits pass unless strict
      {"std", "Zm9v!mFy", 4, ""},     // not in the alphabet
      {"std", "Zm9vYg", 4, ""},       // padding missing: the start of the group
      {"std", "Zm9vYg=", 7, ""},      // half the padding: the end of the input
      {"std", "Zm9vYg=x", 6, ""},     // second padding byte wrong: the first one
      {"std", "Zm9vY===", 5, ""},     // padding after one symbol
      {"std", "=", 0, ""},
      {"std", "Z", 0, ""},
      {"std", "Zm9v\nZ", 5, ""},
      {"std", "Zm\n9v\nYg", 6, ""},  // Go subtracts the symbol count, not the bytes read
      {"std", "Zm8=Zm8=", 4, ""},    // data after padding
      {"std", "Zm8=\n\nx", 6, ""},
      {"std", "Zg=\n", 4, ""},
      {"rawstd", "Zm8=", 3, ""},  // no padding byte at all
      {"rawstd", "Zm9vY", 4, ""},
      {"url", "Zm+v", 2, ""},
      {"std-strict", "Zm9=", 3, ""},
      {"std-strict", "Zh==", 2, ""},
      {"std-strict", "Zm9=\r\n", 5, ""},  // counted after the skipped line break
      {"rawstd-strict", "Zh", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enc) + " " + hexOf(c.in));
    Result<Bytes> got = byName(c.enc).DecodeString(c.in);
    if (c.offset < 0) {
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(*got, Bytes(c.want.begin(), c.want.end()));
      continue;
    }
    ASSERT_FALSE(got);
    const CorruptInputError* e = As<CorruptInputError>(got.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Offset, c.offset);
    EXPECT_EQ(got.error().Text(), "illegal base64 data at input byte " + std::to_string(c.offset));
  }
}

// Encoding of seeded random bytes of every length up to 200 and a few large ones, against Python.
TEST(Base64Test, EncodeMatchesPython) {
  std::mt19937 rng(20240601);
  std::vector<Bytes> inputs;
  for (size_t n = 0; n <= 200; ++n) inputs.emplace_back(n);
  for (size_t n : {4095u, 65536u, 100001u}) inputs.emplace_back(n);
  for (Bytes& b : inputs) {
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  }
  const char* names[] = {"std", "url", "rawstd", "rawurl"};
  std::string request, want;
  for (const Bytes& b : inputs) {
    for (const char* name : names) {
      request += std::string(name) + " " + hex::EncodeToString(b) + "\n";
      std::string enc = byName(name).EncodeToString(b);
      want += enc + "\n";
      Result<Bytes> back = byName(name).DecodeString(enc);
      ASSERT_TRUE(back) << name << " " << b.size();
      ASSERT_EQ(*back, b) << name << " " << b.size();
    }
  }
  std::optional<std::string> got =
      testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/platform/base/testdata/encoding_peer.py", request);
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == want) << "first differing line: " << [&] {
    std::vector<std::string> g = testsupport::Lines(*got), w = testsupport::Lines(want);
    for (size_t i = 0; i < std::min(g.size(), w.size()); ++i) {
      if (g[i] != w[i]) return "python " + g[i].substr(0, 80) + " ours " + w[i].substr(0, 80);
    }
    return std::string("(line counts differ)");
  }();
}

// Seeded random near-base64 text (symbols of both alphabets, padding, line breaks, junk, and valid
// encodings with one byte changed), decoded by every encoding here and by Go.
TEST(Base64Test, DecodeMatchesGo) {
  std::mt19937 rng(7);
  const std::string_view pool = "AQZgm8v9+/-_====\n\r\n *\xff";
  std::vector<std::string> inputs;
  for (int i = 0; i < 1500; ++i) {
    std::string s;
    if (i % 2 == 0) {
      size_t n = rng() % 24;
      for (size_t k = 0; k < n; ++k) s += pool[rng() % pool.size()];
    } else {
      Bytes b(rng() % 16);
      for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
      s = kEncodings[rng() % 4].enc.EncodeToString(b);
      size_t at = s.empty() ? 0 : rng() % s.size();
      switch (rng() % 4) {
        case 0: s.insert(at, 1, pool[rng() % pool.size()]); break;
        case 1: if (!s.empty()) s[at] = pool[rng() % pool.size()]; break;
        case 2: if (!s.empty()) s.erase(at, 1); break;
        default: break;
      }
    }
    inputs.push_back(std::move(s));
  }
  std::string request, want;
  for (const std::string& s : inputs) {
    for (const Named& n : kEncodings) {
      request += std::string(n.name) + " " + hexOf(s) + "\n";
      want += describe(n.enc.DecodeString(s)) + "\n";
    }
  }
  std::optional<std::string> got = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/encoding", request);
  ASSERT_TRUE(got) << "the Go oracle did not run";
  std::vector<std::string> g = testsupport::Lines(*got), w = testsupport::Lines(want), req = testsupport::Lines(request);
  ASSERT_EQ(g.size(), w.size());
  int failures = 0;
  for (size_t i = 0; i < g.size() && failures < 10; ++i) {
    if (g[i] != w[i]) {
      ++failures;
      ADD_FAILURE() << req[i] << ": go " << g[i] << ", ours " << w[i];
    }
  }
}

}  // namespace
}  // namespace vorlane::base64
