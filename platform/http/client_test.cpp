#include "platform/http/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <cerrno>
#include <thread>

#include "platform/http/errors.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"
#include "platform/os/errors.h"

namespace vorlane::http {
namespace {

using httptest::LoopbackServer;
using httptest::Misbehaviour;
using httptest::RawServer;
using namespace std::chrono_literals;

// Transports that never consult the environment's proxies.
TransportOptions direct() {
  TransportOptions o;
  o.Proxy = [](const URL&) -> Result<std::optional<URL>> { return std::nullopt; };
  return o;
}

std::shared_ptr<CurlTransport> transport(TransportOptions o = direct()) { return std::make_shared<CurlTransport>(std::move(o)); }

Result<std::string> fetch(Client& c, const std::string& url, os::Context ctx = os::Background()) {
  auto resp = c.Get(ctx, url);
  if (!resp) return std::unexpected(resp.error());
  return ReadAll(*resp->Body, 64 << 20);
}

TEST(ClientTest, GetWithHeadersAndStatus) {
  LoopbackServer srv([](ResponseWriter& w, const ServerRequest& r) {
    w.Headers().Add("X-Multi", "one");
    w.Headers().Add("X-Multi", "two");
    w.Headers().Set("Content-Type", "text/plain");
    w.WriteHeader(r.Path == "/missing" ? 404 : 200);
    w.Write("path=" + r.Path + " query=" + r.RawQuery + " accept=" + r.Headers.Get("Accept") +
            " custom=" + r.Headers.Get("x-custom"));
  });
  ASSERT_FALSE(srv.StartError()) << srv.StartError().Text();
  Client c(transport());
  auto req = NewRequest(os::Background(), "GET", srv.URL() + "/a%20b?x=1&y=2");
  ASSERT_TRUE(req);
  req->Headers.Set("x-custom", "v");
  auto resp = c.Do(*req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(resp->Status, "200 OK");
  EXPECT_EQ(resp->Proto, "HTTP/1.1");
  ASSERT_NE(resp->Headers.Values("x-multi"), nullptr);
  EXPECT_EQ(*resp->Headers.Values("X-MULTI"), (std::vector<std::string>{"one", "two"}));
  auto body = ReadAll(*resp->Body, 1 << 20);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "path=/a%20b query=x=1&y=2 accept= custom=v");
  EXPECT_EQ(resp->ContentLength, static_cast<int64_t>(body->size()));

  auto missing = c.Get(os::Background(), srv.URL() + "/missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->StatusCode, 404);
}

TEST(ClientTest, RequestBodiesStreamedAndEmpty) {
  LoopbackServer srv([](ResponseWriter& w, const ServerRequest& r) {
    w.Write(r.Method + " " + std::to_string(r.Body.size()) + " cl=" + r.Headers.Get("Content-Length") +
            " te=" + r.Headers.Get("Transfer-Encoding") + " expect=" + r.Headers.Get("Expect"));
  });
  ASSERT_FALSE(srv.StartError());
  Client c(transport());
  struct Case {
    std::string name, method;
    std::shared_ptr<os::Reader> body;
    int64_t length;
    std::string want;
  };
  std::string big(3 << 20, 'b');
  std::vector<Case> cases = {
      {"known length", "PUT", std::make_shared<os::BytesReader>(std::string_view(big)), static_cast<int64_t>(big.size()),
       "PUT 3145728 cl=3145728 te= expect="},
      {"unknown length", "POST", std::make_shared<os::BytesReader>(std::string_view("abc")), -1,
       "POST 3 cl= te=chunked expect="},
      {"empty body", "POST", NoBody(), 0, "POST 0 cl=0 te= expect="},
      {"no body", "DELETE", nullptr, 0, "DELETE 0 cl= te= expect="},
  };
  for (auto& cs : cases) {
    auto req = NewRequest(os::Background(), cs.method, srv.URL() + "/");
    ASSERT_TRUE(req);
    req->Body = cs.body;
    req->ContentLength = cs.length;
    auto resp = c.Do(*req);
    ASSERT_TRUE(resp) << cs.name << ": " << resp.error().Text();
    EXPECT_EQ(ReadAll(*resp->Body, 1 << 20).value_or("?"), cs.want) << cs.name;
  }
}

TEST(ClientTest, HeadersThatWouldSplitTheRequestAreRefused) {
  LoopbackServer srv([](ResponseWriter& w, const ServerRequest&) { w.Write("x"); });
  ASSERT_FALSE(srv.StartError());
  Client c(transport());
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"X-Ok", "a\r\nX-Injected: 1"}, {"Bad Key", "v"}, {"X:Colon", "v"}, {"X-Nl", "a\nb"}}) {
    auto req = NewRequest(os::Background(), "GET", srv.URL() + "/");
    ASSERT_TRUE(req);
    req->Headers.Set(key, value);
    auto resp = c.Do(*req);
    EXPECT_FALSE(resp) << key;
  }
}

