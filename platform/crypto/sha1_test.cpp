// The portable SHA-1 of platform/base against OpenSSL's, over every length around the block
// and padding boundaries.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/sha1.h"
#include "platform/crypto/digest.h"

namespace vorlane::crypto {
namespace {

TEST(PortableSHA1, AgreesWithOpenSSL) {
  std::string data;
  for (size_t n = 0; n <= 300; ++n) {
    auto want = Sum(Hash::kSHA1, data);
    ASSERT_TRUE(want);
    const sha1::Digest got = sha1::Sum1(data);
    EXPECT_EQ(Bytes(got.begin(), got.end()), *want) << n << " bytes";
    data.push_back(static_cast<char>(n * 31 + 7));
  }
}

}  // namespace
}  // namespace vorlane::crypto
