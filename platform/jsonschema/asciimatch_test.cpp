// The automaton for simple patterns against the engine: same answers over many ASCII texts,
// patterns outside its form left to the engine, texts past ASCII too.

#include <random>

#include <gtest/gtest.h>

#include "platform/jsonschema/compiled.h"

namespace vorlane::jsonschema {
namespace {

TEST(AsciiMatcher, AgreesWithTheEngine) {
  const char* patterns[] = {
      "^[a-z0-9.-]+/v[0-9]+(alpha[0-9]+|beta[0-9]+)?$",
      "^[a-z0-9./-]+(:[A-Za-z0-9._-]+)?$",
      "^[A-Z_][A-Z0-9_]*$",
      "^[a-z]([-a-z0-9]*[a-z0-9])?$",
      "^[0-9]+(Ki|Mi|Gi)$",
      "^(cpu|memory|ephemeral-storage)$",
      "^/",
      "m$",
      "a+b",
      "",
      "^$",
      "^a*$",
      "a?",
      "^(ab|a)(bc|c)?$",
      "^[^a-c]{2,4}$",
      "^x{3}$",
      "^x{2,}y$",
      "^(?:a|b)*?c$",
      "\\d\\w\\s",
      "^\\D\\W\\S$",
      "^[\\d.]+%$",
      "^[\\-\\]]+$",
      "a.c",
      "^.*$",
      "^[-a]$",
      "^[a-]$",
      "\\.\\/\\$",
      "c|d",
      "^(a|)$",
      "^((a|b)c)+$",
      "^(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)$",  // too many states for the table: run as sets
      "(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)",
  };
  // Texts over an alphabet that hits every class above, the newline among them.
  const std::string alphabet = "abcdxyABZ_09-./:%$m]\n \tKiMG";
  std::mt19937_64 rng(5);
  std::vector<std::string> texts = {"", "a", "ab", "abc", "vorlane.dev/v1beta1", "Vorlane/v1", "REGION", "bad-key",
                                    "1Gi", "128MB", "/etc/app", "etc/app", "memory", "cpu", "xxxy", "xxx", "ac",
                                    "a\nc", "abbc", "12.5%"};
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    for (int n = static_cast<int>(rng() % 9); n > 0; --n) t += alphabet[rng() % alphabet.size()];
    texts.push_back(t);
  }
  for (const char* p : patterns) {
    SCOPED_TRACE(p);
    auto fast = AsciiMatcher::Build(p);
    ASSERT_NE(fast, nullptr);
    auto re = CompilePattern(p);
    ASSERT_TRUE(re.has_value()) << re.error().Text();
    for (const std::string& t : texts) {
      EXPECT_EQ(fast->Match(t), re->MatchString(t) ? 1 : 0) << "text " << testing::PrintToString(t);
    }
  }
}

TEST(AsciiMatcher, LeavesOtherFormsToTheEngine) {
  const char* patterns[] = {
      "^(a)\\1$",         // back-reference
      "^(?=a)",            // look-ahead
      "\\bword\\b",        // boundaries
      "^\\p{L}+$",         // Unicode classes
      "^a{1,100}$",        // counts past the automaton's size
      "[[:alpha:]]",       // a bracket inside a class
      "a**",               // repeated repetition
      "(a",                // unbalanced
      "a)",                //
      "[]",                // the empty class
      "^a|b$",             // anchors on one side of an alternation
      "^a$|^b$",           // anchors inside an alternation
      "a^b",               // an anchor inside
      "\\_",               // an escape the engine refuses
      "\\u0041",           // escapes of code points
      "[z-a]",             // a reversed range
      "é",                 // a pattern past ASCII
      "^([a-z]{16}){5}$",  // more than 64 positions
  };
  for (const char* p : patterns) EXPECT_EQ(AsciiMatcher::Build(p), nullptr) << p;
}

TEST(AsciiMatcher, TextsPastAsciiGoToTheEngine) {
  auto m = AsciiMatcher::Build("^[a-z]+$");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Match("abc\xc3\xa9"), -1);
  // Settled before the first byte past ASCII: the answer stands.
  EXPECT_EQ(m->Match("A\xc3\xa9"), 0);
  auto u = AsciiMatcher::Build("b");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->Match("ab\xc3\xa9"), 1);
  EXPECT_EQ(u->Match("\xc3\xa9"), -1);
}

}  // namespace
}  // namespace vorlane::jsonschema

namespace vorlane::jsonschema {
namespace {

TEST(SameText, EveryLengthAndEveryPlaceOfADifference) {
  for (size_t n = 0; n <= 20; ++n) {
    const std::string a(n, 'x');
    EXPECT_TRUE(sameText(a, std::string(n, 'x'))) << n;
    EXPECT_FALSE(sameText(a, std::string(n + 1, 'x'))) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = 'y';
      EXPECT_FALSE(sameText(a, b)) << n << " at " << at;
    }
  }
}

}  // namespace
}  // namespace vorlane::jsonschema
