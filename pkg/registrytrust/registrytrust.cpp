#include "pkg/registrytrust/registrytrust.h"

#include <array>

#include "pkg/egress/egress.h"
#include "pkg/errors/slot.h"
#include "pkg/registryhost/registryhost.h"
#include "platform/base/fmt.h"
#include "platform/record/json.h"

namespace vorlane::registrytrust {

namespace {

constinit errors::Slot errNoTrustAdvertised("registrytrust", "no-trust-advertised");
constinit errors::Slot errMalformedTrustPolicy("registrytrust", "malformed-trust-policy");
constinit errors::Slot errOfflineRegistration("registrytrust", "offline-registration-without-trust-policy");

constexpr errors::RulePlace kNoAuthoredRule = 4;
constexpr errors::RulePlace kOutsideCompileStage = 3;

// Reads at most limit bytes of body; what lies beyond is left unread.
Result<std::string> readPrefix(os::Reader& body, uint64_t limit) {
  std::string out;
  std::array<uint8_t, 32 * 1024> buf{};
  while (out.size() < limit) {
    const size_t want = std::min<uint64_t>(buf.size(), limit - out.size());
    auto n = body.Read(std::span<uint8_t>(buf.data(), want));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    out.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
  return out;
}

}  // namespace

void Init() {
  errNoTrustAdvertised.Register(
      "registrytrust: registry advertises no trust config", "E0148", "", kNoAuthoredRule,
      "A registry answered the well-known trust request with a not-found, so it publishes no trust document. It "
      "reports the outcome of asking a registry a question rather than a rule refusing anything.");
  errMalformedTrustPolicy.Register(
      "registrytrust: advertised trust config is malformed", "E0147", "", kNoAuthoredRule,
      "A registry served a trust document that fetched successfully and then failed to decode or validate. The "
      "document is fetched in order to be decoded, and what it reports is a decode over fetched content that did not "
      "yield a usable policy.");
  errOfflineRegistration.Register(
      "a registry other than the official hub is not registered offline without a trust policy supplied by hand, "
      "because the policy it advertises cannot be fetched; register it once while online, or pin its trust by hand "
      "with `vorlane registry add <host> --identity <identity>=<issuer>` or `--key <public-key-file>`",
      "E0310", "", kOutsideCompileStage,
      "A configuration write evaluates the rule, as a registration composes a registry entry while the workspace is "
      "offline, with no identity or key supplied and the advertised policy refused by the offline posture before any "
      "dial. The write edits a file rather than compiling anything, so no declared stage of a compilation holds the "
      "request or the posture it reads.");
}

const errors::Identity& ErrNoTrustAdvertised() { return errNoTrustAdvertised.Get(); }
const errors::Identity& ErrMalformedTrustPolicy() { return errMalformedTrustPolicy.Get(); }
const errors::Identity& ErrOfflineRegistrationWithoutTrustPolicy() { return errOfflineRegistration.Get(); }

Result<AdvertisedTrust> Fetch(const os::Context& ctx, const std::shared_ptr<http::Client>& client, std::string_view host) {
  if (host.empty()) return std::unexpected(New("a registry host is required to ask for its trust policy"));
  // Credentials written into the host would be sent and repeated in every message: refused
  // without echoing them.
  if (host.find('@') != std::string_view::npos) {
    return std::unexpected(New("a registry host is written without a user or password before it"));
  }
  if (client == nullptr) {
    return std::unexpected(Error::Make<noPolicyTaken>(
        Sprintf("%s was not asked for its trust policy, because the workspace is offline", host), Error(egress::ErrOfflineEgress())));
  }
  const std::string scheme = registryhost::IsLoopback(host) ? "http" : "https";
  auto req = http::NewRequest(ctx, "GET", scheme + "://" + std::string(host) + std::string(kWellKnownPath));
  if (!req) return std::unexpected(Errorf("%s could not be asked for its trust policy: %w", host, req.error()));
  req->Headers.Set("Accept", "application/json");
  auto resp = client->Do(std::move(*req));
  if (!resp) return std::unexpected(Errorf("%s did not return its trust policy: %w", host, resp.error()));
  struct closeBody {
    http::ReadCloser& body;
    ~closeBody() { body.Close(); }
  } closer{*resp->Body};
  if (resp->StatusCode == 404) {
    return std::unexpected(Error::Make<noPolicyTaken>(Sprintf("%s publishes no trust policy (HTTP %d)", host, 404),
                                                      Error(ErrNoTrustAdvertised())));
  }
  if (resp->StatusCode < 200 || resp->StatusCode > 299) return std::unexpected(statusRefusal(host, resp->StatusCode));
  auto body = readPrefix(*resp->Body, kMaxDocumentBytes);
  if (!body) return std::unexpected(Errorf("%s sent a trust policy that could not be read: %w", host, body.error()));
  return Decode(*body);
}

Result<AdvertisedTrust> Decode(std::string_view data) {
  AdvertisedTrust doc;
  if (Error err = record::DecodeFirstJSON(data, doc, record::FirstValueOptions{.DisallowUnknownFields = true})) {
    return std::unexpected(Errorf("%w: %v", Error(ErrMalformedTrustPolicy()), err));
  }
  if (Error err = validateIdentities("trusted_identities", doc.TrustedIdentities)) return std::unexpected(err);
  if (Error err = validateIdentities("trusted_deprecation_identities", doc.TrustedDeprecationIdentities)) {
    return std::unexpected(err);
  }
  return doc;
}

Error validateIdentities(std::string_view name, const std::vector<AdvertisedIdentity>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Identity.empty() && list[i].IdentityRegexp.empty()) {
      return Errorf("%w: %s[%d]: an identity entry must set identity or identity_regexp", Error(ErrMalformedTrustPolicy()), name, i);
    }
    if (list[i].Issuer.empty()) {
      return Errorf("%w: %s[%d]: an identity entry must set issuer", Error(ErrMalformedTrustPolicy()), name, i);
    }
  }
  return nullptr;
}

Error statusRefusal(std::string_view host, int status) {
  switch (status) {
    case 401: return Errorf("%s requires credentials to read its trust policy (HTTP %d)", host, status);
    case 403: return Errorf("%s refuses access to its trust policy (HTTP %d)", host, status);
    default: return Errorf("%s answered the request for its trust policy with HTTP %d", host, status);
  }
}

}  // namespace vorlane::registrytrust
