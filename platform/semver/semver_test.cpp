#include "platform/semver/semver.h"

#include <gtest/gtest.h>

namespace vorlane::semver {
namespace {

Version v(std::string_view text) {
  auto out = Version::Parse(text);
  if (!out) ADD_FAILURE() << text << ": " << out.error().Text();
  return out.value_or(Version());
}

TEST(VersionTest, LenientAndStrictParsing) {
  Version held = v("v1.2");
  EXPECT_EQ(held.String(), "1.2.0");
  EXPECT_EQ(held.Original(), "v1.2");
  EXPECT_FALSE(Version::ParseStrict("v1.2.0"));
  EXPECT_FALSE(Version::ParseStrict("1.2"));
  auto exact = Version::ParseStrict("1.2.3-rc.1+build.5");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->Prerelease(), "rc.1");
  EXPECT_EQ(exact->Metadata(), "build.5");
  // The conditions are the reference's, matched by identity.
  EXPECT_EQ(Version::ParseStrict("01.2.3").error(), ErrSegmentStartsZero());
  EXPECT_EQ(Version::ParseStrict("").error(), ErrEmptyString());
  EXPECT_EQ(Version::Parse("1.2.3-b@d").error(), ErrInvalidSemVer());
  EXPECT_EQ(Version::Parse("1.2.3-01").error(), ErrSegmentStartsZero());
}

TEST(VersionTest, PrecedenceIgnoresBuildMetadata) {
  // Semantic Versioning 2.0.0's own example order.
  const char* order[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"};
  for (size_t i = 0; i + 1 < std::size(order); i++) {
    EXPECT_LT(v(order[i]).Compare(v(order[i + 1])), 0) << order[i] << " < " << order[i + 1];
    EXPECT_GT(v(order[i + 1]).Compare(v(order[i])), 0);
  }
  EXPECT_TRUE(v("1.0.0+a").Equal(v("1.0.0+b")));
  EXPECT_TRUE(v("v1.2").Equal(v("1.2.0")));
}

bool admits(std::string_view constraint, std::string_view version) {
  auto c = Constraints::Parse(constraint);
  if (!c) ADD_FAILURE() << constraint << ": " << c.error().Text();
  return c && c->Check(v(version));
}

TEST(ConstraintsTest, CaretRanges) {
  struct Case {
    const char* range;
    const char* lowest;  // admitted
    const char* below;   // the version just under the lowest, refused
    const char* top;     // the first version above the range, refused
  } cases[] = {
      {"^1.2.3", "1.2.3", "1.2.2", "2.0.0"}, {"^1.2", "1.2.0", "1.1.9", "2.0.0"}, {"^1", "1.0.0", "0.9.9", "2.0.0"},
      {"^0.2.3", "0.2.3", "0.2.2", "0.3.0"}, {"^0.2", "0.2.0", "0.1.9", "0.3.0"}, {"^0.0.3", "0.0.3", "0.0.2", "0.0.4"},
      {"^0.0", "0.0.0", "0.0.0", "0.1.0"},   {"^0", "0.0.0", "0.0.0", "1.0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(admits(c.range, c.lowest)) << c.range;
    if (std::string_view(c.below) != c.lowest) {
      EXPECT_FALSE(admits(c.range, c.below)) << c.range;
    }
    EXPECT_FALSE(admits(c.range, c.top)) << c.range;
  }
  EXPECT_TRUE(admits("^1.2.0", "1.9.0+build"));
}

TEST(ConstraintsTest, PrereleasesOnlyWhenNamed) {
  EXPECT_FALSE(admits("^1.0.0", "1.2.0-rc.1"));
  EXPECT_TRUE(admits(">=1.2.0-alpha", "1.2.0-rc.1"));
  EXPECT_FALSE(admits("*", "1.0.0-rc.1"));
  auto c = Constraints::Parse("^1.0.0 || ~2.1");
  ASSERT_TRUE(c);
  Constraints::Verdict verdict = c->Validate(v("1.5.0-beta"));
  EXPECT_FALSE(verdict.Ok);
  ASSERT_EQ(verdict.Reasons.size(), 1u);
  EXPECT_EQ(verdict.Reasons[0].Text(),
            "1.5.0-beta is a prerelease version and the constraint is only looking for release versions");
}

TEST(ConstraintsTest, GrammarAndErrors) {
  EXPECT_TRUE(admits("1.2 - 1.4", "1.4.9"));
  EXPECT_FALSE(admits("1.2 - 1.4", "1.5.0"));
  EXPECT_TRUE(admits(">= 1.2, < 2 || 3.x", "3.4.0"));
  EXPECT_TRUE(admits(">1.0 <1.4 !=1.2.x", "1.3.0"));
  EXPECT_FALSE(admits(">1.0 <1.4 !=1.2.x", "1.2.5"));
  auto c = Constraints::Parse("1.2 - 1.4 || >3");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->String(), ">=1.2 <=1.4 || >3");
  EXPECT_EQ(Constraints::Parse(">1 || nope").error().Text(), "improper constraint:  nope");
  EXPECT_EQ(Constraints::Parse("").error().Text(), "improper constraint: ");
  EXPECT_EQ(Constraints::Parse(">1.x-01").error().Text(), "constraint Parser Error");
}

TEST(CaretPinTest, OnlyOneCaretComparisonIsAPin) {
  struct Case {
    const char* text;
    bool pin;
  } cases[] = {
      {"^1", true},         {"^1.2", true},          {"^1.2.3", true},     {"^v1.2.3", true},
      {"^0.0.3", true},     {"^1.2.3-rc.1+b.5", true}, {"^01.2", true},      {"^1.x", false},
      {"^*", false},        {"^x", false},           {"^1 || ^2", false},  {"^1, <1.5", false},
      {"^1 <1.5", false},   {"^", false},            {"^ 1.0.0", false},   {"^1.0.0 ", false},
      {"^1.2.3.4", false},  {"1.2.3", false},        {"", false},          {"~1.2", false},
      {"^^1", false},       {"^1.2.3-", false},      {"^1.2.3-a..b", false}, {"^-1", false},
      {"^18446744073709551616", false},
  };
  for (const Case& c : cases) {
    auto got = ParseCaret(c.text);
    EXPECT_EQ(got.has_value(), c.pin) << c.text;
  }
  // A pin reads as the constraint grammar reads the same text.
  auto pin = ParseCaret("^0.2.3");
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->String(), "^0.2.3");
  EXPECT_TRUE(pin->Check(v("0.2.9")));
  EXPECT_FALSE(pin->Check(v("0.3.0")));
  // Work stays linear in the text: a long pre-release is read once and refused or kept.
  std::string longPre = "^1.0.0-" + std::string(100000, 'a');
  EXPECT_TRUE(ParseCaret(longPre).has_value());
  EXPECT_FALSE(ParseCaret(longPre + "..").has_value());
}

}  // namespace
}  // namespace vorlane::semver