TEST(ClientTest, FailingRequestBodyIsReportedAsItself) {
  LoopbackServer srv([](ResponseWriter& w, const ServerRequest&) { w.Write("x"); });
  ASSERT_FALSE(srv.StartError());
  class Failing final : public os::Reader {
   public:
    Result<size_t> Read(std::span<uint8_t>) override { return std::unexpected(New("disk on fire")); }
  };
  auto req = NewRequest(os::Background(), "POST", srv.URL() + "/", std::make_shared<Failing>());
  ASSERT_TRUE(req);
  Client c(transport());
  auto resp = c.Do(*req);
  ASSERT_FALSE(resp);
  EXPECT_NE(As<BodyReadError>(resp.error()), nullptr) << resp.error().Text();
  EXPECT_NE(resp.error().Text().find("disk on fire"), std::string::npos);
}

TEST(ClientTest, Redirects) {
  std::atomic<int> hits{0};
  LoopbackServer other([](ResponseWriter& w, const ServerRequest& r) {
    w.Write("other auth=" + r.Headers.Get("Authorization") + " keep=" + r.Headers.Get("X-Keep"));
  });
  ASSERT_FALSE(other.StartError());
  std::string otherURL = other.URL();
  LoopbackServer srv([&hits, otherURL](ResponseWriter& w, const ServerRequest& r) {
    hits++;
    if (r.Path == "/loop") {
      w.Headers().Set("Location", "/loop");
      w.WriteHeader(302);
    } else if (r.Path == "/see") {
      w.Headers().Set("Location", "/final");
      w.WriteHeader(303);
    } else if (r.Path == "/temp") {
      w.Headers().Set("Location", "/echo");
      w.WriteHeader(307);
    } else if (r.Path == "/away") {
      w.Headers().Set("Location", otherURL + "/x");
      w.WriteHeader(301);
    } else if (r.Path == "/nolocation") {
      w.WriteHeader(302);
      w.Write("stay");
    } else if (r.Path == "/badlocation") {
      w.Headers().Set("Location", "http://[::1");
      w.WriteHeader(302);
    } else if (r.Path == "/echo") {
      w.Write(r.Method + " " + r.Body + " auth=" + r.Headers.Get("Authorization"));
    } else {
      w.Write(r.Method + " final auth=" + r.Headers.Get("Authorization"));
    }
  });
  ASSERT_FALSE(srv.StartError());
  Client c(transport());
  auto send = [&](const std::string& method, const std::string& path, std::string body) -> Result<std::string> {
    auto req = NewRequest(os::Background(), method, srv.URL() + path);
    if (!req) return std::unexpected(req.error());
    req->Headers.Set("Authorization", "Bearer secret");
    req->Headers.Set("X-Keep", "yes");
    if (!body.empty()) SetBytesBody(*req, body);
    auto resp = c.Do(*req);
    if (!resp) return std::unexpected(resp.error());
    return ReadAll(*resp->Body, 1 << 20);
  };
  EXPECT_EQ(send("POST", "/see", "data").value_or("?"), "GET final auth=Bearer secret");
  EXPECT_EQ(send("PUT", "/temp", "resent").value_or("?"), "PUT resent auth=Bearer secret");
  EXPECT_EQ(send("GET", "/away", "").value_or("?"), "other auth= keep=yes");
  EXPECT_EQ(send("GET", "/nolocation", "").value_or("?"), "stay");

  hits = 0;
  auto loop = send("GET", "/loop", "");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().Text(), "Get \"/loop\": stopped after 10 redirects");
  EXPECT_EQ(hits.load(), 10);

  auto bad = send("GET", "/badlocation", "");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Text().find("failed to parse Location header"), std::string::npos) << bad.error().Text();

  // A 307 with a body that cannot be made again hands back the 307 itself.
  auto req = NewRequest(os::Background(), "POST", srv.URL() + "/temp",
                        std::make_shared<os::BytesReader>(std::string_view("once")));
  ASSERT_TRUE(req);
  auto resp = c.Do(*req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 307);

  // A replaced policy: stop at once and take the redirect answer.
  Client noFollow(transport());
  noFollow.Redirect = [](const Request&, const auto&) { return ErrUseLastResponse(); };
  auto first = noFollow.Get(os::Background(), srv.URL() + "/see");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->StatusCode, 303);
  EXPECT_EQ(first->Headers.Get("Location"), "/final");
}

