#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/base/base64.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"
#include "platform/ocidist/auth.h"
#include "platform/ocidist/errors.h"
#include "platform/ocidist/registrytest/hostile.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/ocidist/remote.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::ocidist {
namespace {

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class OcidistRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!registrytest::LocalRegistry::Available()) return;
    registry_ = new registrytest::LocalRegistry();
  }
  static void TearDownTestSuite() {
    delete registry_;
    registry_ = nullptr;
  }
  void SetUp() override {
    VORLANE_REQUIRE_PEER(registry_ != nullptr, "docker-registry", testsupport::FromDebian("docker-registry"));
    ASSERT_FALSE(registry_->StartError()) << registry_->StartError().Text();
  }
  Repository repo(std::string_view name) {
    return Repository(Reference{registry_->Host(), std::string(name), ""}, PlainDoer(nullptr), true);
  }
  static registrytest::LocalRegistry* registry_;
};
registrytest::LocalRegistry* OcidistRegistry::registry_ = nullptr;

// What a push costs and what reads it back.
TEST_F(OcidistRegistry, PushTagResolveFetch) {
  Repository r = repo("it/push");
  const os::Context ctx;
  auto layer = PushBytes(ctx, r, "text/plain", bytesOf("hello registry"));
  ASSERT_TRUE(layer) << layer.error().Text();
  // A blob the registry holds already is no failure.
  EXPECT_TRUE(Is(r.Push(ctx, *layer, bytesOf("hello registry")), ErrAlreadyExists()));

  PackManifestOptions opts;
  opts.Layers = {*layer};
  opts.ManifestAnnotations[std::string(kAnnotationCreated)] = "1970-01-01T00:00:00Z";
  auto manifest = PackManifest(ctx, r, "application/x.test", opts);
  ASSERT_TRUE(manifest) << manifest.error().Text();
  ASSERT_FALSE(r.Tag(ctx, *manifest, "v1"));

  auto resolved = r.Resolve(ctx, "v1");
  ASSERT_TRUE(resolved) << resolved.error().Text();
  EXPECT_EQ(resolved->Digest, manifest->Digest);
  EXPECT_EQ(resolved->Size, manifest->Size);
  EXPECT_EQ(resolved->MediaType, kMediaTypeImageManifest);

  auto fetched = r.FetchReference(ctx, "v1");
  ASSERT_TRUE(fetched) << fetched.error().Text();
  auto bytes = ReadVerified(*fetched->Body, fetched->Desc, kMaxManifestBytes);
  ASSERT_TRUE(bytes) << bytes.error().Text();
  auto m = ParseManifest(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ArtifactType, "application/x.test");

  auto blob = r.Fetch(ctx, m->Layers[0]);
  ASSERT_TRUE(blob);
  auto content = ReadVerified(**blob, m->Layers[0], 1 << 20);
  ASSERT_TRUE(content);
  EXPECT_EQ(std::string(content->begin(), content->end()), "hello registry");
  auto config = r.Fetch(ctx, Plain(EmptyJSONDescriptor()));
  ASSERT_TRUE(config) << config.error().Text();
  EXPECT_EQ(*ReadVerified(**config, Plain(EmptyJSONDescriptor()), 10), Bytes({'{', '}'}));

  EXPECT_TRUE(Is(r.Resolve(ctx, "missing").error(), ErrNotFound()));
  EXPECT_TRUE(Is(r.FetchReference(ctx, "missing").error(), ErrNotFound()));
  Descriptor absent = DescriptorOf("text/plain", bytesOf("never pushed"));
  EXPECT_TRUE(Is(r.Fetch(ctx, absent).error(), ErrNotFound()));
}

