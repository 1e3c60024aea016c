#include "pkg/oci/conditional.h"

#include <gtest/gtest.h>

#include <mutex>

#include "pkg/oci/oci.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/remote.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"
#include "platform/ocidist/errors.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::oci {
namespace {

struct Canned {
  int status = 200;
  std::string body;
  std::string etag;
  std::string link;
};

// A registry on 127.0.0.1 giving one canned answer and keeping what it was asked.
class Canner {
 public:
  explicit Canner(Canned c)
      : c_(std::move(c)), server_([this](http::ResponseWriter& w, const http::ServerRequest& r) {
          {
            std::lock_guard lock(mu_);
            seen_ = r;
          }
          if (!c_.etag.empty()) w.Headers().Set("ETag", c_.etag);
          if (!c_.link.empty()) w.Headers().Set("Link", c_.link);
          if (c_.status == 401) w.Headers().Set("WWW-Authenticate", "Basic realm=\"test\"");
          w.WriteHeader(c_.status);
          w.Write(c_.body);
        }) {
    EXPECT_FALSE(server_.StartError()) << server_.StartError().Text();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
  http::ServerRequest Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  Canned c_;
  std::mutex mu_;
  http::ServerRequest seen_;  // guarded by mu_
  httptest::LoopbackServer server_;
};

class OciConditional : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = *os::MkdirTemp(os::TempDir(), "condcfg-");
    old_ = os::LookupEnv("DOCKER_CONFIG");
    (void)os::Setenv("DOCKER_CONFIG", dir_);
  }
  void TearDown() override {
    if (old_) {
      (void)os::Setenv("DOCKER_CONFIG", *old_);
    } else {
      (void)os::Unsetenv("DOCKER_CONFIG");
    }
    (void)os::RemoveAll(dir_);
  }
  static std::shared_ptr<http::Client> client() {
    http::TransportOptions o;
    o.Proxy = [](const http::URL&) -> Result<std::optional<http::URL>> { return std::nullopt; };
    return std::make_shared<http::Client>(std::make_shared<http::CurlTransport>(o));
  }
  // A stored credential the registry will refuse, so a 401 comes back as an answer.
  void storeCredentialFor(const std::string& host) {
    (void)os::WriteFile(dir_ + "/config.json", R"({"auths":{")" + host + R"(":{"auth":"dTpw"}}})", 0600);
  }
  std::string dir_;
  std::optional<std::string> old_;
};

constexpr std::string_view kDigest = "sha256:0000000000000000000000000000000000000000000000000000000000000000";

TEST_F(OciConditional, TagListingByStatus) {
  struct Case {
    std::string name;
    Canned answer;
    std::string sentValidator;
    std::vector<std::string> tags;
    std::string validator;
    bool notModified, morePages;
    const errors::Identity* cond;  // expected condition, or none
    bool failed;
  };
  std::vector<Case> cases = {
      {"200 with ETag", {200, R"({"name":"a","tags":["1.0.0","x"]})", "\"e1\""}, "", {"1.0.0", "x"}, "\"e1\"", false, false, nullptr, false},
      {"200 without ETag", {200, R"({"tags":["1.0.0"]})"}, "W/\"old\"", {"1.0.0"}, "", false, false, nullptr, false},
      {"200 null tags", {200, R"({"tags":null})", "e"}, "", {}, "e", false, false, nullptr, false},
      {"200 paged", {200, R"({"tags":["a"]})", "e2", "</v2/r/tags/list?last=a>; rel=\"next\""}, "", {"a"}, "e2", false, true, nullptr, false},
      {"304 gives the sent validator", {304, "", "other"}, "W/\"v\"", {}, "W/\"v\"", true, false, nullptr, false},
      {"401", {401}, "", {}, "", false, false, &ErrFetchUnauthorized(), true},
      {"403", {403}, "", {}, "", false, false, &ErrFetchUnauthorized(), true},
      {"404", {404}, "", {}, "", false, false, &ErrFetchNotFound(), true},
      {"500", {500}, "", {}, "", false, false, nullptr, true},
      {"bad body", {200, "{not json"}, "", {}, "", false, false, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canner reg(c.answer);
    storeCredentialFor(reg.Host());
    auto got = ConditionalListTags(os::Background(), reg.Host(), "team/app", c.sentValidator, client());
    auto seen = reg.Seen();
    EXPECT_EQ(seen.Target, "/v2/team/app/tags/list?n=1000");
    EXPECT_EQ(seen.Headers.Get("If-None-Match"), c.sentValidator);
    { const auto* v = seen.Headers.Values("If-None-Match"); EXPECT_EQ(v == nullptr ? 0u : v->size(), c.sentValidator.empty() ? 0u : 1u); }
    if (c.failed) {
      ASSERT_FALSE(got);
      if (c.cond != nullptr) {
        EXPECT_TRUE(Is(got.error(), *c.cond)) << got.error().Text();
      }
      if (c.answer.status == 500) {
        const auto* answer = As<ocidist::ErrorResponse>(got.error());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->StatusCode, 500);
        EXPECT_TRUE(IsTransientRegistryError(got.error()));
      }
      if (c.name == "bad body") {
        EXPECT_NE(got.error().Text().find("decode"), std::string::npos);
      }
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->Tags, c.tags);
    EXPECT_EQ(got->Validator, c.validator);
    EXPECT_EQ(got->NotModified, c.notModified);
    EXPECT_EQ(got->MorePages, c.morePages);
  }
}