TEST(ClientTest, NoRedirectFromHttpsToHttp) {
  auto pki = httptest::MakeTestPKI({"secure.test"});
  ASSERT_TRUE(pki) << pki.error().Text();
  LoopbackServer plain([](ResponseWriter& w, const ServerRequest&) { w.Write("plain"); });
  std::string target = plain.URL() + "/x";
  ServerOptions so;
  so.CertPEM = pki->Leaf.Cert;
  so.KeyPEM = pki->Leaf.Key;
  LoopbackServer tls([target](ResponseWriter& w, const ServerRequest&) {
    w.Headers().Set("Location", target);
    w.WriteHeader(302);
  }, so);
  ASSERT_FALSE(tls.StartError()) << tls.StartError().Text();
  TransportOptions o = direct();
  o.RootCAsPEM = pki->CA.Cert;
  o.Resolve = {"secure.test:" + std::to_string(tls.Port()) + ":127.0.0.1"};
  Client c(transport(o));
  auto resp = c.Get(os::Background(), "https://secure.test:" + std::to_string(tls.Port()) + "/");
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().Text().find("refusing to follow a redirect from https to http"), std::string::npos)
      << resp.error().Text();
}

TEST(ClientTest, TLSUnderAResolvedNameWithTheGivenCA) {
  auto pki = httptest::MakeTestPKI({"registry.test"});
  ASSERT_TRUE(pki) << pki.error().Text();
  ServerOptions so;
  so.CertPEM = pki->Leaf.Cert;
  so.KeyPEM = pki->Leaf.Key;
  LoopbackServer srv([](ResponseWriter& w, const ServerRequest& r) { w.Write("hello over tls to " + r.Host); }, so);
  ASSERT_FALSE(srv.StartError()) << srv.StartError().Text();
  std::string port = std::to_string(srv.Port());
  std::string url = "https://registry.test:" + port + "/v2/";
  TransportOptions o = direct();
  o.Resolve = {"registry.test:" + port + ":127.0.0.1"};

  // The system store does not know the test CA.
  Client untrusted(transport(o));
  auto refused = untrusted.Get(os::Background(), url);
  ASSERT_FALSE(refused);
  EXPECT_NE(As<CertificateVerificationError>(refused.error()), nullptr) << refused.error().Text();

  o.RootCAsPEM = pki->CA.Cert;
  Client trusted(transport(o));
  auto body = fetch(trusted, url);
  ASSERT_TRUE(body) << body.error().Text();
  EXPECT_EQ(*body, "hello over tls to registry.test:" + port);

  // A name the certificate does not carry is refused even with the CA.
  o.Resolve = {"other.test:" + port + ":127.0.0.1"};
  Client wrongName(transport(o));
  auto mismatch = wrongName.Get(os::Background(), "https://other.test:" + port + "/");
  ASSERT_FALSE(mismatch);
  EXPECT_NE(As<CertificateVerificationError>(mismatch.error()), nullptr) << mismatch.error().Text();
}

// A port nothing listens on: bound, then closed.
int closedPort() {
  RawServer s(Misbehaviour::kSilent);
  return s.Port();
}

