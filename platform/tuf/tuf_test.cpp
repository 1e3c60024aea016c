#include "platform/tuf/tuf.h"

#include <gtest/gtest.h>

#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/tuf/testing/repository.h"

namespace vorlane::tuf {
namespace {

using testing::Fixture;
using testing::Server;

constexpr std::string_view kTarget = "trusted_root.json";
constexpr std::string_view kContent = R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1"})";

class TufClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server.StartError());
    auto f = Fixture::Make();
    ASSERT_TRUE(f) << f.error().Text();
    fx = std::move(*f);
    fx.TargetFiles[std::string(kTarget)] = std::string(kContent);
    auto dir = os::MkdirTemp("", "tuf-*");
    ASSERT_TRUE(dir);
    cache = *dir;
    ASSERT_FALSE(fx.PublishRoot(server));
    ASSERT_FALSE(fx.PublishTopLevel(server));
    auto root = fx.RootJSON();
    ASSERT_TRUE(root);
    initialRoot.assign(root->begin(), root->end());
  }
  void TearDown() override { (void)os::RemoveAll(cache); }

  Settings settings() {
    Settings s;
    s.RepositoryURL = server.URL();
    s.InitialRoot = initialRoot;
    s.CacheDir = cache;
    s.Client = std::make_shared<http::Client>();
    if (clock) s.Clock = [this] { return *clock; };
    return s;
  }
  Result<Bytes> fetch(std::string_view name = kTarget) { return Client(settings()).FetchTarget(os::Background(), name); }
  void expectFailure(std::string_view fragment, std::string_view name = kTarget) {
    auto got = fetch(name);
    ASSERT_FALSE(got) << "fetched where it should fail with " << fragment;
    EXPECT_NE(got.error().Text().find(fragment), std::string::npos) << got.error().Text();
  }

  Server server;
  Fixture fx;
  std::string cache;
  Bytes initialRoot;
  std::optional<os::Time> clock;
};

TEST_F(TufClient, FirstFetchFromTheInitialRootThenTheCache) {
  auto got = fetch();
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(std::string(got->begin(), got->end()), kContent);
  std::string stored = CachedTargetPath(cache, server.URL(), kTarget);
  auto onDisk = os::ReadFile(stored);
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(std::string(onDisk->begin(), onDisk->end()), kContent);
  EXPECT_EQ(server.Hits("/targets/" + sha256::HexOf(kContent) + ".trusted_root.json"), 1);

  // The second run starts from the cached root and reuses the stored target.
  initialRoot.clear();
  server.ResetCounts();
  auto again = fetch();
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(server.Hits("/2.root.json"), 1);
  EXPECT_EQ(server.Hits("/timestamp.json"), 1);
  EXPECT_EQ(server.Total(), 2);
}

TEST_F(TufClient, RotatesOverTwoVersionsWithAThresholdAndChangedKeys) {
  // Version 2: three root keys, two of which must sign; signed by the old key and two new ones.
  auto k1 = testing::NewKey(), k2 = testing::NewKey(true), k3 = testing::NewKey();
  ASSERT_TRUE(k1 && k2 && k3);
  auto oldKey = fx.Root.Keys[0];
  fx.Root.Keys = {*k1, *k2, *k3};
  fx.Root.Threshold = 2;
  fx.RootVersion = 2;
  std::vector<const testing::SigningKey*> v2signers{&oldKey, &fx.Root.Keys[0], &fx.Root.Keys[1]};
  ASSERT_FALSE(fx.PublishRoot(server, &v2signers));
  // Version 3 drops k1 and changes the timestamp key; signed by two of v2's and two of its own.
  auto k4 = testing::NewKey(), ts = testing::NewKey(true);
  ASSERT_TRUE(k4 && ts);
  auto v2 = fx.Root.Keys;
  fx.Root.Keys = {v2[1], v2[2], *k4};
  fx.Timestamp.Keys = {*ts};
  fx.RootVersion = 3;
  std::vector<const testing::SigningKey*> v3signers{&v2[1], &v2[2], &fx.Root.Keys[2]};
  ASSERT_FALSE(fx.PublishRoot(server, &v3signers));
  ASSERT_FALSE(fx.PublishTopLevel(server));
  Client c(settings());
  auto got = c.FetchTarget(os::Background(), kTarget);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(c.TrustedRoot()->Version, 3);
}

