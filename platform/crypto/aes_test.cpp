#include "platform/crypto/aes.h"

#include <gtest/gtest.h>

#include "platform/base/base64.h"
#include "platform/base/hex.h"
#include "platform/crypto/oracle_test.h"
#include "platform/crypto/random.h"

namespace vorlane::crypto {
namespace {

using testsupport::HexRequest;

const std::vector<std::string> kPasswords = {"", "pw", std::string(32, 'p'),
                                             "a password longer than thirty-two bytes is cut"};

std::vector<std::string> plaintexts() {
  std::vector<std::string> out = {"a", "exactly sixteen!", "h\xc3\xa9llo", std::string(33, 'z'), std::string(1, '\0')};
  for (size_t n = 1; n <= 17; n++) out.push_back(std::string(n, static_cast<char>('a' + n)));
  return out;
}

TEST(AESOracleTest, SprigCiphertextsDecryptAndOursDecryptInSprig) {
  std::vector<std::string> requests;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& pw : kPasswords) {
    for (const std::string& text : plaintexts()) {
      pairs.emplace_back(pw, text);
      requests.push_back(HexRequest("encryptAES", {pw, text}));
      auto ours = EncryptAES(pw, text);
      ASSERT_TRUE(ours) << ours.error().Text();
      requests.push_back(HexRequest("decryptAES", {pw, *ours}));
    }
  }
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), requests.size());
  for (size_t i = 0; i < pairs.size(); i++) {
    const auto& [pw, text] = pairs[i];
    std::string theirs = testing::OkPart(want[2 * i]);
    ASSERT_FALSE(theirs.empty()) << want[2 * i];
    auto plain = DecryptAES(pw, theirs);
    ASSERT_TRUE(plain) << plain.error().Text();
    EXPECT_EQ(*plain, text);
    EXPECT_EQ(want[2 * i + 1], "ok " + hex::EncodeToString(text));
  }
}

TEST(AESOracleTest, EmptyInputsAndWrongPasswordsMatchSprig) {
  // A wrong password gives whatever sprig gives (its padding is not checked), and where sprig
  // crashes we fail; compare over many random ciphertexts of valid shape.
  std::vector<std::string> texts = {""};
  for (int i = 0; i < 200; i++) {
    size_t blocks = 2 + static_cast<size_t>(i % 3);
    texts.push_back(base64::StdEncoding.EncodeToString(RandomBytes(blocks * kAESBlockSize).value()));
  }
  std::vector<std::string> requests;
  for (const std::string& t : texts) requests.push_back(HexRequest("decryptAES", {"wrong", t}));
  requests.push_back(HexRequest("encryptAES", {"pw", ""}));
  auto want = testing::AskGo(requests);
  ASSERT_EQ(want.size(), requests.size());
  for (size_t i = 0; i < texts.size(); i++) {
    auto got = DecryptAES("wrong", texts[i]);
    if (want[i].starts_with("error: panic")) {
      EXPECT_FALSE(got) << texts[i];
    } else {
      ASSERT_TRUE(got) << texts[i] << ": " << got.error().Text();
      EXPECT_EQ("ok " + hex::EncodeToString(*got), want[i]) << texts[i];
    }
  }
  EXPECT_EQ("ok " + EncryptAES("pw", "").value(), want.back());
}

TEST(AESTest, InputThatCrashesTheReferenceFails) {
  struct Case {
    std::string input, error;
  };
  const std::vector<Case> cases = {
      {"AAAA", "decryptAES: ciphertext too short"},
      {base64::StdEncoding.EncodeToString(std::string(16, 'x')), "decryptAES: ciphertext too short"},
      {base64::StdEncoding.EncodeToString(std::string(40, 'x')), "crypto/cipher: input not full blocks"},
      {"not base64!", "illegal base64 data at input byte 3"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(testing::AskGoOne("decryptAES", {"pw", c.input}).starts_with("error: ")) << c.input;
    auto got = DecryptAES("pw", c.input);
    ASSERT_FALSE(got) << c.input;
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

TEST(AESTest, RawCBCRefusesBadSizes) {
  Bytes key(16), iv(16), block(16);
  EXPECT_EQ(AESCBCEncrypt(Bytes(15), iv, block).error().Text(), "crypto/aes: invalid key size 15");
  EXPECT_FALSE(AESCBCEncrypt(key, Bytes(8), block));
  EXPECT_FALSE(AESCBCDecrypt(key, iv, Bytes(17)));
  auto sealed = AESCBCEncrypt(key, iv, block);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(AESCBCDecrypt(key, iv, *sealed).value(), block);
}

}  // namespace
}  // namespace vorlane::crypto
