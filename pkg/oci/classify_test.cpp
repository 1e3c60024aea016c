#include <gtest/gtest.h>

#include <cerrno>

#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/oci/registry_busy_internal.h"
#include "platform/base/fmt.h"
#include "platform/http/client.h"
#include "platform/http/errors.h"
#include "platform/http/httptest/httptest.h"
#include "platform/http/transport.h"
#include "platform/ocidist/errors.h"
#include "platform/os/context.h"
#include "platform/os/errors.h"
#include "platform/os/io.h"
#include "platform/os/timer.h"

namespace vorlane::oci {
namespace {

using httptest::LoopbackServer;
using httptest::Misbehaviour;
using httptest::RawServer;
using namespace std::chrono_literals;

http::TransportOptions direct() {
  http::TransportOptions o;
  o.Proxy = [](const http::URL&) -> Result<std::optional<http::URL>> { return std::nullopt; };
  return o;
}

// The failure of fetching url whole (headers and body) with a transport of those options.
Error fetchFailure(const std::string& url, http::TransportOptions o = direct(), os::Context ctx = os::Background(),
                   os::Duration clientTimeout = {}) {
  http::Client c(std::make_shared<http::CurlTransport>(std::move(o)));
  c.Timeout = clientTimeout;
  auto resp = c.Get(ctx, url);
  if (!resp) return resp.error();
  auto body = http::ReadAll(*resp->Body, 1 << 20);
  return body ? Error() : body.error();
}

// The registry's error answer for a status, as the distribution client reports it.
Error answerWith(LoopbackServer& server, int status) {
  http::Client c(std::make_shared<http::CurlTransport>(direct()));
  auto resp = c.Get(os::Background(), server.URL() + "/v2/repo/manifests/" + std::to_string(status));
  if (!resp) return resp.error();
  return ocidist::ParseErrorResponse(*resp);
}

struct Verdicts {
  bool unreachable, server, interrupted, transient, timedOut;
  std::string readKind;
};

void expectVerdicts(const Error& err, const Verdicts& want, const std::string& what) {
  EXPECT_EQ(Unreachable(err), want.unreachable) << what << ": " << err.Text();
  EXPECT_EQ(ServerError(err), want.server) << what << ": " << err.Text();
  EXPECT_EQ(Interrupted(err), want.interrupted) << what << ": " << err.Text();
  EXPECT_EQ(IsTransientRegistryError(err), want.transient) << what << ": " << err.Text();
  EXPECT_EQ(timedOut(err), want.timedOut) << what << ": " << err.Text();
  EXPECT_EQ(ReadFailureKind(err), want.readKind) << what << ": " << err.Text();
}

TEST(OciClassify, RealTransportFailures) {
  int closed = 0;
  {
    RawServer gone(Misbehaviour::kSilent);
    closed = gone.Port();
  }
  RawServer reset(Misbehaviour::kReset);
  RawServer shortBody(Misbehaviour::kShortBody);
  RawServer plain(Misbehaviour::kPlainHTTP);
  RawServer silent(Misbehaviour::kSilent);
  RawServer alert(Misbehaviour::kTLSAlert);
  auto pki = httptest::MakeTestPKI({"tls.test"});
  ASSERT_TRUE(pki);

  const Error refused = fetchFailure("http://127.0.0.1:" + std::to_string(closed) + "/");
  const Error noName = fetchFailure("http://" + std::string(70, 'n') + ".test/");
  const Error wasReset = fetchFailure(reset.URL() + "/");
  const Error cut = fetchFailure(shortBody.URL() + "/");
  http::TransportOptions tls = direct();
  tls.RootCAsPEM = pki->CA.Cert;
  tls.Resolve = {"tls.test:" + std::to_string(plain.Port()) + ":127.0.0.1"};
  const Error notTLS = fetchFailure("https://tls.test:" + std::to_string(plain.Port()) + "/", tls);
  http::TransportOptions alerting = direct();
  alerting.Resolve = {"alert.test:" + std::to_string(alert.Port()) + ":127.0.0.1"};
  const Error alerted = fetchFailure("https://alert.test:" + std::to_string(alert.Port()) + "/", alerting);
  const Error silence = fetchFailure(silent.URL() + "/", direct(), os::Background(), 200ms);
  auto deadline = os::WithTimeout(os::Background(), 200ms);
  const Error ownDeadline = fetchFailure(silent.URL() + "/", direct(), deadline.ctx);
  deadline.cancel();

  const struct {
    std::string what;
    Error err;
    Verdicts want;
  } cases[] = {
      {"refused port", refused, {true, false, false, false, false, ""}},
      {"unknown name", noName, {true, false, false, false, false, ""}},
      {"reset", wasReset, {false, false, true, true, false, "the connection was reset"}},
      {"cut body", cut, {false, false, true, true, false, "the answer was cut short"}},
      {"TLS hello to a plain server", notTLS, {true, false, false, false, false, ""}},
      {"TLS alert", alerted, {true, false, false, false, false, ""}},
      {"silence past the client's limit", silence, {false, false, false, true, true, "the read timed out"}},
      {"silence past the caller's deadline", ownDeadline, {false, false, false, true, true, "the read timed out"}},
      {"wrapped", Errorf("oci: pull: %w", wasReset), {false, false, true, true, false, "the connection was reset"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.err) << c.what;
    expectVerdicts(c.err, c.want, c.what);
  }
}

TEST(OciClassify, CancellationsAreNeitherUnreachableNorInterrupted) {
  int closed = 0;
  {
    RawServer gone(Misbehaviour::kSilent);
    closed = gone.Port();
  }
  RawServer silent(Misbehaviour::kSilent);
  auto cancelled = os::WithCancel(os::Background());
  os::Timer::AfterFunc(100ms, cancelled.cancel);
  const Error midRequest = fetchFailure(silent.URL() + "/", direct(), cancelled.ctx);
  ASSERT_TRUE(Is(midRequest, os::Canceled())) << midRequest.Text();

  const Error dial = fetchFailure("http://127.0.0.1:" + std::to_string(closed) + "/");
  ASSERT_TRUE(Unreachable(dial));
  const Error reset = Error::Make<http::OpError>("read", "tcp", "127.0.0.1:1", os::FromErrno(ECONNRESET));
  ASSERT_TRUE(Interrupted(reset));
  const Error cases[] = {
      midRequest,
      Errorf("oci: resolve: %w", midRequest),
      Errorf("%w: %w", Error(os::Canceled()), dial),   // also beside a dial error
      Errorf("%w: %w", dial, Error(os::Canceled())),
      Errorf("%w: %w", Error(os::Canceled()), reset),
  };
  for (const Error& err : cases) {
    EXPECT_FALSE(Unreachable(err)) << err.Text();
    EXPECT_FALSE(Interrupted(err)) << err.Text();
    EXPECT_FALSE(IsTransientRegistryError(err)) << err.Text();
  }
}

TEST(OciClassify, ErrorAnswers) {
  LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest& r) {
    int status = std::stoi(r.Path.substr(r.Path.rfind('/') + 1));
    w.WriteHeader(status);
    w.Write(R"({"errors":[{"code":"X","message":"y"}]})");
  });
  ASSERT_FALSE(server.StartError());
  const struct {
    int status;
    bool server, transient, unauthorized;
    std::string readKind;
  } cases[] = {
      {499, false, false, false, "the registry answered 499"},
      {500, true, true, false, "the registry answered 500 Internal Server Error"},
      {503, true, true, false, "the registry answered 503 Service Unavailable"},
      {408, false, true, false, "the registry answered 408 Request Timeout"},
      {404, false, false, false, "the registry answered 404 Not Found"},
      {401, false, false, true, "the registry answered 401 Unauthorized"},
      {403, false, false, true, "the registry answered 403 Forbidden"},
  };
  for (const auto& c : cases) {
    Error err = Errorf("oci: fetch manifest %q: %w", "x", answerWith(server, c.status));
    ASSERT_NE(As<ocidist::ErrorResponse>(err), nullptr) << err.Text();
    EXPECT_EQ(ServerError(err), c.server) << c.status;
    EXPECT_EQ(IsTransientRegistryError(err), c.transient) << c.status;
    EXPECT_EQ(isUnauthorized(err), c.unauthorized) << c.status;
    EXPECT_EQ(ReadFailureKind(err), c.readKind) << c.status;
    EXPECT_FALSE(Unreachable(err)) << c.status;
  }
}

TEST(OciClassify, ConditionsOverruleTheFailureBeneath) {
  const Error reset = Error::Make<http::OpError>("read", "tcp", "127.0.0.1:1", os::FromErrno(ECONNRESET));
  const Error busy = Error::Make<busyRefusal>("r.example.com", 429, std::chrono::minutes(5));
  const struct {
    std::string what;
    Error err;
    bool transient;
    std::string readKind;
  } cases[] = {
      {"immutable tag", Errorf("%w: %w", Error(errImmutableTagConflict.Get()), reset), false, "the connection was reset"},
      {"unauthorized", Errorf("%w: %w", Error(errFetchUnauthorized.Get()), reset), false, "the connection was reset"},
      {"no basic credential", Errorf("%w: %w", Error(ocidist::ErrBasicCredentialNotFound()), reset), false,
       "the connection was reset"},
      {"too busy", busy, false, "the registry kept asking to slow down"},
      {"too busy over a reset", Errorf("%w: %w", busy, reset), false, "the registry kept asking to slow down"},
      {"windows reset", Error::Make<http::OpError>("read", "tcp", "a", Error::Make<os::Errno>(10054)), true,
       "the connection was reset"},
      {"unexpected end", Errorf("read body: %w", Error(os::ErrUnexpectedEOF())), true, "the answer was cut short"},
      {"deadline", Errorf("x: %w", Error(os::DeadlineExceeded())), true, "the read timed out"},
      {"plain", New("x"), false, ""},
      {"nil", Error(), false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTransientRegistryError(c.err), c.transient) << c.what;
    EXPECT_EQ(ReadFailureKind(c.err), c.readKind) << c.what;
  }
}

}  // namespace
}  // namespace vorlane::oci