TEST(ClientTest, FailureClassesFromRealFaults) {
  auto pki = httptest::MakeTestPKI({"tls.test"});
  ASSERT_TRUE(pki);
  RawServer reset(Misbehaviour::kReset);
  RawServer shortBody(Misbehaviour::kShortBody);
  RawServer resetMid(Misbehaviour::kResetMidBody);
  RawServer plain(Misbehaviour::kPlainHTTP);
  int closed = closedPort();

  auto dialErr = [&]() {
    Client c(transport());
    return c.Get(os::Background(), "http://127.0.0.1:" + std::to_string(closed) + "/").error();
  }();
  const auto* op = As<OpError>(dialErr);
  ASSERT_NE(op, nullptr) << dialErr.Text();
  EXPECT_EQ(op->Op, "dial");
  EXPECT_TRUE(Is(dialErr, os::FromErrno(ECONNREFUSED)) || As<os::Errno>(dialErr) != nullptr) << dialErr.Text();
  EXPECT_NE(dialErr.Text().find("connection refused"), std::string::npos) << dialErr.Text();

  // A name the resolver refuses without asking anyone: a label longer than DNS allows never
  // becomes a query, so nothing leaves the machine.
  {
    Client c(transport());
    auto r = c.Get(os::Background(), "http://" + std::string(70, 'n') + ".test/");
    ASSERT_FALSE(r);
    EXPECT_NE(As<DNSError>(r.error()), nullptr) << r.error().Text();
  }
  {
    Client c(transport());
    auto r = c.Get(os::Background(), reset.URL() + "/");
    ASSERT_FALSE(r);
    const auto* e = As<os::Errno>(r.error());
    ASSERT_NE(e, nullptr) << r.error().Text();
    EXPECT_EQ(e->Code(), ECONNRESET);
  }
  {
    Client c(transport());
    auto r = fetch(c, shortBody.URL() + "/");
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), os::ErrUnexpectedEOF())) << r.error().Text();
  }
  {
    Client c(transport());
    auto r = fetch(c, resetMid.URL() + "/");
    ASSERT_FALSE(r);
    const auto* e = As<os::Errno>(r.error());
    EXPECT_TRUE((e != nullptr && e->Code() == ECONNRESET) || Is(r.error(), os::ErrUnexpectedEOF())) << r.error().Text();
  }
  {
    TransportOptions o = direct();
    o.RootCAsPEM = pki->CA.Cert;
    o.Resolve = {"tls.test:" + std::to_string(plain.Port()) + ":127.0.0.1"};
    Client c(transport(o));
    auto r = c.Get(os::Background(), "https://tls.test:" + std::to_string(plain.Port()) + "/");
    ASSERT_FALSE(r);
    EXPECT_NE(As<RecordHeaderError>(r.error()), nullptr) << r.error().Text();
  }
}

TEST(ClientTest, TLSAlertFromThePeer) {
  RawServer alert(Misbehaviour::kTLSAlert);
  TransportOptions o = direct();
  o.Resolve = {"alert.test:" + std::to_string(alert.Port()) + ":127.0.0.1"};
  Client c(transport(o));
  auto r = c.Get(os::Background(), "https://alert.test:" + std::to_string(alert.Port()) + "/");
  ASSERT_FALSE(r);
  const auto* op = As<OpError>(r.error());
  ASSERT_NE(op, nullptr) << r.error().Text();
  EXPECT_EQ(op->Op, "remote error") << r.error().Text();
  EXPECT_NE(As<TLSAlertError>(r.error()), nullptr) << r.error().Text();
}

