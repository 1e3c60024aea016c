#include "pkg/registrytrust/registrytrust.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pkg/egress/egress.h"
#include "platform/base/hex.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/testsupport/peer.h"

namespace vorlane::registrytrust {
namespace {

// Proxy variables play no part: every client here goes direct (the HTTP layer tests proxies).
std::shared_ptr<http::Client> clientWith(http::TransportOptions o = {}) {
  o.Proxy = [](const http::URL&) -> Result<std::optional<http::URL>> { return std::nullopt; };
  return std::make_shared<http::Client>(http::CurlTransport::Default()->With(std::move(o)));
}

// A server on 127.0.0.1 that answers the well-known path and counts what it was asked.
struct TrustServer {
  std::atomic<int> requests{0};
  std::string lastPath, lastAccept, lastMethod;
  int status = 200;
  std::string body;
  std::unique_ptr<httptest::LoopbackServer> server;

  explicit TrustServer(std::string b, int s = 200, http::ServerOptions options = {}) : status(s), body(std::move(b)) {
    server = std::make_unique<httptest::LoopbackServer>(
        [this](http::ResponseWriter& w, const http::ServerRequest& r) {
          ++requests;
          lastPath = r.Path;
          lastMethod = r.Method;
          lastAccept = r.Headers.Get("Accept");
          w.Headers().Set("Content-Type", "application/json");
          w.WriteHeader(status);
          w.Write(body);
        },
        std::move(options));
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server->Port()); }
};

const char* kDocument =
    R"({"requires_signatures":true,"trusted_identities":[{"identity":"ci@example.com","issuer":"https://issuer.example"}],)"
    R"("trusted_deprecation_identities":[{"identity_regexp":"^ops@","issuer":"https://issuer.example"}],"public_key":"PEM"})";

AdvertisedTrust expectedDocument() {
  AdvertisedTrust t;
  t.RequiresSignatures = true;
  t.TrustedIdentities = {{"ci@example.com", "", "https://issuer.example"}};
  t.TrustedDeprecationIdentities = {{"", "^ops@", "https://issuer.example"}};
  t.PublicKey = "PEM";
  return t;
}

TEST(RegistryTrustDecodeTest, AcceptsAndRefusesByTheDocumentRules) {
  const std::string malformed = "registrytrust: advertised trust config is malformed: ";
  struct Case {
    std::string name, body;
    std::string error;  // empty: accepted
  } cases[] = {
      {"whole document", kDocument, ""},
      {"null", "null", ""},
      {"keys in another letter case", R"({"REQUIRES_SIGNATURES":true,"Trusted_Identities":[{"IDENTITY":"a","Issuer":"i"}]})", ""},
      {"identity and pattern both set", R"({"trusted_identities":[{"identity":"a","identity_regexp":"b","issuer":"i"}]})", ""},
      {"content after the first value", R"({"requires_signatures":true} {"x": not json at all)", ""},
      {"extra top-level key", R"({"requires_signatures":true,"mirror":"x"})", malformed + "json: unknown field \"mirror\""},
      {"extra identity key", R"({"trusted_identities":[{"identity":"a","issuer":"i","subject":"s"}]})",
       malformed + "json: unknown field \"subject\""},
      {"deprecation identity without issuer", R"({"trusted_deprecation_identities":[{"identity":"a"}]})",
       malformed + "trusted_deprecation_identities[0]: an identity entry must set issuer"},
      {"second identity without identity or pattern", R"({"trusted_identities":[{"identity":"a","issuer":"i"},{"issuer":"i"}]})",
       malformed + "trusted_identities[1]: an identity entry must set identity or identity_regexp"},
      {"trusted list checked first", R"({"trusted_deprecation_identities":[{}],"trusted_identities":[{"identity":"a"}]})",
       malformed + "trusted_identities[0]: an identity entry must set issuer"},
      {"empty body", "", malformed + "EOF"},
      {"cut short", R"({"trusted_identities":[)", malformed + "unexpected EOF"},
      {"wrong type", R"({"requires_signatures":"yes"})",
       malformed + "json: cannot unmarshal string into field registrytrust.AdvertisedTrust.requires_signatures of type bool"},
      {"not JSON", "<html>", malformed + "invalid character '<' looking for beginning of value at byte offset 0"},
  };
  for (const auto& c : cases) {
    auto got = Decode(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().Text(), c.error) << c.name;
    EXPECT_TRUE(Is(got.error(), Error(ErrMalformedTrustPolicy()))) << c.name;
  }
  auto whole = Decode(kDocument);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(*whole, expectedDocument());
  auto null = Decode("null");
  ASSERT_TRUE(null.has_value());
  EXPECT_EQ(*null, AdvertisedTrust{});
}

// The decoder's verdict against Go's json.Decoder over the same type, unknown fields refused.
TEST(RegistryTrustDecodeTest, DecoderAgreesWithGo) {
  const std::vector<std::string> inputs = {
      kDocument, "null", "", "{", R"({"x":1})", R"({"trusted_identities":[{"issuer":3}]})",
      R"({"requires_signatures":1})", R"({"Public_Key":"k"} trailing)", R"({"trusted_identities":[{"identity":"a","issuer":"i","x":0}]})",
      R"([])", R"("text")", R"({"trusted_identities":{}})"};
  std::string request;
  for (const auto& in : inputs) request += "trust " + hex::EncodeToString(in) + "\n";
  auto got = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/json", request);
  ASSERT_TRUE(got.has_value());
  auto theirs = testsupport::Lines(*got);
  ASSERT_EQ(theirs.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    AdvertisedTrust doc;
    Error err = record::DecodeFirstJSON(inputs[i], doc, record::FirstValueOptions{.DisallowUnknownFields = true});
    EXPECT_EQ(!err, theirs[i].starts_with("ok ")) << inputs[i] << ": Go " << theirs[i];
    if (!err) {
      EXPECT_EQ("ok " + hex::EncodeToString(*record::MarshalJSON(doc)), theirs[i]) << inputs[i];
    } else if (theirs[i].starts_with("error ")) {
      EXPECT_EQ(err.Text(), theirs[i].substr(6)) << inputs[i];
    } else if (theirs[i].starts_with("type ")) {
      const auto* e = As<json::UnmarshalTypeError>(err);
      ASSERT_NE(e, nullptr) << inputs[i];
      EXPECT_TRUE(theirs[i].starts_with("type " + e->Value + "|")) << inputs[i] << ": Go " << theirs[i];
      EXPECT_NE(theirs[i].find("|" + e->Field + "|"), std::string::npos) << inputs[i] << ": Go " << theirs[i];
    }
  }
}

TEST(RegistryTrustFetchTest, LoopbackHostIsAskedOverPlainHTTP) {
  TrustServer srv(kDocument);
  ASSERT_FALSE(srv.server->StartError());
  auto got = Fetch(os::Background(), clientWith(), srv.host());
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, expectedDocument());
  EXPECT_EQ(srv.requests.load(), 1);
  EXPECT_EQ(srv.lastMethod, "GET");
  EXPECT_EQ(srv.lastPath, "/.well-known/vorlane-trust");
  EXPECT_EQ(srv.lastAccept, "application/json");
}