TEST_F(TufClient, RefusesANewRootSignedOnlyByItsNewKeys) {
  auto k = testing::NewKey();
  ASSERT_TRUE(k);
  fx.Root.Keys = {*k};
  fx.RootVersion = 2;
  ASSERT_FALSE(fx.PublishRoot(server));
  expectFailure("root version 2 is not signed by the trusted root");
}

TEST_F(TufClient, RefusesABelowThresholdRotation) {
  auto k1 = testing::NewKey(), k2 = testing::NewKey();
  ASSERT_TRUE(k1 && k2);
  auto oldKey = fx.Root.Keys[0];
  fx.Root.Keys = {*k1, *k2};
  fx.Root.Threshold = 2;
  fx.RootVersion = 2;
  std::vector<const testing::SigningKey*> signers{&oldKey, &fx.Root.Keys[0]};
  ASSERT_FALSE(fx.PublishRoot(server, &signers));
  expectFailure("not signed by its own keys");
}

TEST_F(TufClient, OneKeyUnderTwoIdsCountsOnce) {
  // Version 2 lists the old key again under a second id and asks for two signatures.
  auto twin = fx.Root.Keys[0];
  twin.ID = std::string(64, 'e');
  fx.Root.Keys.push_back(twin);
  fx.Root.Threshold = 2;
  fx.RootVersion = 2;
  std::vector<const testing::SigningKey*> signers{&fx.Root.Keys[0], &fx.Root.Keys[1]};
  ASSERT_FALSE(fx.PublishRoot(server, &signers));
  expectFailure("1 of the 2 signatures needed verify");
}

TEST_F(TufClient, RefusesExpiredMetadataOfEachRole) {
  for (std::string role : {"root", "timestamp", "snapshot", "targets"}) {
    SCOPED_TRACE(role);
    (void)os::RemoveAll(cache);
    ASSERT_FALSE(os::MkdirAll(cache, 0755));
    clock.reset();
    ASSERT_FALSE(fx.PublishTopLevel(server));
    // The clock sits past that role's expiry and before every other's.
    fx.ExpiresFor.clear();
    os::Time soon{os::WallNow().Unix + 86400, 0, 0};
    fx.ExpiresFor[role] = soon;
    auto root = fx.RootJSON();
    ASSERT_TRUE(root);
    initialRoot.assign(root->begin(), root->end());
    ASSERT_FALSE(fx.PublishRoot(server));
    ASSERT_FALSE(fx.PublishTopLevel(server));
    clock = os::Time{soon.Unix + 60, 0, 0};
    expectFailure(role + " metadata: expired");
  }
}

TEST_F(TufClient, RefusesARolledBackTimestamp) {
  fx.TimestampVersion = 5;
  fx.SnapshotVersion = 2;
  ASSERT_FALSE(fx.PublishTopLevel(server));
  ASSERT_TRUE(fetch());
  fx.TimestampVersion = 4;
  ASSERT_FALSE(fx.PublishTopLevel(server));
  expectFailure("version 4 rolls back the trusted version 5");
}

TEST_F(TufClient, RefusesARolledBackTargetsVersionInTheSnapshot) {
  fx.TargetsVersion = 3;
  ASSERT_FALSE(fx.PublishTopLevel(server));
  ASSERT_TRUE(fetch());
  fx.TimestampVersion = 2;
  fx.SnapshotVersion = 2;
  fx.TargetsVersion = 2;
  ASSERT_FALSE(fx.PublishTopLevel(server));
  expectFailure("targets.json version 2 rolls back the trusted version 3");
}

TEST_F(TufClient, RefusesLengthAndHashMismatches) {
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::string fragment;
  } cases[] = {
      {"snapshot length", [](Fixture& f) { f.SnapshotLengthOverride = 10; }, "download snapshot"},
      {"snapshot hash", [](Fixture& f) { f.WrongSnapshotHash = true; }, "snapshot metadata: the sha256 hash does not match"},
      {"targets length", [](Fixture& f) { f.TargetsLengthOverride = 1 << 20; }, "targets metadata: "},
      {"target bytes", [](Fixture& f) { f.ServedTargetOverride[std::string(kTarget)] = std::string(kContent.size(), 'x'); },
       "the sha256 hash does not match"},
      {"cut download", [](Fixture& f) { f.ServedTargetOverride[std::string(kTarget)] = std::string(kContent.substr(0, 10)); },
       "10 bytes where the metadata says"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f = fx;
    c.change(f);
    (void)os::RemoveAll(cache);
    ASSERT_FALSE(f.PublishTopLevel(server));
    expectFailure(c.fragment);
  }
}

