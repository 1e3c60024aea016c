#include "pkg/digest/digest.h"

#include <gtest/gtest.h>

#include "platform/base/sha256.h"

namespace vorlane::digest {
namespace {

TEST(DigestTest, ContentDigest) {
  EXPECT_EQ(ContentDigest(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ContentDigest("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Bytes raw = {0, 255, 10};
  EXPECT_EQ(ContentDigest(raw), ContentDigest(std::string_view("\0\xff\n", 3)));
  EXPECT_EQ(ContentDigest(raw).size(), 71u);
  // Module-sized input, across many blocks and with a partial last one, as the portable hash says.
  Bytes large(300 * 1024 + 17);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  EXPECT_EQ(ContentDigest(large), "sha256:" + sha256::HexOf(large));
}

TEST(DigestTest, BareHex) {
  struct {
    std::string in, want;
  } cases[] = {
      {"sha256:ABCDEF", "abcdef"}, {"sha256-abc", "abc"}, {"sha256:sha256-Ab", "ab"},
      {"SHA256:ab", "sha256:ab"},  {"", ""},              {"sha256-sha256:x", "sha256:x"},
      {"DeadBeef", "deadbeef"},
  };
  for (const auto& c : cases) EXPECT_EQ(BareHex(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace vorlane::digest
