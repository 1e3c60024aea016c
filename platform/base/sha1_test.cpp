#include "platform/base/sha1.h"

#include <gtest/gtest.h>

#include "platform/base/hex.h"

namespace vorlane::sha1 {
namespace {

std::string hexOf(const Digest& d) { return hex::EncodeToString(d); }

TEST(Sha1Test, FIPS180Examples) {
  struct Case {
    std::string in;
    std::string_view digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: padding takes a block
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexOf(Sum1(c.in)), c.digest) << c.in.size() << " bytes";
  }
}

TEST(Sha1Test, PiecesSumAsTheWhole) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 7));
  const Digest whole = Sum1(data);
  for (size_t cut : {size_t{1}, size_t{55}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
    Hash h;
    h.Write(std::string_view(data).substr(0, cut));
    const Digest partial = h.Sum();  // does not disturb the state
    h.Write(std::string_view(data).substr(cut));
    EXPECT_EQ(h.Sum(), whole) << cut;
    EXPECT_EQ(partial, Sum1(std::string_view(data).substr(0, cut))) << cut;
  }
  Hash h;
  h.Write("junk");
  h.Reset();
  EXPECT_EQ(h.Sum(), Sum1(""));
}

}  // namespace
}  // namespace vorlane::sha1
