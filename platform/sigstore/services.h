#pragma once

// Clients of the three signing services, as the bundle builder calls them: the certificate
// authority's version-2 signing-certificate request, the transparency log's version-1 entry
// creation with a hashedrekord 0.0.1 proposal, and an RFC 3161 timestamp authority. Every answer
// is outside input: it is read within a cap and checked before anything of it goes into a bundle.
// Each request has a time limit and is retried after a transport failure, a 408, a 429 or a 5xx
// (501 excepted), waiting twice as long each time between the shortest and the longest wait.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/http/client.h"
#include "platform/os/context.h"
#include "platform/os/time.h"
#include "platform/sigstore/rekor.h"
#include "platform/sigstore/sign.h"

namespace vorlane::sigstore {

// Caps on the services' answers.
inline constexpr size_t kMaxCertificateAnswerBytes = 256 << 10;
inline constexpr size_t kMaxLogAnswerBytes = 1 << 20;
inline constexpr size_t kMaxTimestampAnswerBytes = 256 << 10;
// How much of a refusing answer's body an error quotes.
inline constexpr size_t kMaxQuotedAnswerBytes = 512;

struct ServiceSettings {
  std::string BaseURL;  // the timestamp authority's: the full address requests are posted to
  os::Duration Timeout = std::chrono::seconds(30);  // of each attempt, the answer read included
  int Retries = 2;
  os::Duration MinRetryWait = std::chrono::seconds(1);
  os::Duration MaxRetryWait = std::chrono::seconds(30);
  std::string UserAgent = std::string(kUserAgent);
};

// POST <base>/api/v2/signingCert with the token (also as the bearer credential), the public key
// in PEM and the proof of possession: the key pair's signature over the token's subject, read
// from the token's payload without verifying it.
class CertificateAuthorityClient final : public CertificateProvider {
 public:
  CertificateAuthorityClient(ServiceSettings settings, std::shared_ptr<http::Client> client)
      : settings_(std::move(settings)), client_(std::move(client)) {}
  Result<std::vector<crypto::Certificate>> GetCertificate(const os::Context& ctx, const Keypair& keypair,
                                                          std::string_view identityToken) override;

 private:
  ServiceSettings settings_;
  std::shared_ptr<http::Client> client_;
};

// POST <base>/api/v1/log/entries with a hashedrekord 0.0.1 of the bundle's message signature;
// the answer must record that very signature, digest and verifier.
class TransparencyLogClient final : public TransparencyLogProvider {
 public:
  TransparencyLogClient(ServiceSettings settings, std::shared_ptr<http::Client> client)
      : settings_(std::move(settings)), client_(std::move(client)) {}
  Result<TransparencyLogEntry> GetTransparencyLogEntry(const os::Context& ctx, std::string_view verifierPEM,
                                                       const Bundle& bundle) override;

 private:
  ServiceSettings settings_;
  std::shared_ptr<http::Client> client_;
};

// POST <url> of a DER request over the SHA-256 of the signature, with a fresh nonce, asking for
// the authority's certificate; the answer must be granted and its token carry that nonce and
// that imprint.
class TimestampAuthorityClient final : public TimestampProvider {
 public:
  TimestampAuthorityClient(ServiceSettings settings, std::shared_ptr<http::Client> client)
      : settings_(std::move(settings)), client_(std::move(client)) {}
  Result<Bytes> GetTimestamp(const os::Context& ctx, std::span<const uint8_t> signature) override;

 private:
  ServiceSettings settings_;
  std::shared_ptr<http::Client> client_;
};

// The readers of the certificate authority's and the log's answers (what the clients use; a fuzz
// target reaches them): the chain, leaf first; the one entry, held to the proposal.
Result<std::vector<crypto::Certificate>> ReadCertificateAnswer(std::string_view body);
Result<TransparencyLogEntry> ReadLogEntryAnswer(std::string_view body, const HashedRekord& proposed);

// The "sub" claim of a compact JWS's payload, read without verifying anything; errors never
// quote the token.
Result<std::string> IdentityTokenSubject(std::string_view token);

}  // namespace vorlane::sigstore
