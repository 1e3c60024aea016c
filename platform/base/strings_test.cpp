#include "platform/base/strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/unicode.h"

namespace vorlane::strings {
namespace {

using List = std::vector<std::string>;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr Rune kError = 0xFFFD;

bool isError(Rune r) { return r == kError; }

TEST(StringsSplit, GoEdgeCases) {
  enum Fn { kSplitN, kSplitAfterN };
  const struct {
    Fn fn;
    std::string_view s, sep;
    std::ptrdiff_t n;
    List want;
  } cases[] = {
      {kSplitN, "a,b,c", ",", -1, {"a", "b", "c"}},
      {kSplitN, ",a,", ",", -1, {"", "a", ""}},
      {kSplitN, "", ",", -1, {""}},
      {kSplitN, "", "", -1, {}},
      {kSplitN, "aaa", "aa", -1, {"", "a"}},  // non-overlapping, left to right
      {kSplitN, "a,b,c", ",", 0, {}},
      {kSplitN, "a,b,c", ",", 1, {"a,b,c"}},
      {kSplitN, "a,b,c", ",", 2, {"a", "b,c"}},
      {kSplitN, "a,b,c", ",", 9, {"a", "b", "c"}},
      // An empty separator splits into UTF-8 sequences; an invalid byte becomes U+FFFD, but not
      // in the last piece, which is the rest untouched.
      {kSplitN, "a\xff\xc3\xa9", "", -1, {"a", "\xef\xbf\xbd", "\xc3\xa9"}},
      {kSplitN, "a\xff", "", -1, {"a", "\xff"}},
      {kSplitN, "\xff\xfe", "", 1, {"\xff\xfe"}},
      {kSplitN, "abc", "", 2, {"a", "bc"}},
      {kSplitN, "abc", "", 10, {"a", "b", "c"}},
      {kSplitAfterN, "a,b,c", ",", -1, {"a,", "b,", "c"}},
      {kSplitAfterN, "a,b,", ",", -1, {"a,", "b,", ""}},
      {kSplitAfterN, "a,b,c", ",", 2, {"a,", "b,c"}},
      {kSplitAfterN, "ab", "", -1, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.fn == kSplitN ? "SplitN" : "SplitAfterN") << " \"" << c.s << "\" \""
                                    << c.sep << "\" " << c.n);
    if (c.fn == kSplitN) {
      EXPECT_EQ(SplitN(c.s, c.sep, c.n), c.want);
      if (c.n == -1) {
        EXPECT_EQ(Split(c.s, c.sep), c.want);
      }
    } else {
      EXPECT_EQ(SplitAfterN(c.s, c.sep, c.n), c.want);
      if (c.n == -1) {
        EXPECT_EQ(SplitAfter(c.s, c.sep), c.want);
      }
    }
  }
}

TEST(StringsFields, SplitsOnUnicodeSpace) {
  const struct {
    std::string_view s;
    List want;
  } cases[] = {
      {"  a b\t\nc  ", {"a", "b", "c"}},
      {"", {}},
      {" \t\v\f\r\n ", {}},
      {"a\u00a0b\u2003c\u0085d\u3000e", {"a", "b", "c", "d", "e"}},  // NBSP, em space, NEL, ideographic
      {"a\u200bb", {"a\u200bb"}},                                    // zero-width space is not white space
      {"a\xff b", {"a\xff", "b"}},                                    // invalid bytes stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(Fields(c.s), c.want) << c.s;
  EXPECT_THAT(FieldsFunc("1a22b3", unicode::IsDigit), ElementsAre("a", "b"));
  EXPECT_THAT(FieldsFunc("a\xff\xfe" "b", isError), ElementsAre("a", "b"));
}

TEST(StringsTrim, CutsetsAreRunes) {
  using Fn = std::string_view (*)(std::string_view, std::string_view);
  const struct {
    const char* name;
    Fn fn;
    std::string_view s, arg, want;
  } cases[] = {
      {"Trim", Trim, "xxhixx", "x", "hi"},
      {"Trim", Trim, "\xc2\xa1\xc2\xa1hi!!", "!\xc2\xa1", "hi"},  // "¡¡hi!!" by "!¡"
      {"Trim", Trim, "abc", "", "abc"},
      {"Trim", Trim, "", "a", ""},
      {"Trim", Trim, "aaa", "a", ""},
      // U+FFFD in the cutset also takes invalid bytes, and an invalid byte in it stands for U+FFFD.
      {"Trim", Trim, "\xff\xfe" "abc\xef\xbf\xbd", "\xef\xbf\xbd", "abc"},
      {"Trim", Trim, "\xff" "abc\xef\xbf\xbd", "\xfe", "abc"},
      // A valid rune is never cut apart by a cutset holding one of its bytes.
      {"TrimRight", TrimRight, "\xc3\xa9", "\xa9", "\xc3\xa9"},
      {"TrimRight", TrimRight, "a\xe2\x82", "\x82", "a"},
      {"TrimLeft", TrimLeft, "aabba", "a", "bba"},
      {"TrimRight", TrimRight, "aabba", "a", "aabb"},
      {"TrimPrefix", TrimPrefix, "v1.2", "v", "1.2"},
      {"TrimPrefix", TrimPrefix, "v1.2", "x", "v1.2"},
      {"TrimPrefix", TrimPrefix, "vv", "v", "v"},
      {"TrimSuffix", TrimSuffix, "a.go.go", ".go", "a.go"},
      {"TrimSuffix", TrimSuffix, "a", "", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.s, c.arg), c.want) << c.name << "(\"" << c.s << "\", \"" << c.arg << "\")";
}

TEST(StringsTrim, SpaceAndFuncs) {
  EXPECT_EQ(TrimSpace(" \t a b \n"), "a b");
  EXPECT_EQ(TrimSpace("\u2003\u0085x\u3000\u00a0"), "x");
  EXPECT_EQ(TrimSpace("\xff x \xff"), "\xff x \xff");
  EXPECT_EQ(TrimSpace("  \t"), "");
  EXPECT_EQ(TrimFunc("12ab34", unicode::IsDigit), "ab");
  EXPECT_EQ(TrimLeftFunc("12ab34", unicode::IsDigit), "ab34");
  EXPECT_EQ(TrimRightFunc("12ab34", unicode::IsDigit), "12ab");
  EXPECT_EQ(TrimFunc("1234", unicode::IsDigit), "");
  EXPECT_EQ(TrimRightFunc("ab\xe2\x82\xac\xff\xfe", isError), "ab\xe2\x82\xac");
  EXPECT_EQ(TrimLeftFunc("\xff\xc3\xa9", isError), "\xc3\xa9");
}

TEST(StringsTrim, ResultsBorrowTheInput) {
  const std::string s = "  key = value  ";
  const std::string_view trimmed = TrimSpace(s);
  EXPECT_EQ(trimmed.data(), s.data() + 2);
  const CutResult cut = Cut(trimmed, " = ");
  EXPECT_EQ(cut.before.data(), s.data() + 2);
  EXPECT_EQ(cut.after.data(), s.data() + 8);
}

TEST(StringsIndex, ByteAndRuneSearches) {
  using Fn = std::ptrdiff_t (*)(std::string_view, std::string_view);
  const struct {
    const char* name;
    Fn fn;
    std::string_view s, arg;
    std::ptrdiff_t want;
  } cases[] = {
      {"Index", Index, "chicken", "ken", 4},
      {"Index", Index, "chicken", "", 0},
      {"Index", Index, "", "", 0},
      {"Index", Index, "chicken", "dmr", -1},
      {"LastIndex", LastIndex, "go gopher", "go", 3},
      {"LastIndex", LastIndex, "abc", "", 3},
      {"LastIndex", LastIndex, "abc", "x", -1},
      {"IndexAny", IndexAny, "chicken", "kmr", 4},
      {"IndexAny", IndexAny, "chicken", "", -1},
      {"IndexAny", IndexAny, "a\xc3\xa9", "\xc3\xa9", 1},
      {"IndexAny", IndexAny, "a\xc3\xa9", "\xa9", -1},  // a stray byte matches only invalid bytes
      {"IndexAny", IndexAny, "a\xff" "b", "\xfe", 1},
      {"IndexAny", IndexAny, "a\xff" "b", "x\xef\xbf\xbd", 1},
      {"LastIndexAny", LastIndexAny, "go gopher", "ordent", 8},
      {"LastIndexAny", LastIndexAny, "\xc3\xa9" "a", "\xc3\xa9", 0},
      {"LastIndexAny", LastIndexAny, "a\xc3\xa9\xff", "\xef\xbf\xbd", 3},
      {"LastIndexAny", LastIndexAny, "abc", "", -1},
      {"Count", Count, "cheese", "e", 3},
      {"Count", Count, "aaaa", "aa", 2},
      {"Count", Count, "five", "", 5},
      {"Count", Count, "\xc3\xa9\xff", "", 3},  // one plus the runes, each invalid byte one rune
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.s, c.arg), c.want) << c.name << "(\"" << c.s << "\", \"" << c.arg << "\")";

  EXPECT_EQ(IndexByte("abc", 'c'), 2);
  EXPECT_EQ(LastIndexByte("abca", 'a'), 3);
  EXPECT_EQ(IndexByte("abc", 'x'), -1);
  EXPECT_EQ(IndexFunc("Hello, \u4e16\u754c", [](Rune r) { return r > 0x7F; }), 7);
  EXPECT_EQ(LastIndexFunc("go 123", unicode::IsLetter), 1);
  EXPECT_EQ(IndexFunc("abc", unicode::IsDigit), -1);
}

TEST(StringsIndex, IndexRune) {
  const struct {
    std::string_view s;
    Rune r;
    std::ptrdiff_t want;
  } cases[] = {
      {"chicken", 'k', 4},
      {"\xc3\xa9", 0xE9, 0},
      {"a\xff\xc3\xa9", kError, 1},              // an invalid byte is found as U+FFFD
      {"\xc3\xa9\xef\xbf\xbd", kError, 2},       // and so is the rune itself
      {"a\xed\xa0\x80", 0xD800, -1},             // a surrogate is never found, even encoded
      {"abc", -1, -1},
      {"abc", 0x110000, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(IndexRune(c.s, c.r), c.want) << c.s << " " << c.r;
  EXPECT_TRUE(ContainsRune("a\xc3\xa9", 0xE9));
  EXPECT_FALSE(ContainsAny("", ""));
  EXPECT_TRUE(ContainsAny("failure", "ui"));
  EXPECT_TRUE(Contains("seafood", "foo"));
  EXPECT_TRUE(Contains("", ""));
  EXPECT_TRUE(HasPrefix("golang", "go"));
  EXPECT_FALSE(HasSuffix("go", "golang"));
}

TEST(StringsCompare, EqualFoldAndCompare) {
  const struct {
    std::string_view s, t;
    bool want;
  } cases[] = {
      {"Go", "GO", true},
      {"", "", true},
      {"a", "ab", false},
      {"@", "`", false},                                 // 32 apart but not letters
      {"\xcf\x82", "\xce\xa3", true},                    // final sigma and capital sigma
      {"K", "\xe2\x84\xaa", true},                       // Kelvin sign
      {"k", "\xe2\x84\xaa", true},
      {"\xc3\x9f", "\xe1\xba\x9e", true},                // ß and capital sharp s, simple folding
      {"\xc3\x9f", "ss", false},                         // full folding is not used
      {"\xc7\x85", "\xc7\x86", true},                    // title case Dž and dž
      {"\xc4\xb0", "i", false},                          // dotted capital I folds to nothing else
      {"\xff", "\xfe", true},                            // both decode as U+FFFD
      {"\xff", "\xef\xbf\xbd", true},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualFold(c.s, c.t), c.want) << c.s << " / " << c.t;

  EXPECT_EQ(Compare("a", "b"), -1);
  EXPECT_EQ(Compare("b", "a"), 1);
  EXPECT_EQ(Compare("", ""), 0);
  EXPECT_EQ(Compare("a", "ab"), -1);
  EXPECT_EQ(Compare("\xff", "a"), 1);  // bytes compare unsigned
}

TEST(StringsCut, AroundSeparators) {
  const struct {
    std::string_view s, sep, before, after;
    bool found;
  } cases[] = {
      {"key=value", "=", "key", "value", true},
      {"a==b", "=", "a", "=b", true},
      {"novalue", "=", "novalue", "", false},
      {"abc", "", "", "abc", true},
  };
  for (const auto& c : cases) {
    const CutResult r = Cut(c.s, c.sep);
    EXPECT_EQ(r.before, c.before) << c.s;
    EXPECT_EQ(r.after, c.after) << c.s;
    EXPECT_EQ(r.found, c.found) << c.s;
  }
  EXPECT_EQ(CutPrefix("v1.2", "v").after, "1.2");
  EXPECT_TRUE(CutPrefix("v1.2", "v").found);
  EXPECT_EQ(CutPrefix("1.2", "v").after, "1.2");
  EXPECT_FALSE(CutPrefix("1.2", "v").found);
  EXPECT_EQ(CutSuffix("a.tar.gz", ".gz").before, "a.tar");
  EXPECT_TRUE(CutSuffix("a.tar.gz", ".gz").found);
  EXPECT_EQ(CutSuffix("a.tar", ".gz").before, "a.tar");
  EXPECT_FALSE(CutSuffix("a.tar", ".gz").found);
}

TEST(StringsMap, CaseMappingAndInvalidBytes) {
  using Fn = std::string (*)(std::string_view);
  const struct {
    const char* name;
    Fn fn;
    std::string_view s, want;
  } cases[] = {
      {"ToUpper", ToUpper, "hello, World", "HELLO, WORLD"},
      {"ToUpper", ToUpper, "\xc7\x86" "emal", "\xc7\x84" "EMAL"},  // dž to DŽ
      {"ToTitle", ToTitle, "\xc7\x86" "a", "\xc7\x85" "A"},        // dž to Dž
      {"ToUpper", ToUpper, "\xc3\x9f", "\xc3\x9f"},                // ß has no simple upper case
      {"ToUpper", ToUpper, "\xc4\xb1", "I"},                       // dotless i
      {"ToLower", ToLower, "\xc4\xb0", "i"},                       // dotted capital I
      {"ToUpper", ToUpper, "\xc8\xbf", "\xe2\xb1\xbe"},            // U+023F grows to three bytes
      {"ToLower", ToLower, "\xc3\x80" "B", "\xc3\xa0" "b"},
      // Invalid bytes come out as U+FFFD, one each.
      {"ToUpper", ToUpper, "a\xff" "b", "A\xef\xbf\xbd" "B"},
      {"ToLower", ToLower, "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"ToLower", ToLower, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.s), c.want) << c.name << "(\"" << c.s << "\")";

  EXPECT_EQ(Map([](Rune r) { return r == 'a' ? Rune{-1} : r; }, "banana"), "bnn");
  EXPECT_EQ(Map([](Rune) { return Rune{0xD800}; }, "ab"), "\xef\xbf\xbd\xef\xbf\xbd");  // invalid results
  EXPECT_EQ(Map([](Rune r) { return r; }, "a\xff\xc3\xa9"), "a\xef\xbf\xbd\xc3\xa9");
  EXPECT_EQ(Map([](Rune r) { return r == kError ? Rune{'?'} : r; }, "a\xff"), "a?");
}

TEST(StringsReplace, CountsAndEmptyOld) {
  const struct {
    std::string_view s, old, replacement;
    std::ptrdiff_t n;
    std::string_view want;
  } cases[] = {
      {"oink oink oink", "k", "ky", 2, "oinky oinky oink"},
      {"oink oink oink", "oink", "moo", -1, "moo moo moo"},
      {"aaaa", "aa", "b", -1, "bb"},
      {"aaa", "a", "b", 0, "aaa"},
      {"aaa", "x", "b", -1, "aaa"},
      {"abc", "", "-", -1, "-a-b-c-"},
      {"a\xc3\xa9", "", "-", 2, "-a-\xc3\xa9"},  // after whole runes
      {"a\xff" "b", "", "-", -1, "-a-\xff-b-"},   // invalid bytes copied, not replaced
      {"", "", "x", -1, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Replace(c.s, c.old, c.replacement, c.n), c.want) << c.s << " " << c.old << " " << c.n;
    if (c.n == -1) {
        EXPECT_EQ(ReplaceAll(c.s, c.old, c.replacement), c.want);
      }
  }
}

TEST(StringsJoinRepeat, Basics) {
  EXPECT_EQ(Join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(Join(List{}, ","), "");
  EXPECT_EQ(Join(List{"one"}, ","), "one");
  EXPECT_EQ(Join(Split("a,b,,c", ","), ";"), "a;b;;c");
  const std::vector<std::string_view> views = {"x", "", "y"};
  EXPECT_EQ(Join(views, "-"), "x--y");

  EXPECT_EQ(Repeat("ab", 3), "ababab");
  EXPECT_EQ(Repeat("ab", 0), "");
  EXPECT_EQ(Repeat("", 5), "");
  EXPECT_DEATH(Repeat("x", -1), "negative Repeat count");
}

}  // namespace
}  // namespace vorlane::strings
