#include "pkg/egress/livetrust/livetrust.h"

#include <gtest/gtest.h>

#include <thread>

#include "pkg/egress/egress.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/sigstore/testing/authority.h"
#include "platform/tuf/testing/repository.h"
#include "platform/tuf/tuf.h"

namespace vorlane::livetrust {
namespace {

namespace tt = tuf::testing;

// A TUF repository on loopback whose target is the test authorities' trusted root, and client
// options pointed at it.
class LiveTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server.StartError());
    auto a = sigstore::testing::Authority::Make(os::WallNow());
    ASSERT_TRUE(a);
    auto rootJSON = a->RootJSON();
    ASSERT_TRUE(rootJSON);
    auto f = tt::Fixture::Make();
    ASSERT_TRUE(f);
    fx = std::move(*f);
    fx.TargetFiles["trusted_root.json"] = *rootJSON;
    ASSERT_FALSE(fx.PublishRoot(server));
    ASSERT_FALSE(fx.PublishTopLevel(server));
    auto dir = os::MkdirTemp("", "livetrust-*");
    ASSERT_TRUE(dir);
    cache = *dir;
    auto initial = fx.RootJSON();
    ASSERT_TRUE(initial);
    client = {server.URL(), Bytes(initial->begin(), initial->end()), cache, nullptr};
  }
  void TearDown() override { (void)os::RemoveAll(cache); }
  int fetches() const { return server.Hits("/timestamp.json"); }

  tt::Server server;
  tt::Fixture fx;
  std::string cache;
  ClientOptions client;
  workspaceconfig::Config online;
};

TEST_F(LiveTrust, ParallelCallersSharingAHolderFetchOnce) {
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    server.ResetCounts();
    os::Context one = WithSharedRoot(os::Background(), client);
    os::Context ctx[2] = {one, shared ? one : WithSharedRoot(os::Background(), client)};
    std::vector<Result<signing::TrustedMaterial>> got(2, std::unexpected(New("not run")));
    std::thread t1([&] { got[0] = TrustedRootWithin(ctx[0], online); });
    std::thread t2([&] { got[1] = TrustedRootWithin(ctx[1], online); });
    t1.join();
    t2.join();
    ASSERT_TRUE(got[0]) << got[0].error().Text();
    ASSERT_TRUE(got[1]) << got[1].error().Text();
    EXPECT_EQ(fetches(), shared ? 1 : 2);
  }
  // Without a holder each call fetches with the program's options, which name no repository.
  server.ResetCounts();
  auto bare = TrustedRootWithin(os::Background(), online);
  ASSERT_FALSE(bare);
  EXPECT_NE(bare.error().Text().find("(RepositoryURL) is not set"), std::string::npos) << bare.error().Text();
  EXPECT_EQ(server.Total(), 0);
  // EnsureSharedRoot keeps a holder the context already carries.
  os::Context ctx = WithSharedRoot(os::Background(), client);
  ASSERT_TRUE(TrustedRootWithin(ctx, online));
  ASSERT_TRUE(TrustedRootWithin(EnsureSharedRoot(ctx), online));
  EXPECT_EQ(fetches(), 1);
}

TEST_F(LiveTrust, AFailedFirstFetchLeavesTheHolderEmpty) {
  server.Remove("/timestamp.json");
  os::Context ctx = WithSharedRoot(os::Background(), client);
  auto first = TrustedRootWithin(ctx, online);
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().Text().starts_with("livetrust: live trust-root fetch: ")) << first.error().Text();
  ASSERT_FALSE(fx.PublishTopLevel(server));
  server.ResetCounts();
  ASSERT_TRUE(TrustedRootWithin(ctx, online));
  ASSERT_TRUE(TrustedRootWithin(ctx, online));
  EXPECT_EQ(fetches(), 1);
}

TEST_F(LiveTrust, OfflineRefusesBeforeAnyRequest) {
  workspaceconfig::Config offline;
  offline.Offline = true;
  auto a = TrustedRoot(os::Background(), offline, client);
  ASSERT_FALSE(a);
  EXPECT_TRUE(Is(a.error(), egress::ErrOfflineEgress()));
  auto b = TrustedRootWithin(WithSharedRoot(os::Background(), client), offline);
  ASSERT_FALSE(b);
  EXPECT_TRUE(Is(b.error(), egress::ErrOfflineEgress()));
  EXPECT_EQ(server.Total(), 0);
}

TEST_F(LiveTrust, UnsetSettingsAndAnUnreachableRepository) {
  auto a = TrustedRoot(os::Background(), online, {"", Bytes{'{', '}'}, cache, nullptr});
  ASSERT_FALSE(a);
  EXPECT_NE(a.error().Text().find("(RepositoryURL) is not set"), std::string::npos) << a.error().Text();
  auto b = TrustedRoot(os::Background(), online, {server.URL(), {}, cache, nullptr});
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().Text().find("(InitialRoot) is not set"), std::string::npos) << b.error().Text();
  EXPECT_EQ(server.Total(), 0);
  auto initial = fx.RootJSON();
  auto c = TrustedRoot(os::Background(), online, {"http://127.0.0.1:1", Bytes(initial->begin(), initial->end()), cache, nullptr});
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Text().starts_with("livetrust: live trust-root fetch: ")) << c.error().Text();
}

TEST_F(LiveTrust, LastFetchedRootFileReasons) {
  workspaceconfig::Config offline;
  offline.Offline = true;
  std::string path = CachedTrustedRootPath(cache, client);
  EXPECT_EQ(path, os::filepath::Join({cache, tuf::URLToPathSafe(server.URL()), "targets", "trusted_root.json"}));
  auto reason = [&](std::string_view want) {
    auto got = LastFetchedRootFile(cache, offline, client);
    ASSERT_FALSE(got);
    EXPECT_TRUE(Is(got.error(), egress::ErrOfflineEgress()));
    EXPECT_NE(got.error().Text().find("(" + std::string(want) + ")"), std::string::npos) << got.error().Text();
  };
  reason("none has been fetched here");
  // A directory in its place cannot be read, even by root.
  ASSERT_FALSE(os::MkdirAll(path, 0755));
  reason("the one held here cannot be read");
  // Online, nothing on disk is looked at.
  auto on = LastFetchedRootFile(cache, online, client);
  ASSERT_TRUE(on);
  EXPECT_EQ(*on, "");
  ASSERT_FALSE(os::RemoveAll(path));
  ASSERT_FALSE(os::WriteFile(path, "{\"not\":\"a root\"}", 0644));
  reason("the one held here does not read as a trust root");
  // A live fetch stores the copy the offline caller may then use.
  ASSERT_FALSE(os::Remove(path));
  ASSERT_TRUE(TrustedRoot(os::Background(), online, client));
  auto held = LastFetchedRootFile(cache, offline, client);
  ASSERT_TRUE(held) << held.error().Text();
  EXPECT_EQ(*held, path);
  EXPECT_TRUE(signing::TrustedMaterialFromRootPath(*held));
  // Without a directory of its own the caller is pointed at the client's, where the fetch stored it.
  auto inClients = LastFetchedRootFile("", offline, client);
  ASSERT_TRUE(inClients) << inClients.error().Text();
  EXPECT_EQ(*inClients, path);
}

}  // namespace
}  // namespace vorlane::livetrust
