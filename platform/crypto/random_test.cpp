#include "platform/crypto/random.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vorlane::crypto {
namespace {

TEST(RandomTest, TextsUseOnlyTheirAlphabetAndReachAllOfIt) {
  for (std::string_view alphabet : {kAlphaNumeric, kAlphabetic, kNumeric, kPrintableASCII}) {
    auto text = RandomText(4000, alphabet);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 4000u);
    std::set<char> seen(text->begin(), text->end());
    for (char c : seen) EXPECT_NE(alphabet.find(c), std::string_view::npos) << c;
    EXPECT_EQ(seen.size(), alphabet.size());
  }
  EXPECT_EQ(RandomText(0, kNumeric).value(), "");
  EXPECT_EQ(RandomText(-1, kNumeric).error().Text(),
            "randomstringutils illegal argument: Requested random string length -1 is less than 0.");
}

TEST(RandomTest, RangesAreHalfOpenAndCovered) {
  std::map<int64_t, int> counts;
  for (int i = 0; i < 3000; i++) counts[RandomInRange(-2, 3).value()]++;
  EXPECT_EQ(counts.size(), 5u);
  EXPECT_EQ(counts.begin()->first, -2);
  EXPECT_EQ(counts.rbegin()->first, 2);
  EXPECT_FALSE(RandomInRange(3, 3));
  EXPECT_TRUE(RandomInRange(INT64_MIN, INT64_MAX));
  EXPECT_FALSE(RandomBelow(0));
}

TEST(RandomTest, UUIDsAreVersionFourVariantOne) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; i++) {
    std::string u = UUIDv4().value();
    ASSERT_EQ(u.size(), 36u);
    for (size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(u[at], '-');
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string_view("89ab").find(u[19]), std::string_view::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(RandomBytes(33).value().size(), 33u);
}

}  // namespace
}  // namespace vorlane::crypto
