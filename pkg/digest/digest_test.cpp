#include "pkg/digest/digest.h"

#include <gtest/gtest.h>

namespace vorlane::digest {
namespace {

TEST(DigestTest, ContentDigest) {
  EXPECT_EQ(ContentDigest(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ContentDigest("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Bytes raw = {0, 255, 10};
  EXPECT_EQ(ContentDigest(raw), ContentDigest(std::string_view("\0\xff\n", 3)));
  EXPECT_EQ(ContentDigest(raw).size(), 71u);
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