TEST_F(OcidistRegistry, TagsFollowLinkToTheEnd) {
  Repository r = repo("it/tags");
  const os::Context ctx;
  auto layer = PushBytes(ctx, r, "text/plain", bytesOf("t"));
  ASSERT_TRUE(layer);
  PackManifestOptions opts;
  opts.Layers = {*layer};
  opts.ManifestAnnotations[std::string(kAnnotationCreated)] = "1970-01-01T00:00:00Z";
  auto manifest = PackManifest(ctx, r, "application/x.test", opts);
  ASSERT_TRUE(manifest);
  for (const char* tag : {"1.0.0", "1.1.0", "2.0.0", "latest", "a"}) ASSERT_FALSE(r.Tag(ctx, *manifest, tag));
  auto all = AllTags(ctx, r);
  ASSERT_TRUE(all) << all.error().Text();
  std::sort(all->begin(), all->end());
  EXPECT_EQ(*all, (std::vector<std::string>{"1.0.0", "1.1.0", "2.0.0", "a", "latest"}));

  // A repository that does not exist answers 404.
  Repository none = repo("it/none");
  auto missing = AllTags(ctx, none);
  ASSERT_FALSE(missing);
  ASSERT_NE(As<ErrorResponse>(missing.error()), nullptr);
  EXPECT_EQ(As<ErrorResponse>(missing.error())->StatusCode, 404);

  auto reg = Registry::Make(registry_->Host(), PlainDoer(nullptr), true);
  ASSERT_TRUE(reg);
  EXPECT_FALSE(reg->Ping(ctx));
  std::vector<std::string> repos;
  ASSERT_FALSE(reg->Repositories(ctx, "", [&](const std::vector<std::string>& page) {
    repos.insert(repos.end(), page.begin(), page.end());
    return Error();
  }));
  EXPECT_NE(std::find(repos.begin(), repos.end(), "it/tags"), repos.end());
  EXPECT_FALSE(Registry::Make("bad host", nullptr, true));
}

// The registry has no referrers API, so a manifest pushed with a subject lands in the
// "sha256-<hex>" index, which Referrers reads back.
TEST_F(OcidistRegistry, ReferrersFallBackToTheTagSchema) {
  Repository r = repo("it/referrers");
  const os::Context ctx;
  auto layer = PushBytes(ctx, r, "text/plain", bytesOf("subject"));
  ASSERT_TRUE(layer);
  PackManifestOptions opts;
  opts.Layers = {*layer};
  opts.ManifestAnnotations[std::string(kAnnotationCreated)] = "1970-01-01T00:00:00Z";
  auto subject = PackManifest(ctx, r, "application/x.subject", opts);
  ASSERT_TRUE(subject);

  for (const char* kind : {"application/x.sig", "application/x.sbom"}) {
    PackManifestOptions ref;
    ref.Subject = Plain(*subject);
    ref.Layers = {*layer};
    ref.ManifestAnnotations[std::string(kAnnotationCreated)] = "1970-01-01T00:00:00Z";
    auto pushed = PackManifest(ctx, r, kind, ref);
    ASSERT_TRUE(pushed) << pushed.error().Text();
  }
  EXPECT_EQ(r.ReferrersState(), 2);

  Repository fresh = repo("it/referrers");
  std::vector<Descriptor> found;
  ASSERT_FALSE(fresh.Referrers(ctx, *subject, "", [&](const std::vector<Descriptor>& page) {
    found.insert(found.end(), page.begin(), page.end());
    return Error();
  }));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].ArtifactType, "application/x.sig");
  EXPECT_EQ(found[1].ArtifactType, "application/x.sbom");
  EXPECT_EQ(fresh.ReferrersState(), 2);

  found.clear();
  ASSERT_FALSE(fresh.Referrers(ctx, *subject, "application/x.sbom", [&](const std::vector<Descriptor>& page) {
    found.insert(found.end(), page.begin(), page.end());
    return Error();
  }));
  ASSERT_EQ(found.size(), 1u);

  // A subject without referrers has none, without failure.
  found.clear();
  ASSERT_FALSE(fresh.Referrers(ctx, *layer, "", [&](const std::vector<Descriptor>& page) {
    found.insert(found.end(), page.begin(), page.end());
    return Error();
  }));
  EXPECT_TRUE(found.empty());
}

class OcidistBasicRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!registrytest::LocalRegistry::Available()) return;
    registry_ = new registrytest::LocalRegistry(registrytest::Options{{{"alice", "s3cret"}}});
  }
  static void TearDownTestSuite() {
    delete registry_;
    registry_ = nullptr;
  }
  void SetUp() override {
    VORLANE_REQUIRE_PEER(registry_ != nullptr, "docker-registry", testsupport::FromDebian("docker-registry"));
    ASSERT_FALSE(registry_->StartError()) << registry_->StartError().Text();
  }
  static registrytest::LocalRegistry* registry_;
};
registrytest::LocalRegistry* OcidistBasicRegistry::registry_ = nullptr;