TEST(ClientTest, CancellationAtEachStage) {
  RawServer silent(Misbehaviour::kSilent);
  RawServer stall(Misbehaviour::kStallMidBody);
  Client c(transport());
  auto cancelAfter = [](os::Duration d) {
    auto cc = os::WithCancel(os::Background());
    std::thread([cancel = cc.cancel, d] {
      std::this_thread::sleep_for(d);
      cancel();
    }).detach();
    return cc.ctx;
  };
  // Before the request.
  {
    auto cc = os::WithCancel(os::Background());
    cc.cancel();
    auto r = c.Get(cc.ctx, silent.URL() + "/");
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), os::Canceled())) << r.error().Text();
  }
  // Awaiting the headers.
  {
    auto start = os::MonoNow();
    auto r = c.Get(cancelAfter(100ms), silent.URL() + "/");
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), os::Canceled())) << r.error().Text();
    EXPECT_LT(os::MonoNow() - start, 100ms + 2s);
  }
  // In the middle of the body.
  {
    auto ctx = cancelAfter(150ms);
    auto resp = c.Get(ctx, stall.URL() + "/");
    ASSERT_TRUE(resp) << resp.error().Text();
    auto start = os::MonoNow();
    auto body = ReadAll(*resp->Body, 1 << 20);
    ASSERT_FALSE(body);
    EXPECT_TRUE(Is(body.error(), os::Canceled())) << body.error().Text();
    EXPECT_LT(os::MonoNow() - start, 150ms + 2s);
  }
  // A deadline reads as a time-out.
  {
    auto dc = os::WithTimeout(os::Background(), 100ms);
    auto r = c.Get(dc.ctx, silent.URL() + "/");
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), os::DeadlineExceeded()));
    EXPECT_TRUE(IsTimeout(r.error()));
  }
}

TEST(ClientTest, ClientTimeoutCoversTheBody) {
  RawServer stall(Misbehaviour::kStallMidBody);
  Client c(transport());
  c.Timeout = 200ms;
  auto resp = c.Get(os::Background(), stall.URL() + "/");
  ASSERT_TRUE(resp) << resp.error().Text();
  auto body = ReadAll(*resp->Body, 1 << 20);
  ASSERT_FALSE(body);
  EXPECT_TRUE(IsTimeout(body.error())) << body.error().Text();

  RawServer silent(Misbehaviour::kSilent);
  auto r = c.Get(os::Background(), silent.URL() + "/");
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsTimeout(r.error()));
  EXPECT_NE(r.error().Text().find("Client.Timeout exceeded while awaiting headers"), std::string::npos)
      << r.error().Text();
}

TEST(ClientTest, ResponseHeaderLimitSparesASlowSteadyBody) {
  RawServer slowHeaders(Misbehaviour::kSlowHeaders);
  slowHeaders.PauseMs = 800;
  RawServer steady(Misbehaviour::kSlowSteady);
  steady.BodyBytes = 60;
  steady.PauseMs = 10;  // about 600 ms of body, longer than the header limit
  TransportOptions o = direct();
  o.ResponseHeaderTimeout = 300ms;
  auto t = transport(o);
  Client c(t);

  auto late = c.Get(os::Background(), slowHeaders.URL() + "/");
  ASSERT_FALSE(late);
  EXPECT_TRUE(IsTimeout(late.error()));
  EXPECT_NE(late.error().Text().find("timeout awaiting response headers"), std::string::npos) << late.error().Text();

  auto body = fetch(c, steady.URL() + "/");
  ASSERT_TRUE(body) << body.error().Text();
  EXPECT_EQ(*body, std::string(60, 's'));
}

TEST(ClientTest, CopiesKeepTheirOwnLimits) {
  TransportOptions o = direct();
  o.DialTimeout = 1ms;
  auto t = CurlTransport::Default()->With(o);
  EXPECT_EQ(t->Options().DialTimeout, 1ms);
  EXPECT_EQ(CurlTransport::Default()->Options().DialTimeout, 30s);
}

TEST(ClientTest, LargeBodyInBoundedMemory) {
  // The server can only run ahead of the reader by what the sockets and the transport's own
  // buffer hold: a transport that read the whole body into memory would let it finish.
  constexpr size_t kTotal = size_t{256} << 20;
  constexpr size_t kChunk = 64 * 1024;
  auto produced = std::make_shared<std::atomic<size_t>>(0);
  LoopbackServer srv([produced](ResponseWriter& w, const ServerRequest&) {
    w.Stream([produced](StreamWriter& s) {
      std::string chunk(kChunk, 'z');
      for (size_t sent = 0; sent < kTotal; sent += chunk.size()) {
        if (s.Write(chunk) || s.Flush()) return;
        produced->fetch_add(chunk.size());
      }
    });
  });
  ASSERT_FALSE(srv.StartError());
  Client c(transport());
  auto resp = c.Get(os::Background(), srv.URL() + "/");
  ASSERT_TRUE(resp) << resp.error().Text();
  std::vector<uint8_t> buf(kChunk);
  size_t total = 0;
  auto readSome = [&](size_t upTo) {
    while (total < upTo) {
      auto n = resp->Body->Read(buf);
      ASSERT_TRUE(n) << n.error().Text();
      if (*n == 0) break;
      total += *n;
    }
  };
  readSome(1 << 20);
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(produced->load() - total, size_t{32} << 20) << "the body was read ahead of the caller";
  readSome(kTotal + 1);
  EXPECT_EQ(total, kTotal);
}

