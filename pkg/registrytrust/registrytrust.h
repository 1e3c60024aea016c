#pragma once

// The trust policy a registry advertises at /.well-known/vorlane-trust: one request for it and
// the strict reading of the document. Registration pins what it says into a registries entry;
// nothing here writes configuration.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/os/context.h"
#include "platform/record/fields.h"

namespace vorlane::registrytrust {

// Registers the package's conditions; part of the start-up list.
void Init();

const errors::Identity& ErrNoTrustAdvertised();                   // E0148
const errors::Identity& ErrMalformedTrustPolicy();                // E0147
const errors::Identity& ErrOfflineRegistrationWithoutTrustPolicy();  // E0310, raised by the registration

inline constexpr std::string_view kWellKnownPath = "/.well-known/vorlane-trust";
// A longer document is judged on this much of it.
inline constexpr uint64_t kMaxDocumentBytes = 1 << 20;

struct AdvertisedIdentity {
  std::string Identity;
  std::string IdentityRegexp;
  std::string Issuer;
  friend bool operator==(const AdvertisedIdentity&, const AdvertisedIdentity&) = default;
};

struct AdvertisedTrust {
  bool RequiresSignatures = false;
  std::vector<AdvertisedIdentity> TrustedIdentities;
  std::vector<AdvertisedIdentity> TrustedDeprecationIdentities;
  std::string PublicKey;
  friend bool operator==(const AdvertisedTrust&, const AdvertisedTrust&) = default;
};

// Asks host for its document with client; no client means the workspace is offline and nothing
// is dialled. Loopback hosts are asked over plain HTTP, every other host over HTTPS.
Result<AdvertisedTrust> Fetch(const os::Context& ctx, const std::shared_ptr<http::Client>& client, std::string_view host);

// The document's first JSON value, decoded strictly and validated.
Result<AdvertisedTrust> Decode(std::string_view data);

// Every identity of the list names an identity or a pattern, and an issuer.
Error validateIdentities(std::string_view name, const std::vector<AdvertisedIdentity>& list);

// The refusal for a status that is neither success nor not-found.
Error statusRefusal(std::string_view host, int status);

// An outcome that leaves the registration without an advertised policy: users read the sentence,
// callers test the condition it unwraps to.
class noPolicyTaken final : public ErrorNode {
 public:
  noPolicyTaken(std::string sentence, Error condition) : sentence(std::move(sentence)), condition(std::move(condition)) {}
  std::string Text() const override { return sentence; }
  Unwrapped Unwrap() const override { return Unwrapped::One(condition); }
  std::string sentence;
  Error condition;
};

}  // namespace vorlane::registrytrust

namespace vorlane::record {

template <>
struct Fields<registrytrust::AdvertisedIdentity> {
  static constexpr auto list = fields(field("identity", &registrytrust::AdvertisedIdentity::Identity, omitempty),
                                      field("identity_regexp", &registrytrust::AdvertisedIdentity::IdentityRegexp, omitempty),
                                      field("issuer", &registrytrust::AdvertisedIdentity::Issuer));
};

template <>
struct Fields<registrytrust::AdvertisedTrust> {
  static constexpr auto list = fields(
      field("requires_signatures", &registrytrust::AdvertisedTrust::RequiresSignatures),
      field("trusted_identities", &registrytrust::AdvertisedTrust::TrustedIdentities),
      field("trusted_deprecation_identities", &registrytrust::AdvertisedTrust::TrustedDeprecationIdentities),
      field("public_key", &registrytrust::AdvertisedTrust::PublicKey, omitempty));
};

}  // namespace vorlane::record
