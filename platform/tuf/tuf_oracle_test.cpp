// The TUF client and the test repository held to securesystemslib: canonical bytes, signatures
// made here verifying there, and metadata signed there verifying here.

#include <gtest/gtest.h>

#include "platform/testsupport/peer.h"
#include "platform/tuf/testing/repository.h"
#include "platform/tuf/tuf.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::tuf {
namespace {

std::optional<std::string> peer(const std::string& mode, const std::string& input) {
  return testsupport::RunWithInput(
      "/usr/bin/python3 " VORLANE_SOURCE_DIR "/platform/tuf/testdata/securesystemslib_peer.py " + mode, input);
}

bool peerAvailable() { return testsupport::RunWithInput("/usr/bin/python3 -c 'import securesystemslib'", "").has_value(); }

TEST(TufOracle, CanonicalBytesEqualEncodeCanonical) {
  VORLANE_REQUIRE_PEER(peerAvailable(), "python3-securesystemslib", testsupport::FromDebian("python3-securesystemslib"));
  auto fx = testing::Fixture::Make(true);
  ASSERT_TRUE(fx);
  auto root = fx->RootJSON();
  ASSERT_TRUE(root);
  for (std::string doc : {*root, std::string(R"({"z":[1,-2,{"b":null,"a":false}],"y":"q\"u\\o\nt\té\u2028","":""})")}) {
    auto v = json::Value::Parse(doc);
    ASSERT_TRUE(v);
    auto ours = CanonicalJSON(*v);
    ASSERT_TRUE(ours);
    auto theirs = peer("canonical", doc);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(*ours, *theirs);
  }
}

TEST(TufOracle, SignaturesMadeHereVerifyThere) {
  VORLANE_REQUIRE_PEER(peerAvailable(), "python3-securesystemslib", testsupport::FromDebian("python3-securesystemslib"));
  for (bool ecdsa : {false, true}) {
    SCOPED_TRACE(ecdsa);
    auto fx = testing::Fixture::Make(ecdsa);
    ASSERT_TRUE(fx);
    auto extra = testing::NewKey(!ecdsa);
    ASSERT_TRUE(extra);
    fx->Root.Keys.push_back(*extra);
    fx->Root.Threshold = 2;
    auto root = fx->RootJSON();
    ASSERT_TRUE(root);
    auto got = peer("verify", *root);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "ok 2");
  }
}

TEST(TufOracle, MetadataSignedThereVerifiesHere) {
  VORLANE_REQUIRE_PEER(peerAvailable(), "python3-securesystemslib", testsupport::FromDebian("python3-securesystemslib"));
  auto doc = peer("sign", "");
  ASSERT_TRUE(doc);
  auto md = ParseMetadata("root", *doc);
  ASSERT_TRUE(md) << md.error().Text();
  EXPECT_EQ(md->Keys.size(), 2u);
  EXPECT_FALSE(VerifySignatures("root", *md, md->Keys, md->Roles.at("root")));
  // One signature changed: the threshold of two is no longer met.
  std::string broken = *doc;
  auto at = broken.find("\"sig\": \"") + 8;
  broken[at] = broken[at] == '0' ? '1' : '0';
  auto bad = ParseMetadata("root", broken);
  ASSERT_TRUE(bad);
  EXPECT_TRUE(VerifySignatures("root", *bad, bad->Keys, bad->Roles.at("root")));
}

}  // namespace
}  // namespace vorlane::tuf