TEST_F(OciConditional, ReferrersByStatus) {
  struct Case {
    std::string name;
    Canned answer;
    std::string sentValidator;
    std::string validator;
    bool notModified;
    const errors::Identity* cond;
    bool failed;
  };
  std::vector<Case> cases = {
      {"200", {200, R"({"manifests":[]})", "\"r1\""}, "", "\"r1\"", false, nullptr, false},
      {"200 paged gives none", {200, "{}", "\"r1\"", "</next>; rel=\"next\""}, "", "", false, nullptr, false},
      {"304", {304, "", "x"}, "\"r0\"", "\"r0\"", true, nullptr, false},
      {"404 is no interface", {404, "not here"}, "\"r0\"", "", false, nullptr, false},
      {"401", {401}, "", "", false, &ErrFetchUnauthorized(), true},
      {"403", {403}, "", "", false, &ErrFetchUnauthorized(), true},
      {"502", {502}, "", "", false, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canner reg(c.answer);
    storeCredentialFor(reg.Host());
    auto got = ConditionalListReferrers(os::Background(), reg.Host(), "team/app", kDigest, client(), c.sentValidator);
    auto seen = reg.Seen();
    EXPECT_EQ(seen.Target, "/v2/team/app/referrers/" + std::string(kDigest) + "?n=1000");
    EXPECT_EQ(seen.Headers.Get("Accept"), "application/vnd.oci.image.index.v1+json");
    EXPECT_EQ(seen.Headers.Get("If-None-Match"), c.sentValidator);
    if (c.failed) {
      ASSERT_FALSE(got);
      if (c.cond != nullptr) {
        EXPECT_TRUE(Is(got.error(), *c.cond)) << got.error().Text();
      }
      if (c.answer.status == 502) {
        const auto* answer = As<ocidist::ErrorResponse>(got.error());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->StatusCode, 502);
      }
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->Validator, c.validator);
    EXPECT_EQ(got->NotModified, c.notModified);
  }
}

TEST_F(OciConditional, TransportFailureKeepsItsCause) {
  httptest::RawServer raw(httptest::Misbehaviour::kReset);
  std::string host = "127.0.0.1:" + std::to_string(raw.Port());
  auto got = ConditionalListTags(os::Background(), host, "a", "", client());
  ASSERT_FALSE(got);
  EXPECT_TRUE(Interrupted(got.error()) || Unreachable(got.error())) << got.error().Text();
  auto refs = ConditionalListReferrers(os::Background(), host, "a", kDigest, client(), "");
  ASSERT_FALSE(refs);
  EXPECT_NE(refs.error().Text().find("referrers \"a\"@"), std::string::npos) << refs.error().Text();
}