TEST_F(OcidistBasicRegistry, SignsInWithBasicCredentials) {
  const os::Context ctx;
  auto client = std::make_shared<AuthClient>();
  std::atomic<int> lookups{0};
  client->Credential = [&](const os::Context&, const std::string& host) -> Result<Credential> {
    ++lookups;
    if (host == registry_->Host()) return Credential{"alice", "s3cret", "", ""};
    return Credential{};
  };
  Repository r(Reference{registry_->Host(), "it/basic", ""}, client, true);
  auto layer = PushBytes(ctx, r, "text/plain", bytesOf("basic"));
  ASSERT_TRUE(layer) << layer.error().Text();
  // The scheme is remembered: later requests carry the credential at once.
  const int after = lookups.load();
  EXPECT_TRUE(*r.Exists(ctx, *layer));
  EXPECT_EQ(lookups.load(), after);

  auto wrong = std::make_shared<AuthClient>();
  wrong->Credential = StaticCredential(registry_->Host(), Credential{"alice", "wrong", "", ""});
  auto reg = Registry::Make(registry_->Host(), wrong, true);
  Error err = reg->Ping(ctx);
  ASSERT_NE(As<ErrorResponse>(err), nullptr) << err.Text();
  EXPECT_EQ(As<ErrorResponse>(err)->StatusCode, 401);

  auto none = std::make_shared<AuthClient>();
  auto anonymous = Registry::Make(registry_->Host(), none, true);
  EXPECT_TRUE(Is(anonymous->Ping(ctx), ErrBasicCredentialNotFound()));
}

// A token server and a registry front that asks for it, on loopback; the token server counts the
// exchanges and records whether credentials came with them.
struct tokenFixture {
  std::atomic<int> exchanges{0};
  std::atomic<int> withCredentials{0};
  std::atomic<int> refreshPosts{0};
  std::atomic<int> challenges{0};
  // The token answer waits until this many requests have been challenged, so that concurrent
  // requests meet one exchange still in flight however the machine schedules them.
  std::atomic<int> holdUntilChallenged{0};
  std::string realm;
  std::unique_ptr<httptest::LoopbackServer> tokens;
  std::unique_ptr<httptest::LoopbackServer> front;