struct TLSFixture {
  httptest::TestPKI pki;
  std::unique_ptr<TrustServer> srv;
  std::string host;
  http::TransportOptions options;
};

TLSFixture tlsServer(std::string body, int status = 200) {
  TLSFixture f;
  auto pki = httptest::MakeTestPKI({"trust.registry.test"}, {});
  if (!pki) ADD_FAILURE() << pki.error().Text();
  f.pki = *pki;
  http::ServerOptions so;
  so.CertPEM = f.pki.Leaf.Cert;
  so.KeyPEM = f.pki.Leaf.Key;
  f.srv = std::make_unique<TrustServer>(std::move(body), status, so);
  const std::string port = std::to_string(f.srv->server->Port());
  f.host = "trust.registry.test:" + port;
  f.options.RootCAsPEM = f.pki.CA.Cert;
  f.options.Resolve = {"trust.registry.test:" + port + ":127.0.0.1"};
  return f;
}

TEST(RegistryTrustFetchTest, OtherHostsAreAskedOverHTTPSWithTheirPort) {
  auto f = tlsServer(kDocument);
  auto got = Fetch(os::Background(), clientWith(f.options), f.host);
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, expectedDocument());
  EXPECT_EQ(f.srv->lastPath, "/.well-known/vorlane-trust");

  // A CA that did not sign the server's certificate: a transport failure, nothing decoded.
  auto other = httptest::MakeTestPKI({"trust.registry.test"}, {});
  ASSERT_TRUE(other.has_value());
  auto wrongCA = f.options;
  wrongCA.RootCAsPEM = other->CA.Cert;
  auto refused = Fetch(os::Background(), clientWith(wrongCA), f.host);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Text().starts_with(f.host + " did not return its trust policy: ")) << refused.error().Text();
  EXPECT_FALSE(Is(refused.error(), Error(ErrMalformedTrustPolicy())));
}