TEST_F(TufClient, FindsATargetOnlyADelegatedRoleNames) {
  auto k = testing::NewKey(true);
  ASSERT_TRUE(k);
  testing::DelegationSpec other{"other", {{*k}, 1}, {"elsewhere/*"}, false, {{"elsewhere/x", "x"}}};
  testing::DelegationSpec d{"sigstore", {{*k}, 1}, {"*.json"}, false, {{"delegated.json", "from the delegated role"}}};
  fx.Delegations = {other, d};
  ASSERT_FALSE(fx.PublishTopLevel(server));
  auto got = fetch("delegated.json");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(std::string(got->begin(), got->end()), "from the delegated role");
  // The role whose paths do not cover the name is never read.
  EXPECT_EQ(server.Hits("/1.other.json"), 0);
  EXPECT_EQ(server.Hits("/1.sigstore.json"), 1);
}

TEST_F(TufClient, RefusesAMissingTargetAndBadNames) {
  expectFailure("tuf: target \"absent.json\" is not named by the repository", "absent.json");
  expectFailure("is not allowed", "../escape");
}

TEST_F(TufClient, RefusesAnUnsetRepositoryOrRoot) {
  Settings s = settings();
  s.RepositoryURL.clear();
  auto got = Client(s).FetchTarget(os::Background(), kTarget);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "tuf: no repository address is set");
  EXPECT_EQ(server.Total(), 0);
  initialRoot.clear();
  expectFailure("no initial root is set");
}

TEST_F(TufClient, ACutDownloadFailsCleanly) {
  httptest::RawServer raw(httptest::Misbehaviour::kShortBody);
  Settings s = settings();
  s.RepositoryURL = raw.URL();
  auto got = Client(s).FetchTarget(os::Background(), kTarget);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("tuf: download root: ")) << got.error().Text();
}

TEST(TufMetadata, RefusesMalformedMetadataNamingItsRole) {
  struct Case {
    std::string role, text, fragment;
  } cases[] = {
      {"root", "not json", "tuf: root metadata: not JSON"},
      {"timestamp", "[]", "tuf: timestamp metadata: not an object"},
      {"snapshot", R"({"signatures":[],"signed":{"_type":"targets"}})", "its type is \"targets\""},
      {"targets", R"({"signatures":[{"keyid":"a","sig":"zz"}],"signed":{}})", "not hexadecimal"},
      {"timestamp", R"({"signatures":[],"signed":{"_type":"timestamp","spec_version":"1.0","version":1.5,"expires":"2030-01-01T00:00:00Z","meta":{}}})",
       "integers only"},
      {"root", R"({"signatures":[],"signed":{"_type":"root","spec_version":"2.0","version":1,"expires":"x"}})", "spec version"},
      {"snapshot", R"({"signatures":[],"signed":{"_type":"snapshot","spec_version":"1.0","version":-1,"expires":"2030-01-01T00:00:00Z","meta":{}}})",
       "not a non-negative integer"},
      {"targets", R"({"signatures":[],"signed":{"_type":"targets","spec_version":"1.0","version":1,"expires":"2030-01-01T00:00:00Z","targets":{},"delegations":{"keys":{},"roles":[{"name":"../escape","keyids":[],"threshold":1,"paths":["*"]}]}}})",
       "delegated role name \"../escape\" is not allowed"},
  };
  for (const auto& c : cases) {
    auto got = ParseMetadata(c.role, c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_NE(got.error().Text().find(c.fragment), std::string::npos) << got.error().Text();
    EXPECT_TRUE(got.error().Text().starts_with("tuf: " + c.role + " metadata")) << got.error().Text();
  }
}

TEST(TufCanonicalJSON, SortsKeysAndEscapesOnlyQuoteAndBackslash) {
  auto v = json::Value::Parse(R"({"b":[1,true,null],"a":"x\"y\\z\n\u00e9","c":{"z":1,"y":-2}})");
  ASSERT_TRUE(v);
  auto c = CanonicalJSON(*v);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, "{\"a\":\"x\\\"y\\\\z\n\xc3\xa9\",\"b\":[1,true,null],\"c\":{\"y\":-2,\"z\":1}}");
}

TEST(TufDelegation, PatternsStayWithinSegments) {
  DelegatedRole r;
  r.Paths = {"a/*.json"};
  EXPECT_TRUE(DelegationCovers(r, "a/x.json"));
  EXPECT_FALSE(DelegationCovers(r, "a/b/x.json"));
  EXPECT_FALSE(DelegationCovers(r, "x.json"));
}

}  // namespace
}  // namespace vorlane::tuf