// Against Debian's registry behind the fault proxy, which adds the validators, the paging and the
// referrers interface the registry lacks: the registry's own listings revalidate, a change shows,
// and with the proxy's referrers interface off the registry's 404 gives no validator.
TEST_F(OciConditional, AgainstTheRegistry) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  registrytest::FaultProxy proxy(registry.Host());
  ASSERT_FALSE(proxy.StartError());
  proxy.Set({.TagValidators = true, .Referrers = true});
  const os::Context& ctx = os::Background();
  auto repo = NewRemoteRepository(registry.Host() + "/team/app", client());
  ASSERT_TRUE(repo);
  auto push = [&](const std::string& tag) {
    const std::string body = "kind: Component # " + tag + "\n";
    auto d = Push(ctx, **repo, tag, "application/vnd.vorlane.component.v1beta1+yaml", std::nullopt,
                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    EXPECT_TRUE(d) << d.error().Text();
    return d ? *d : std::string();
  };
  const std::string digest = push("1.0.0");
  push("1.1.0");
  push("latest");

  auto first = ConditionalListTags(ctx, proxy.Host(), "team/app", "", client());
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(first->Tags, (std::vector<std::string>{"1.0.0", "1.1.0", "latest"}));
  EXPECT_TRUE(first->Validator.starts_with("\"sha256:")) << first->Validator;
  EXPECT_FALSE(first->MorePages);
  auto again = ConditionalListTags(ctx, proxy.Host(), "team/app", first->Validator, client());
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_TRUE(again->NotModified);
  EXPECT_EQ(again->Validator, first->Validator);
  EXPECT_TRUE(again->Tags.empty());
  push("1.2.0");
  auto changed = ConditionalListTags(ctx, proxy.Host(), "team/app", first->Validator, client());
  ASSERT_TRUE(changed) << changed.error().Text();
  EXPECT_FALSE(changed->NotModified);
  EXPECT_NE(changed->Validator, first->Validator);
  EXPECT_EQ(changed->Tags.size(), 4u);
  auto missing = ConditionalListTags(ctx, proxy.Host(), "team/none", "", client());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrFetchNotFound())) << missing.error().Text();

  // In pages: the first page and the mark; the distribution client follows the links.
  proxy.Set({.TagValidators = true, .Referrers = true, .TagPage = 2});
  auto paged = ConditionalListTags(ctx, proxy.Host(), "team/app", "", client());
  ASSERT_TRUE(paged) << paged.error().Text();
  EXPECT_EQ(paged->Tags, (std::vector<std::string>{"1.0.0", "1.1.0"}));
  EXPECT_TRUE(paged->MorePages);
  EXPECT_FALSE(paged->Validator.empty());
  auto viaProxy = NewRemoteRepository(proxy.Host() + "/team/app", client());
  ASSERT_TRUE(viaProxy);
  auto all = ListTags(ctx, **viaProxy);
  ASSERT_TRUE(all) << all.error().Text();
  EXPECT_EQ(all->size(), 4u);
  proxy.Set({.TagValidators = true, .Referrers = true});

  // Referrers: served from the fallback index; a new referrer changes the validator.
  auto none = ConditionalListReferrers(ctx, proxy.Host(), "team/app", digest, client(), "");
  ASSERT_TRUE(none) << none.error().Text();
  ASSERT_FALSE(none->Validator.empty());
  auto same = ConditionalListReferrers(ctx, proxy.Host(), "team/app", digest, client(), none->Validator);
  ASSERT_TRUE(same) << same.error().Text();
  EXPECT_TRUE(same->NotModified);
  EXPECT_EQ(same->Validator, none->Validator);
  const std::string date = R"({"publishedAt":"2026-01-02T03:04:05Z"})";
  ASSERT_TRUE(AttachReferrer(ctx, **repo, "1.0.0", kPublishedAtMediaType,
                             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(date.data()), date.size())));
  auto grown = ConditionalListReferrers(ctx, proxy.Host(), "team/app", digest, client(), none->Validator);
  ASSERT_TRUE(grown) << grown.error().Text();
  EXPECT_FALSE(grown->NotModified);
  EXPECT_NE(grown->Validator, none->Validator);
  EXPECT_FALSE(grown->Validator.empty());
  // The distribution client reads the listing through the same interface.
  auto listed = ListReferrers(ctx, **viaProxy, "1.0.0", kPublishedAtMediaType);
  ASSERT_TRUE(listed) << listed.error().Text();
  EXPECT_EQ(listed->size(), 1u);

  // Without the interface the registry's own 404 offers no validator and is no failure.
  proxy.Set({.TagValidators = true, .Referrers = false});
  proxy.ResetCounts();
  auto off = ConditionalListReferrers(ctx, proxy.Host(), "team/app", digest, client(), grown->Validator);
  ASSERT_TRUE(off) << off.error().Text();
  EXPECT_FALSE(off->NotModified);
  EXPECT_EQ(off->Validator, "");
  EXPECT_EQ(proxy.Count("GET", registrytest::PathKind::kReferrers), 1);
}

}  // namespace
}  // namespace vorlane::oci
