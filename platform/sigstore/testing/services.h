#pragma once

// Loopback stand-ins for the signing services, on 127.0.0.1 over platform/http's server and on
// the test authorities' keys: an OIDC issuer minting ES256 tokens; a certificate authority
// answering the version-2 signing-certificate request (it checks the token and the proof of
// possession and issues a 10-minute leaf with the configured name and the token's issuer); a
// transparency log answering version-1 entry creation (it checks the proposed signature and
// answers with the signed entry timestamp, inclusion proof and checkpoint); an RFC 3161
// timestamp authority (OpenSSL's responder); and the GitHub Actions token endpoint. Each can be
// cued to answer its next requests with a status and body of the test's choosing.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/crypto/key.h"
#include "platform/http/httptest/httptest.h"
#include "platform/sigstore/testing/authority.h"

namespace vorlane::sigstore::testing {

struct TokenClaims {
  std::string Subject = "dev@example.com";
  std::string Email = "dev@example.com";  // empty: no email claim
  std::string Audience = "sigstore";
  int64_t LifetimeSeconds = 300;
};

class FakeOIDCIssuer {
 public:
  static Result<FakeOIDCIssuer> Make(std::string issuer = "https://issuer.test");
  // A compact ES256 JWS of the issuer.
  Result<std::string> Mint(const TokenClaims& claims) const;
  // The claims' issuer and subject of a token this issuer minted, still valid, for "sigstore".
  struct Verified {
    std::string Issuer, Subject;
  };
  Result<Verified> Check(std::string_view token) const;
  const std::string& Issuer() const { return issuer_; }

 private:
  FakeOIDCIssuer(std::string issuer, crypto::PrivateKey key) : issuer_(std::move(issuer)), key_(std::move(key)) {}
  std::string issuer_;
  crypto::PrivateKey key_;
};

// The next Times requests are answered with Status and Body instead of the service's own answer.
struct Cue {
  int Status = 503;
  std::string Body;
  int Times = 1;
  std::string ContentType = "application/json";
};

// Ways the timestamp authority's answer fails the client's checks.
enum class TimestampFault { kNone, kRejected, kWrongNonce, kWrongImprint };

struct ServicesOptions {
  // The leaf's name: one of the two.
  std::string Email = "dev@example.com";
  std::string URI;
};

class FakeSigningServices {
 public:
  // Made at the wall clock's now, all three servers started.
  static Result<std::unique_ptr<FakeSigningServices>> Start(ServicesOptions options = {});

  std::string CertificateAuthorityURL() const { return ca_->URL(); }
  std::string TransparencyLogURL() const { return log_->URL(); }
  std::string TimestampAuthorityURL() const { return tsa_->URL() + "/api/v1/timestamp"; }
  const FakeOIDCIssuer& Issuer() const { return issuer_; }
  // The trusted root of the authorities behind the fakes.
  Result<std::string> TrustedRootJSON() const;
  // What openssl's reference checks need: the CA's root and intermediate, the TSA's root.
  std::vector<crypto::Certificate> CAChain() const;
  crypto::Certificate TSARoot() const;

  void CueCertificateAuthority(Cue c);
  void CueTransparencyLog(Cue c);
  void CueTimestampAuthority(Cue c);
  void SetTimestampFault(TimestampFault f);

  // Requests each service received (cued ones included).
  int CertificateAuthorityRequests() const { return caRequests_.load(); }
  int TransparencyLogRequests() const { return logRequests_.load(); }
  int TimestampAuthorityRequests() const { return tsaRequests_.load(); }

 private:
  FakeSigningServices(Authority a, FakeOIDCIssuer issuer, ServicesOptions options)
      : authority_(std::move(a)), issuer_(std::move(issuer)), options_(std::move(options)) {}
  // Whether the cue answered the request.
  bool cued(Cue& cue, http::ResponseWriter& w);
  void certify(http::ResponseWriter& w, const http::ServerRequest& r);
  void record(http::ResponseWriter& w, const http::ServerRequest& r);
  void stamp(http::ResponseWriter& w, const http::ServerRequest& r);

  mutable std::mutex mu_;
  Authority authority_;  // guarded by mu_ (the log's tree)
  FakeOIDCIssuer issuer_;
  ServicesOptions options_;
  Cue caCue_{0, "", 0}, logCue_{0, "", 0}, tsaCue_{0, "", 0};  // guarded by mu_
  TimestampFault fault_ = TimestampFault::kNone;                 // guarded by mu_
  std::atomic<int> caRequests_{0}, logRequests_{0}, tsaRequests_{0};
  std::unique_ptr<httptest::LoopbackServer> ca_, log_, tsa_;
};

// The GitHub Actions OIDC token endpoint: a GET with the request token as bearer credential and
// the audience "sigstore" is answered {"value": <token>}; anything else 401 or 400.
class FakeGitHubActionsEndpoint {
 public:
  FakeGitHubActionsEndpoint(std::string requestToken, std::string idToken);
  const Error& StartError() const { return server_->StartError(); }
  // The request address the runner would export, with a query of its own.
  std::string RequestURL() const { return server_->URL() + "/token?api-version=2.0&audience=someone-else"; }
  void CueAnswer(Cue c);
  // The raw query of the last request.
  std::string LastQuery() const;
  int Requests() const { return requests_.load(); }

 private:
  void answer(http::ResponseWriter& w, const http::ServerRequest& r);
  std::string requestToken_, idToken_;
  mutable std::mutex mu_;
  Cue cue_{0, "", 0};      // guarded by mu_
  std::string lastQuery_;  // guarded by mu_
  std::atomic<int> requests_{0};
  std::unique_ptr<httptest::LoopbackServer> server_;
};

}  // namespace vorlane::sigstore::testing