TEST(ClientTest, ConnectionsReusedAndSafeFromManyThreads) {
  std::mutex mu;
  std::set<std::string> peers;
  std::atomic<int> served{0};
  LoopbackServer srv([&](ResponseWriter& w, const ServerRequest& r) {
    served++;
    {
      std::lock_guard lock(mu);
      peers.insert(r.RemoteAddr);
    }
    w.Write("echo " + r.RawQuery);
  });
  ASSERT_FALSE(srv.StartError());
  Client c(transport());
  for (int i = 0; i < 5; i++) {
    ASSERT_EQ(fetch(c, srv.URL() + "/?n=" + std::to_string(i)).value_or("?"), "echo n=" + std::to_string(i));
  }
  EXPECT_EQ(peers.size(), 1u) << "five requests in a row should share one connection";

  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 10; j++) {
        std::string q = std::to_string(i) + "-" + std::to_string(j);
        if (fetch(c, srv.URL() + "/?q=" + q).value_or("?") == "echo q=" + q) ok++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 80);
  EXPECT_EQ(served.load(), 85);
  EXPECT_LE(peers.size(), 9u);
}

TEST(ClientTest, ProxyRulesOfTheEnvironment) {
  struct Case {
    std::string name;
    ProxyConfig cfg;
    std::string url;
    std::string want;  // proxy URL or "" for direct
  };
  ProxyConfig both{"http://hp:1", "https://sp:2", ""};
  std::vector<Case> cases = {
      {"http uses HTTP_PROXY", both, "http://example.com/", "http://hp:1"},
      {"https uses HTTPS_PROXY", both, "https://example.com/", "https://sp:2"},
      {"bare host:port means http", {"hp:3", "", ""}, "http://example.com/", "http://hp:3"},
      {"localhost direct", both, "http://localhost:8080/", ""},
      {"loopback direct", both, "http://127.0.0.9/", ""},
      {"ipv6 loopback direct", both, "http://[::1]:80/", ""},
      {"no proxy domain and subdomains", {"http://hp:1", "", "example.com"}, "http://a.example.com/", ""},
      {"no proxy domain itself", {"http://hp:1", "", "example.com"}, "http://example.com/", ""},
      {"no proxy suffix only at dots", {"http://hp:1", "", "example.com"}, "http://badexample.com/", "http://hp:1"},
      {"leading dot excludes the domain itself", {"http://hp:1", "", ".example.com"}, "http://example.com/", "http://hp:1"},
      {"star dot", {"http://hp:1", "", "*.example.com"}, "http://x.example.com/", ""},
      {"port must match", {"http://hp:1", "", "example.com:8080"}, "http://example.com/", "http://hp:1"},
      {"port matches", {"http://hp:1", "", "example.com:8080"}, "http://example.com:8080/", ""},
      {"address", {"http://hp:1", "", "10.0.0.1"}, "http://10.0.0.1/", ""},
      {"cidr", {"http://hp:1", "", "10.0.0.0/8"}, "http://10.1.2.3/", ""},
      {"cidr miss", {"http://hp:1", "", "10.0.0.0/8"}, "http://11.1.2.3/", "http://hp:1"},
      {"star", {"http://hp:1", "", "*"}, "http://anything/", ""},
      {"case and spaces", {"http://hp:1", "", " Example.COM , other"}, "http://EXAMPLE.com/", ""},
      {"no https proxy set", {"http://hp:1", "", ""}, "https://example.com/", ""},
  };
  for (const auto& c : cases) {
    auto fn = ProxyFuncFor(c.cfg);
    auto u = ParseURL(c.url);
    ASSERT_TRUE(u);
    auto p = fn(*u);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(*p ? (*p)->String() : "", c.want) << c.name;
  }
  ProxyConfig cgi{"http://hp:1", "", "", true};
  EXPECT_FALSE(ProxyFuncFor(cgi)(*ParseURL("http://example.com/")));
}