TEST(RegistryTrustFetchTest, StatusesGiveTheirOutcomes) {
  struct Case {
    int status;
    std::string message;
    bool noneAdvertised;
  } cases[] = {
      {404, "%s publishes no trust policy (HTTP 404)", true},
      {401, "%s requires credentials to read its trust policy (HTTP 401)", false},
      {403, "%s refuses access to its trust policy (HTTP 403)", false},
      {500, "%s answered the request for its trust policy with HTTP 500", false},
      {302, "%s answered the request for its trust policy with HTTP 302", false},  // no Location: not followed
  };
  for (const auto& c : cases) {
    TrustServer srv(kDocument, c.status);
    auto got = Fetch(os::Background(), clientWith(), srv.host());
    ASSERT_FALSE(got.has_value()) << c.status;
    EXPECT_EQ(got.error().Text(), Sprintf(c.message, srv.host())) << c.status;
    EXPECT_EQ(Is(got.error(), Error(ErrNoTrustAdvertised())), c.noneAdvertised) << c.status;
    EXPECT_FALSE(Is(got.error(), Error(ErrMalformedTrustPolicy()))) << c.status;
  }
  // A success of another kind than 200 is read like 200.
  TrustServer accepted("null", 203);
  EXPECT_TRUE(Fetch(os::Background(), clientWith(), accepted.host()).has_value());
}

TEST(RegistryTrustFetchTest, ServedDocumentsAreJudgedByDecode) {
  struct Case {
    std::string name, body, suffix;
  } cases[] = {
      {"extra top-level key", R"({"mirror":1})", "json: unknown field \"mirror\""},
      {"extra identity key", R"({"trusted_identities":[{"identity":"a","issuer":"i","x":1}]})", "json: unknown field \"x\""},
      {"identity without issuer", R"({"trusted_identities":[{"identity":"a"}]})",
       "trusted_identities[0]: an identity entry must set issuer"},
      // Only the first MiB is read: a value that goes on past it is cut short.
      {"two MiB value", R"({"public_key":")" + std::string(2 << 20, 'k') + R"("})", "unexpected EOF"},
  };
  for (const auto& c : cases) {
    TrustServer srv(c.body);
    auto got = Fetch(os::Background(), clientWith(), srv.host());
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().Text(), "registrytrust: advertised trust config is malformed: " + c.suffix) << c.name;
    EXPECT_TRUE(Is(got.error(), Error(ErrMalformedTrustPolicy()))) << c.name;
  }
  // A document within the first MiB, followed by a further MiB of anything, is taken.
  TrustServer padded(std::string(kDocument) + std::string(2 << 20, 'x'));
  auto got = Fetch(os::Background(), clientWith(), padded.host());
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, expectedDocument());
}

TEST(RegistryTrustFetchTest, RedirectFromHTTPSToHTTPIsRefused) {
  TrustServer plain(kDocument);
  auto f = tlsServer("", 302);
  f.srv->server->Raw().Handle("GET", "/.well-known/vorlane-trust", [&](http::ResponseWriter& w, const http::ServerRequest&) {
    w.Headers().Set("Location", "http://" + plain.host() + "/.well-known/vorlane-trust");
    w.WriteHeader(302);
  });
  auto got = Fetch(os::Background(), clientWith(f.options), f.host);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Text().starts_with(f.host + " did not return its trust policy: ")) << got.error().Text();
  EXPECT_NE(got.error().Text().find("refusing to follow a redirect from https to http"), std::string::npos) << got.error().Text();
  EXPECT_EQ(plain.requests.load(), 0);
}

