#include "internal/registryops/config_ops.h"

#include <gtest/gtest.h>

#include <atomic>

#include "pkg/egress/egress.h"
#include "pkg/registrytrust/registrytrust.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"

namespace vorlane::registryops {
namespace {

constexpr std::string_view kPolicy =
    R"({"requires_signatures":true,"trusted_identities":[{"identity":"ci@example.com","issuer":"https://issuer.example"}],)"
    R"("trusted_deprecation_identities":[{"identity_regexp":"^ops@","issuer":"https://issuer.example"}]})";

// A registry host on 127.0.0.1 serving the trust document the test sets.
class TrustServer {
 public:
  TrustServer()
      : server_([this](http::ResponseWriter& w, const http::ServerRequest& r) {
          asked_.fetch_add(1);
          if (r.Path != registrytrust::kWellKnownPath || status_ == 404) {
            w.WriteHeader(404);
            return;
          }
          w.WriteHeader(status_);
          w.Write(doc_);
        }) {
    EXPECT_FALSE(server_.StartError());
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
  void Serve(int status, std::string doc) {
    status_ = status;
    doc_ = std::move(doc);
  }
  int Asked() const { return asked_.load(); }

 private:
  int status_ = 200;
  std::string doc_;
  std::atomic<int> asked_{0};
  httptest::LoopbackServer server_;
};

struct ConfigOps : ::testing::Test {
  std::string tmp, root, global;
  workspaceconfig::Config config;
  std::optional<std::string> oldDocker;
  void SetUp() override {
    tmp = *os::MkdirTemp("", "regops-*");
    root = tmp + "/ws";
    global = tmp + "/global.yaml";
    ASSERT_FALSE(os::MkdirAll(root, 0755));
    oldDocker = os::LookupEnv("DOCKER_CONFIG");
    (void)os::Setenv("DOCKER_CONFIG", tmp + "/docker");
  }
  void TearDown() override {
    if (oldDocker) {
      (void)os::Setenv("DOCKER_CONFIG", *oldDocker);
    } else {
      (void)os::Unsetenv("DOCKER_CONFIG");
    }
    (void)os::RemoveAll(tmp);
  }
  workspaceconfig::ResolvedWorkspace ws() const {
    workspaceconfig::detail::resolvedFields f;
    f.root = root;
    f.config = config;
    f.marker = workspaceconfig::Marker::kConfig;
    std::string g = global;
    f.lookup = [g](std::string_view name) -> std::optional<std::string> {
      if (name == "VORLANE_CONFIG") return g;
      return std::nullopt;
    };
    return workspaceconfig::newResolvedWorkspace(std::move(f));
  }
  static std::shared_ptr<http::Client> client() {
    http::TransportOptions o;
    o.Proxy = [](const http::URL&) -> Result<std::optional<http::URL>> { return std::nullopt; };
    return std::make_shared<http::Client>(std::make_shared<http::CurlTransport>(o));
  }
  std::string globalText() const {
    auto b = os::ReadFile(global);
    return b ? std::string(b->begin(), b->end()) : "";
  }
  AddOptions opts(std::string host) const {
    AddOptions o;
    o.Host = std::move(host);
    o.FetchTrust = true;
    o.HTTPClient = client();
    return o;
  }
};

TEST_F(ConfigOps, AddPinsWhatTheHostAdvertises) {
  TrustServer s;
  s.Serve(200, std::string(kPolicy));
  auto got = Add(os::Background(), ws(), opts("https://user:pw@" + s.Host() + "/team/app:1.0.0"));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Host, s.Host());
  EXPECT_EQ(got->ConfigFile, global);
  EXPECT_EQ(got->ConfigScope, "machine");
  EXPECT_TRUE(got->TrustOutcome.Pinned);
  EXPECT_EQ(got->TrustOutcome.Identities, 1);
  std::string text = globalText();
  EXPECT_NE(text.find("ci@example.com"), std::string::npos) << text;
  EXPECT_NE(text.find("^ops@"), std::string::npos) << text;
  EXPECT_EQ(text.find("user"), std::string::npos) << text;