TEST(ClientTest, ThroughTheLoopbackProxy) {
  auto pki = httptest::MakeTestPKI({"secure.proxied.test"});
  ASSERT_TRUE(pki);
  LoopbackServer origin([](ResponseWriter& w, const ServerRequest& r) { w.Write("origin saw " + r.Target + " host=" + r.Host); });
  ServerOptions so;
  so.CertPEM = pki->Leaf.Cert;
  so.KeyPEM = pki->Leaf.Key;
  LoopbackServer tlsOrigin([](ResponseWriter& w, const ServerRequest&) { w.Write("tunnelled"); }, so);
  ASSERT_FALSE(origin.StartError());
  ASSERT_FALSE(tlsOrigin.StartError());
  httptest::ForwardProxy proxy;
  // Names only the proxy answers: the client never resolves them.
  proxy.Route("plain.proxied.test:80", origin.Port());
  proxy.Route("secure.proxied.test:443", tlsOrigin.Port());

  TransportOptions o;
  o.RootCAsPEM = pki->CA.Cert;
  o.Proxy = ProxyFuncFor({proxy.URL(), proxy.URL(), "direct.test"});
  Client c(transport(o));
  EXPECT_EQ(fetch(c, "http://plain.proxied.test/a?b=1").value_or("?"), "origin saw /a?b=1 host=plain.proxied.test");
  auto tunnelled = fetch(c, "https://secure.proxied.test/");
  ASSERT_TRUE(tunnelled) << tunnelled.error().Text();
  EXPECT_EQ(*tunnelled, "tunnelled");
  auto seen = proxy.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "GET http://plain.proxied.test/a?b=1 HTTP/1.1");
  EXPECT_EQ(seen[1], "CONNECT secure.proxied.test:443 HTTP/1.1");

  // Loopback targets never go through the proxy.
  EXPECT_EQ(fetch(c, origin.URL() + "/direct").value_or("?"), "origin saw /direct host=127.0.0.1:" + std::to_string(origin.Port()));
  EXPECT_EQ(proxy.Seen().size(), 2u);

  // A refused CONNECT is a proxy-connect failure.
  proxy.RefuseConnect = 403;
  Client fresh(transport(o));
  auto refused = fresh.Get(os::Background(), "https://secure.proxied.test/");
  ASSERT_FALSE(refused);
  const auto* op = As<OpError>(refused.error());
  ASSERT_NE(op, nullptr) << refused.error().Text();
  EXPECT_EQ(op->Op, "proxyconnect") << refused.error().Text();
}

TEST(ClientTest, ResponseHeadersAreBounded) {
  LoopbackServer srv([](ResponseWriter& w, const ServerRequest&) {
    for (int i = 0; i < 200; i++) w.Headers().Add("X-Filler-" + std::to_string(i), std::string(100, 'f'));
    w.Write("x");
  });
  ASSERT_FALSE(srv.StartError());
  TransportOptions o = direct();
  o.MaxResponseHeaderBytes = 4096;
  Client c(transport(o));
  auto r = c.Get(os::Background(), srv.URL() + "/");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("server response headers exceeded 4096 bytes"), std::string::npos) << r.error().Text();
}

TEST(ClientTest, ErrorsNameTheRequestWithoutThePassword) {
  int closed = closedPort();
  Client c(transport());
  auto req = NewRequest(os::Background(), "POST", "http://user:hunter2@127.0.0.1:" + std::to_string(closed) + "/p");
  ASSERT_TRUE(req);
  auto r = c.Do(*req);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("Post \"http://user:xxxxx@127.0.0.1:")) << r.error().Text();
  EXPECT_EQ(r.error().Text().find("hunter2"), std::string::npos);
  EXPECT_NE(As<URLError>(r.error()), nullptr);
}

}  // namespace
}  // namespace vorlane::http