  explicit tokenFixture(std::string realmHost = "") {
    tokens = std::make_unique<httptest::LoopbackServer>([this](http::ResponseWriter& w, const http::ServerRequest& r) {
      ++exchanges;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (challenges.load() < holdUntilChallenged.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (r.Headers.Has("Authorization")) ++withCredentials;
      if (r.Method == "POST") {
        ++refreshPosts;
        w.Write(R"({"access_token":"tok-refresh"})");
        return;
      }
      w.Write(R"({"token":"tok-1"})");
    });
    realm = (realmHost.empty() ? tokens->URL() : "http://" + realmHost + ":" + std::to_string(tokens->Port())) + "/token";
    front = std::make_unique<httptest::LoopbackServer>([this](http::ResponseWriter& w, const http::ServerRequest& r) {
      std::string auth = r.Headers.Get("Authorization");
      if (auth != "Bearer tok-1" && auth != "Bearer tok-refresh") {
        w.Headers().Set("WWW-Authenticate", "Bearer realm=\"" + realm + "\",service=\"test\",scope=\"repository:a:pull\"");
        w.WriteHeader(401);
        ++challenges;
        return;
      }
      w.Write("{}");
    });
  }
};

// This registry does not page its tags, so the pages come from a stand-in.
TEST(OcidistTags, PagesFollowLink) {
  std::atomic<int> requests{0};
  httptest::LoopbackServer server([&](http::ResponseWriter& w, const http::ServerRequest& r) {
    ++requests;
    if (r.RawQuery.empty()) {
      w.Headers().Set("Link", "</v2/a/tags/list?last=b&n=2>; rel=\"next\"");
      w.Write(R"({"name":"a","tags":["a","b"]})");
    } else if (r.RawQuery == "last=b&n=2") {
      w.Headers().Set("Link", "<" + std::string("/v2/a/tags/list?last=d&n=2") + ">; rel=\"next\"");
      w.Write(R"({"name":"a","tags":["c","d"]})");
    } else if (r.RawQuery == "last=d&n=2") {
      w.Write(R"({"name":"a","tags":null})");
    } else {
      w.WriteHeader(400);
    }
  });
  Repository r(Reference{"127.0.0.1:" + std::to_string(server.Port()), "a", ""}, PlainDoer(nullptr), true);
  auto all = AllTags(os::Context(), r);
  ASSERT_TRUE(all) << all.error().Text();
  EXPECT_EQ(*all, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(requests.load(), 3);

  httptest::LoopbackServer bad([&](http::ResponseWriter& w, const http::ServerRequest&) {
    w.Headers().Set("Link", "/v2/a/tags/list?last=b; rel=\"next\"");
    w.Write(R"({"tags":["a"]})");
  });
  Repository rb(Reference{"127.0.0.1:" + std::to_string(bad.Port()), "a", ""}, PlainDoer(nullptr), true);
  auto refused = AllTags(os::Context(), rb);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Text().find("invalid Link header"), std::string::npos) << refused.error().Text();
}

// A registry decides how its listings link on; each listing stops at a bound that names itself.
TEST(OcidistListings, StopAtTheirBounds) {
  EXPECT_EQ(ListingLimits{}.MaxPages, 10000);
  EXPECT_EQ(ListingLimits{}.MaxEntries, 1000000u);
  struct listingCase {
    std::string name;
    registrytest::Paging how;
    int pageEntries;
    std::string want;  // a part of the error
    int pages;         // pages the client asked for
  };
  const ListingLimits limits{.MaxPages = 40, .MaxEntries = 1000};
  const std::vector<listingCase> cases = {
      {"SelfLink", registrytest::Paging::kSelfLink, 3, "links back to a page it has already given", 1},
      {"EndlessEmptyPages", registrytest::Paging::kEndless, 0, "goes on past 40 pages", 40},
      {"EndlessFullPages", registrytest::Paging::kEndless, 300, "holds more than 1000 entries", 4},
  };
  const Descriptor subject{.MediaType = std::string(kMediaTypeImageManifest),
                           .Digest = "sha256:" + std::string(64, 'a'), .Size = 2};
  for (const listingCase& c : cases) {
    using listFn = std::function<Error(Repository&, Registry&)>;
    const std::vector<std::pair<std::string, listFn>> listings = {
        {"tags",
         [](Repository& r, Registry&) {
           auto all = AllTags(os::Context(), r);
           return all ? Error() : all.error();
         }},
        {"catalog",
         [](Repository&, Registry& g) {
           return g.Repositories(os::Context(), "", [](const std::vector<std::string>&) { return Error(); });
         }},
        {"referrers",
         [&subject](Repository& r, Registry&) {
           return r.Referrers(os::Context(), subject, "", [](const std::vector<Descriptor>&) { return Error(); });
         }},
    };
    for (const auto& [what, list] : listings) {
      registrytest::HostileRegistry hostile(c.how, c.pageEntries);
      ASSERT_FALSE(hostile.StartError()) << hostile.StartError().Text();
      Repository repo(Reference{hostile.Host(), "a", ""}, PlainDoer(nullptr), true);
      repo.Listing = limits;
      Registry registry(hostile.Host(), PlainDoer(nullptr), true);
      registry.Listing = limits;
      Error err = list(repo, registry);
      ASSERT_TRUE(err) << c.name << " " << what;
      EXPECT_NE(err.Text().find(c.want), std::string::npos) << c.name << " " << what << ": " << err.Text();
      EXPECT_EQ(hostile.Pages(), c.pages) << c.name << " " << what;
    }
  }
}

TEST(OcidistBlobs, ARedirectLoopNamesTheHost) {
  httptest::LoopbackServer loop([](http::ResponseWriter& w, const http::ServerRequest& r) {
    w.Headers().Set("Location", r.Path);
    w.WriteHeader(307);
  });
  const std::string host = "127.0.0.1:" + std::to_string(loop.Port());
  Repository r(Reference{host, "a", ""}, PlainDoer(nullptr), true);
  const Descriptor blob{.MediaType = "application/octet-stream", .Digest = "sha256:" + std::string(64, 'b'), .Size = 1};
  auto got = r.Fetch(os::Context(), blob);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), host + ": Get \"/v2/a/blobs/" + blob.Digest + "\": stopped after 10 redirects");
}

