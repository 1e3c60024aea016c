#include "pkg/workspaceconfig/signing.h"

#include <algorithm>

#include "pkg/registryhost/registryhost.h"
#include "platform/base/fmt.h"
#include "platform/record/json.h"

namespace vorlane::workspaceconfig {

namespace {

// The trust policy of the default registry host when no registries entry names it.
constexpr std::string_view kEmbeddedBaseline = R"json({
  "requires_signatures": true,
  "trusted_identities": [
    {"identity": "https://build.vorlane.dev/workflows/release@refs/heads/main", "issuer": "https://issuer.vorlane.dev"},
    {"identity": "release-signing@vorlane.dev", "issuer": "https://accounts.vorlane.dev"},
    {"identity_regexp": "^https://build\\.vorlane\\.dev/workflows/plugins/[a-z0-9-]+@refs/tags/v[0-9.]+$", "issuer": "https://issuer.vorlane.dev"}
  ],
  "trusted_deprecation_identities": [
    {"identity": "deprecations@vorlane.dev", "issuer": "https://accounts.vorlane.dev"},
    {"identity": "https://build.vorlane.dev/workflows/deprecate@refs/heads/main", "issuer": "https://issuer.vorlane.dev"}
  ]
})json";

// Written once by Init, only read afterwards.
baselineDoc parsedBaseline;

bool stanceCovers(const SigningConfig& s, std::string_view kind) {
  if (!s.Required) return false;
  if (s.Kinds.empty()) return true;
  return std::any_of(s.Kinds.begin(), s.Kinds.end(), [kind](const std::string& k) { return k == "all" || k == kind; });
}

const RegistryConfig* entryFor(const std::vector<RegistryConfig>& registries, std::string_view host) {
  for (const RegistryConfig& r : registries) {
    if (registryhost::Same(r.Host, host)) return &r;
  }
  return nullptr;
}

std::vector<TrustedIdentity> identities(const std::vector<baselineIdentity>& from) {
  std::vector<TrustedIdentity> out;
  for (const baselineIdentity& i : from) out.push_back({i.identity, i.identity_regexp, i.issuer});
  return out;
}

}  // namespace

namespace detail {

Result<baselineDoc> parseBaseline(std::string_view text) {
  baselineDoc doc;
  if (Error err = record::UnmarshalJSON(text, doc)) return std::unexpected(err);
  return doc;
}

void initBaseline() { parsedBaseline = mustParseBaseline(); }

}  // namespace detail

baselineDoc mustParseBaseline() {
  auto doc = detail::parseBaseline(kEmbeddedBaseline);
  if (!doc) Fatal(Sprintf("workspaceconfig: parse embedded baseline.json: %v", doc.error()));
  return *doc;
}

RegistryConfig DefaultBaseline() {
  RegistryConfig r;
  r.Host = std::string(kDefaultRegistryHost);
  r.TrustedIdentities = identities(parsedBaseline.trusted_identities);
  r.TrustedDeprecationIdentities = identities(parsedBaseline.trusted_deprecation_identities);
  r.Signing.Required = parsedBaseline.requires_signatures;
  return r;
}

bool RegistryConfig::SigningRequiredForKind(std::string_view kind) const { return stanceCovers(Signing, kind); }

bool Config::SignatureVerificationDisabled() const { return SkipSignatureVerification; }

bool Config::SigningRequiredForKind(std::string_view kind) const { return stanceCovers(Signing, kind); }

SigningConfig Config::ResolveSigning(std::string_view host) const {
  SigningConfig out = Signing;
  if (const RegistryConfig* r = entryFor(Registries, host)) {
    for (auto field : {&SigningConfig::FulcioURL, &SigningConfig::RekorURL, &SigningConfig::TimestampURL, &SigningConfig::KeyPath}) {
      if (!(r->Signing.*field).empty()) out.*field = r->Signing.*field;
    }
  }
  return out;
}

bool Config::RegistrySigningRequiredForKind(std::string_view host, std::string_view kind) const {
  const RegistryConfig* r = entryFor(Registries, host);
  return r != nullptr && r->SigningRequiredForKind(kind);
}

std::pair<RegistryConfig, bool> Config::RegistryTrustPolicy(std::string_view host) const {
  if (const RegistryConfig* r = entryFor(Registries, host)) return {*r, true};
  if (registryhost::Same(host, kDefaultRegistryHost)) return {DefaultBaseline(), true};
  RegistryConfig none;
  none.Host = std::string(host);
  return {none, false};
}

SignatureCheck Config::SignatureCheckFor(std::string_view host, std::string_view kind) const {
  SignatureCheck c;
  c.Host = std::string(host);
  c.Kind = std::string(kind);
  std::tie(c.Policy, c.Configured) = RegistryTrustPolicy(host);
  c.Advisory = c.Policy.Advisory;
  c.fromBaseline = c.Configured && entryFor(Registries, host) == nullptr;
  c.RequiredByWorkspace = SigningRequiredForKind(kind) || (kind.empty() && Signing.Required);
  c.RequiredByRegistry = c.Configured && (c.Policy.SigningRequiredForKind(kind) || (kind.empty() && c.Policy.Signing.Required));
  if (SkipSignatureVerification) {
    c.Skip = SignatureSkip::kSkippedEverywhere;
  } else if (c.Policy.SkipSignatureVerification && !c.RequiredByWorkspace) {
    c.Skip = SignatureSkip::kSkippedForHost;
  }
  return c;
}

bool SignatureCheck::HaltsWithoutSignature() const {
  if (Skip != SignatureSkip::kNotSkipped) return false;
  return Required() && !Advisory;
}

std::string SignatureCheck::RequirementSource() const {
  std::vector<std::string> parts;
  if (RequiredByWorkspace) parts.emplace_back("`signing.required` at the top level of the workspace configuration");
  if (RequiredByRegistry) {
    parts.push_back(fromBaseline ? Sprintf("the official hub's built-in signature requirement for %q", Host)
                                 : Sprintf("`signing.required` on the `registries` entry for %q", Host));
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " and ") + p;
  return out;
}

}  // namespace vorlane::workspaceconfig
