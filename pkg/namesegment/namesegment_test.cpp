#include "pkg/namesegment/namesegment.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace vorlane::namesegment {
namespace {

bool lowerAlnum(Rune r) { return (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9'); }
bool lowerAlnumDot(Rune r) { return lowerAlnum(r) || r == '.'; }

TEST(NameSegmentTest, MalformedEncodingsStopTheProgram) {
  EXPECT_DEATH(NewEncoding('+', nullptr), "NewEncoding needs an alphabet, and was given none");
  EXPECT_DEATH(NewEncoding(0xE9, lowerAlnum), "the escape opener '\u00e9' is not an ASCII character");
  EXPECT_DEATH(NewEncoding('a', lowerAlnum), "the alphabet admits 'a', which opens every escape");
  EXPECT_DEATH(NewEncoding('+', [](Rune r) { return lowerAlnum(r) && r != 'x'; }),
               "the alphabet does not admit 'x', which an escape emits");
  EXPECT_DEATH(NewEncoding('+', lowerAlnum, {AdmitsLast([](Rune r) { return r != 'e'; })}),
               "the last-character alphabet does not admit 'e', which an escape can end with");
  EXPECT_DEATH(NewEncoding('+', lowerAlnum, {Reserved([](std::string_view s) { return s.starts_with("+"); })}),
               "the reserved-name predicate holds for \"\\+ze\"");
}

TEST(NameSegmentTest, SeparatorAndAbsentMarkerFollowTheOpener) {
  Encoding e = NewEncoding('-', lowerAlnum);
  EXPECT_EQ(e.SegmentSeparator(), "--");
  EXPECT_EQ(e.Segment(""), "-ze");
  EXPECT_EQ(e.Name({"a", "", "b"}), "a---ze--b");
  EXPECT_EQ(e.Name(std::span<const std::string>()), "");
}

TEST(NameSegmentTest, EscapesAndKeptOpeners) {
  Encoding e = NewEncoding('-', lowerAlnumDot, {AdmitsLast([](Rune r) { return r != '.'; })});
  struct {
    std::string name, segment;
  } cases[] = {
      {"web", "web"},
      {"a-b", "a-b"},          // an authored opener before an admitted character stays
      {"a-", "a-zh"},          // at the end it is escaped
      {"a-z", "a-zhz"},        // before "z" it is escaped
      {"a--b", "a-zh-b"},      // before another opener it is escaped, the second stays
      {"a.", "a-zd"},          // a refused last character
      {"A", "-zx000041"},
      {"a_b/c", "a-zub-zsc"},
      {"\xff", "-zbff"},
      {"\xe2\x82", "-zbe2-zb82"},  // a cut multi-byte sequence: one escape per byte
      {"\xf0\x9f\x98\x80", "-zx01f600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e.Segment(c.name), c.segment) << c.name;
    EXPECT_EQ(e.ReadSegment(c.segment), c.name) << c.segment;
  }
}

// Injectivity and round trips over every single byte, every pair of interesting bytes and random
// names, through an encoding with every option set.
TEST(NameSegmentTest, EveryNameReadsBackAndNoTwoNamesShareASegment) {
  Encoding e = NewEncoding('+', lowerAlnumDot,
                           {AdmitsLast([](Rune r) { return r != '.'; }),
                            Reserved([](std::string_view s) { return s == "con" || s.starts_with("nul"); })});
  std::vector<std::string> names = {"", "con", "nul", "nul.x", "+", "++", "+z", "+ze", "a+zx"};
  for (int b = 0; b < 256; ++b) names.push_back(std::string(1, char(b)));
  const std::string interesting = "az.+-_/\x80\xff\xc3\xa9 Z";
  for (char x : interesting) {
    for (char y : interesting) names.push_back(std::string{x, y});
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string n(rng() % 12, '\0');
    for (char& c : n) c = interesting[rng() % interesting.size()];
    names.push_back(n);
  }
  std::set<std::string> distinctNames(names.begin(), names.end());
  std::set<std::string> segments;
  for (const std::string& n : distinctNames) {
    std::string s = e.Segment(n);
    for (char c : s) EXPECT_TRUE(lowerAlnumDot(c) || c == '+') << s;
    EXPECT_NE(s.back(), '.') << s;
    EXPECT_NE(s, "con");
    EXPECT_FALSE(s.starts_with("nul")) << s;
    EXPECT_EQ(e.ReadSegment(s), n) << s;
    segments.insert(s);
  }
  EXPECT_EQ(segments.size(), distinctNames.size());
}

TEST(NameSegmentTest, OnlyTheCanonicalFormReadsBack) {
  Encoding e = NewEncoding('+', lowerAlnumDot);
  for (std::string_view s : {"", "+zx00004F", "+zx00006f", "+zq", "+z", "+ze+ze", "a+ze", "+zb4", "+zbzz",
                             "+zx11000", "+zx110000", "+zx00d800", "+zb41", "a+zx00002bb"}) {
    EXPECT_EQ(e.ReadSegment(s), std::nullopt) << s;
  }
  EXPECT_EQ(e.ReadSegment("+ze"), "");
  EXPECT_EQ(e.ReadSegment("a+"), std::nullopt);  // "a+" is written "a+zx00002b"
  EXPECT_EQ(e.ReadSegment("a+b"), "a+b");
}

TEST(NameSegmentTest, LongNamesEncodeInOnePass) {
  Encoding e = NewEncoding('+', lowerAlnum);
  std::string n(100000, 'a');
  n += "\xff";
  std::string s = e.Segment(n);
  EXPECT_EQ(s.size(), n.size() - 1 + 5);
  EXPECT_EQ(e.ReadSegment(s), n);
}

}  // namespace
}  // namespace vorlane::namesegment