TEST(RegistryTrustFetchTest, CancellationAndSilenceEndTheRequest) {
  {
    httptest::RawServer stall(httptest::Misbehaviour::kStallMidBody);
    auto [ctx, cancel] = os::WithCancel(os::Background());
    std::jthread canceller([cancel = cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      cancel();
    });
    auto got = Fetch(ctx, clientWith(), "127.0.0.1:" + std::to_string(stall.Port()));
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(Is(got.error(), os::Canceled())) << got.error().Text();
  }
  {
    httptest::RawServer silent(httptest::Misbehaviour::kSilent);
    auto [ctx, cancel] = os::WithTimeout(os::Background(), std::chrono::milliseconds(300));
    const std::string host = "127.0.0.1:" + std::to_string(silent.Port());
    auto got = Fetch(ctx, clientWith(), host);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().Text().starts_with(host + " did not return its trust policy: ")) << got.error().Text();
    EXPECT_TRUE(Is(got.error(), os::DeadlineExceeded())) << got.error().Text();
  }
}

TEST(RegistryTrustFetchTest, NothingIsDialledOfflineOrForAnEmptyHost) {
  TrustServer srv(kDocument);
  auto offline = Fetch(os::Background(), nullptr, srv.host());
  ASSERT_FALSE(offline.has_value());
  EXPECT_EQ(offline.error().Text(), srv.host() + " was not asked for its trust policy, because the workspace is offline");
  EXPECT_TRUE(Is(offline.error(), Error(egress::ErrOfflineEgress())));
  for (const auto& client : {std::shared_ptr<http::Client>(), clientWith()}) {
    auto empty = Fetch(os::Background(), client, "");
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().Text(), "a registry host is required to ask for its trust policy");
    EXPECT_FALSE(Is(empty.error(), Error(egress::ErrOfflineEgress())));
  }
  auto withSecret = Fetch(os::Background(), clientWith(), "user:s3cret@" + srv.host());
  ASSERT_FALSE(withSecret.has_value());
  EXPECT_EQ(withSecret.error().Text(), "a registry host is written without a user or password before it");
  EXPECT_EQ(srv.requests.load(), 0);
  // A host no request can be made for.
  auto bad = Fetch(os::Background(), clientWith(), "bad host");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Text().starts_with("bad host could not be asked for its trust policy: ")) << bad.error().Text();
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// A server that is not ours: openssl s_server serving files, under the test CA's certificate.
TEST(RegistryTrustFetchTest, AnswersFromOpenSSLServer) {
  auto pki = httptest::MakeTestPKI({"openssl.registry.test"}, {});
  ASSERT_TRUE(pki.has_value());
  auto dir = os::MkdirTemp("", "trust-openssl-*");
  ASSERT_TRUE(dir.has_value());
  ASSERT_FALSE(os::MkdirAll(os::filepath::Join({*dir, ".well-known"}), 0755));
  ASSERT_FALSE(os::WriteFile(os::filepath::Join({*dir, ".well-known", "vorlane-trust"}), kDocument, 0644));
  ASSERT_FALSE(os::WriteFile(os::filepath::Join({*dir, "cert.pem"}), pki->Leaf.Cert, 0600));
  ASSERT_FALSE(os::WriteFile(os::filepath::Join({*dir, "key.pem"}), pki->Leaf.Key, 0600));
  const int port = freeLoopbackPort();
  const std::string accept = "127.0.0.1:" + std::to_string(port);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir->c_str()) != 0) _exit(127);
    execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", "cert.pem", "-key", "key.pem",
           "-WWW", static_cast<char*>(nullptr));
    _exit(127);
  }
  http::TransportOptions o;
  o.RootCAsPEM = pki->CA.Cert;
  o.Resolve = {"openssl.registry.test:" + std::to_string(port) + ":127.0.0.1"};
  const std::string host = "openssl.registry.test:" + std::to_string(port);
  Result<AdvertisedTrust> got = std::unexpected(New("not asked"));
  for (int attempt = 0; attempt < 50; ++attempt) {
    got = Fetch(os::Background(), clientWith(o), host);
    if (got || got.error().Text().find("did not return") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  (void)os::RemoveAll(*dir);
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, expectedDocument());
}

}  // namespace
}  // namespace vorlane::registrytrust