TEST(OcidistBearer, ConcurrentRequestsShareOneExchange) {
  tokenFixture fx;
  ASSERT_FALSE(fx.tokens->StartError());
  ASSERT_FALSE(fx.front->StartError());
  auto client = std::make_shared<AuthClient>();
  client->Credential = StaticCredential("127.0.0.1:" + std::to_string(fx.front->Port()), Credential{"u", "p", "", ""});
  std::vector<std::thread> workers;
  std::atomic<int> ok{0};
  fx.holdUntilChallenged = 6;
  for (int i = 0; i < 6; ++i) {
    workers.emplace_back([&] {
      auto req = http::NewRequest(os::Context(), "GET", fx.front->URL() + "/v2/");
      auto resp = client->Do(*req);
      if (resp && resp->StatusCode == 200) ++ok;
      if (resp) resp->Body->Close();
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(ok.load(), 6);
  EXPECT_EQ(fx.exchanges.load(), 1);
  EXPECT_EQ(fx.withCredentials.load(), 1);
}

TEST(OcidistBearer, RefreshTokenIsPostedAsAForm) {
  tokenFixture fx;
  auto client = std::make_shared<AuthClient>();
  client->Credential = StaticCredential("127.0.0.1:" + std::to_string(fx.front->Port()), Credential{"", "", "refresh", ""});
  auto req = http::NewRequest(os::Context(), "PUT", fx.front->URL() + "/v2/x");
  http::SetBytesBody(*req, "body that is sent twice");
  auto resp = client->Do(*req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(fx.refreshPosts.load(), 1);
}

// A realm over plain HTTP that is not loopback by name is asked without the credential.
TEST(OcidistBearer, PlainHTTPRealmElsewhereGetsNoCredentials) {
  tokenFixture fx("tokens.example");
  auto transport = http::CurlTransport::Default()->With(http::TransportOptions{
      .Resolve = {"tokens.example:" + std::to_string(fx.tokens->Port()) + ":127.0.0.1"}});
  auto client = std::make_shared<AuthClient>();
  client->Client = std::make_shared<http::Client>(transport);
  client->Credential = StaticCredential("127.0.0.1:" + std::to_string(fx.front->Port()), Credential{"u", "p", "refresh", ""});
  auto req = http::NewRequest(os::Context(), "GET", fx.front->URL() + "/v2/");
  auto resp = client->Do(*req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(fx.exchanges.load(), 1);
  EXPECT_EQ(fx.withCredentials.load(), 0);
  EXPECT_EQ(fx.refreshPosts.load(), 0);
}

TEST(OcidistBasic, NoCredentialsInTheClearToOtherHosts) {
  httptest::LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest& r) {
    if (r.Headers.Has("Authorization")) {
      w.Write("leaked");
      return;
    }
    w.Headers().Set("WWW-Authenticate", "Basic realm=x");
    w.WriteHeader(401);
  });
  auto transport = http::CurlTransport::Default()->With(http::TransportOptions{
      .Resolve = {"registry.example:" + std::to_string(server.Port()) + ":127.0.0.1"}});
  auto client = std::make_shared<AuthClient>();
  client->Client = std::make_shared<http::Client>(transport);
  const std::string host = "registry.example:" + std::to_string(server.Port());
  client->Credential = StaticCredential(host, Credential{"u", "p", "", ""});
  auto req = http::NewRequest(os::Context(), "GET", "http://" + host + "/v2/");
  auto resp = client->Do(*req);
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().Text().find("plain HTTP"), std::string::npos) << resp.error().Text();
}

TEST(OcidistBearer, MalformedChallengeIsAClearError) {
  httptest::LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest&) {
    w.Headers().Set("WWW-Authenticate", "Bearer realm=\"broken");
    w.WriteHeader(401);
  });
  auto client = std::make_shared<AuthClient>();
  auto req = http::NewRequest(os::Context(), "GET", server.URL() + "/v2/");
  auto resp = client->Do(*req);
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().Text().find("malformed challenge"), std::string::npos) << resp.error().Text();
}

}  // namespace
}  // namespace vorlane::ocidist