  // Again, with an alias, replaces the entry whole: nothing advertised now.
  s.Serve(404, "");
  auto o = opts(s.Host());
  o.Name = "local";
  auto again = Add(os::Background(), ws(), o);
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_TRUE(again->TrustOutcome.NotAdvertised);
  EXPECT_FALSE(again->TrustOutcome.Pinned);
  EXPECT_FALSE(again->TrustOutcome.Reason.empty());
  text = globalText();
  EXPECT_EQ(text.find("ci@example.com"), std::string::npos) << text;
  EXPECT_NE(text.find("local"), std::string::npos) << text;
}

TEST_F(ConfigOps, AddRefusalsWriteNothing) {
  TrustServer s;
  s.Serve(200, "{not a document");
  struct Case {
    std::string name;
    AddOptions o;
    std::string want;  // part of the refusal
  };
  auto malformed = opts(s.Host());
  auto both = opts(s.Host());
  both.WriteGlobal = both.WriteWorkspace = true;
  auto badIdentity = opts(s.Host());
  badIdentity.Identities = {"ci@example.com"};
  auto emptySide = opts(s.Host());
  emptySide.Identities = {"=https://issuer"};
  auto upper = opts("Registry.Example.com");
  auto port443 = opts("registry.example.com:443");
  auto missingKey = opts(s.Host());
  missingKey.PublicKeyPath = tmp + "/no-such.pem";
  std::vector<Case> cases = {
      {"malformed document", malformed, "vorlane registry add: "},
      {"both files", both, "--global and --workspace cannot be combined"},
      {"identity without =", badIdentity, "must be in the form identity=issuer"},
      {"identity with an empty side", emptySide, "must be in the form identity=issuer"},
      {"upper-case host", upper, "registry.example.com"},
      {"default port", port443, "registry.example.com"},
      {"no host", opts(""), "a registry host is required"},
      {"unreadable key", missingKey, "read public key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Add(os::Background(), ws(), c.o);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().Text().find(c.want), std::string::npos) << got.error().Text();
    if (c.name == "malformed document") {
      EXPECT_TRUE(Is(got.error(), registrytrust::ErrMalformedTrustPolicy()));
    }
    EXPECT_FALSE(os::Stat(global)) << "a refused add wrote the file";
  }
  // Manual trust asks nothing of the host.
  int asked = s.Asked();
  auto manual = opts(s.Host());
  manual.Identities = {"ci@example.com=https://issuer.example"};
  auto got = Add(os::Background(), ws(), manual);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(got->TrustOutcome.Skipped);
  EXPECT_EQ(s.Asked(), asked);
}

TEST_F(ConfigOps, AddOfflineAndUnreachable) {
  config.Offline = true;
  auto other = opts("registry.example.com");
  other.HTTPClient = nullptr;
  auto refused = Add(os::Background(), ws(), other);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), registrytrust::ErrOfflineRegistrationWithoutTrustPolicy())) << refused.error().Text();
  EXPECT_FALSE(os::Stat(global));

  auto hub = opts(std::string(workspaceconfig::kDefaultRegistryHost));
  hub.HTTPClient = nullptr;
  auto baseline = Add(os::Background(), ws(), hub);
  ASSERT_TRUE(baseline) << baseline.error().Text();
  EXPECT_TRUE(baseline->TrustOutcome.Baseline);
  EXPECT_FALSE(baseline->TrustOutcome.NotAdvertised);
  EXPECT_NE(globalText().find("required: true"), std::string::npos) << globalText();

  auto skipped = opts("registry.example.com");
  skipped.FetchTrust = false;
  auto s = Add(os::Background(), ws(), skipped);
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_TRUE(s->TrustOutcome.Skipped);

  // Online, a closed port is registered without trust and said to be unreachable.
  config.Offline = false;
  std::string closed;
  {
    TrustServer gone;
    closed = gone.Host();
  }
  auto o = opts(closed);
  o.WriteMode = 1;
  auto unreachable = Add(os::Background(), ws(), o);
  ASSERT_TRUE(unreachable) << unreachable.error().Text();
  EXPECT_TRUE(unreachable->TrustOutcome.Unreachable);
  EXPECT_NE(unreachable->ComposedDocument.find(closed), std::string::npos);
  EXPECT_EQ(globalText().find(closed), std::string::npos) << "write mode 1 wrote the file";
}

TEST_F(ConfigOps, RemoveAndLogout) {
  TrustServer s;
  s.Serve(404, "");
  auto o = opts(s.Host());
  o.Name = "local";
  ASSERT_TRUE(Add(os::Background(), ws(), o));
  config.Registries.push_back({.Host = s.Host(), .Name = "local"});

  auto missing = Remove(os::Background(), ws(), "registry.example.com", false, false);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Text().find(global), std::string::npos) << missing.error().Text();

  auto removed = Remove(os::Background(), ws(), "local", false, false);
  ASSERT_TRUE(removed) << removed.error().Text();
  EXPECT_EQ(removed->Host, s.Host());
  EXPECT_EQ(removed->ConfigScope, "machine");
  EXPECT_EQ(globalText().find(s.Host()), std::string::npos) << globalText();

  EXPECT_FALSE(Remove(os::Background(), ws(), "local", true, true));

  // Logout deletes the stored entry of the host, and only that one.
  ASSERT_FALSE(os::MkdirAll(tmp + "/docker", 0700));
  ASSERT_FALSE(os::WriteFile(tmp + "/docker/config.json",
                             R"({"auths":{"a.example":{"auth":"dTpw"},"b.example":{"auth":"dTpw"}}})", 0600));
  auto out = Logout(os::Background(), "a.example", nullptr);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(*out, "a.example");
  auto text = os::ReadFile(tmp + "/docker/config.json");
  ASSERT_TRUE(text);
  std::string t(text->begin(), text->end());
  EXPECT_EQ(t.find("a.example"), std::string::npos) << t;
  EXPECT_NE(t.find("b.example"), std::string::npos) << t;
  EXPECT_TRUE(Logout(os::Background(), "never.example", nullptr));  // nothing to remove is no failure
  auto empty = Logout(os::Background(), "", nullptr);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "vorlane logout: registry argument required");
}

}  // namespace
}  // namespace vorlane::registryops
