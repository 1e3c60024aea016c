#pragma once

// The signature requirement for one registry host and one artifact kind, with what decided it,
// and the built-in trust policy of the default registry host.

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "platform/record/fields.h"

namespace vorlane::workspaceconfig {

enum class SignatureSkip : uint8_t {
  kNotSkipped = 0,
  kSkippedEverywhere = 1,  // top-level skip_signature_verification
  kSkippedForHost = 2,     // the applicable entry's skip_signature_verification
};

struct SignatureCheck {
  std::string Host;
  std::string Kind;  // empty when the caller has no kind for the artifact
  RegistryConfig Policy;
  bool Configured = false;
  SignatureSkip Skip = SignatureSkip::kNotSkipped;
  bool RequiredByWorkspace = false;
  bool RequiredByRegistry = false;
  bool Advisory = false;
  bool fromBaseline = false;

  bool Required() const { return RequiredByWorkspace || RequiredByRegistry; }
  // An artifact that carries no signature stops the operation.
  bool HaltsWithoutSignature() const;
  // The words naming what requires the signature; empty when nothing does.
  std::string RequirementSource() const;
  friend bool operator==(const SignatureCheck&, const SignatureCheck&) = default;
};

// The built-in policy of the default registry host as a registries entry; a new value per call.
RegistryConfig DefaultBaseline();

struct baselineIdentity {
  std::string identity;
  std::string identity_regexp;
  std::string issuer;
};
struct baselineDoc {
  bool requires_signatures = false;
  std::vector<baselineIdentity> trusted_identities;
  std::vector<baselineIdentity> trusted_deprecation_identities;
};
// The embedded document, decoded; stops the program when it does not decode. Called by Init.
baselineDoc mustParseBaseline();

namespace detail {
// The baseline decoded from text, for Init and for tests of the decoder's refusal.
Result<baselineDoc> parseBaseline(std::string_view text);
// Init's step: parses the embedded document once.
void initBaseline();
}  // namespace detail

}  // namespace vorlane::workspaceconfig

namespace vorlane::record {
template <>
struct Fields<workspaceconfig::baselineIdentity> {
  static constexpr auto list = fields(field("identity", &workspaceconfig::baselineIdentity::identity, omitempty),
                                      field("identity_regexp", &workspaceconfig::baselineIdentity::identity_regexp, omitempty),
                                      field("issuer", &workspaceconfig::baselineIdentity::issuer));
};
template <>
struct Fields<workspaceconfig::baselineDoc> {
  static constexpr auto list =
      fields(field("requires_signatures", &workspaceconfig::baselineDoc::requires_signatures),
             field("trusted_identities", &workspaceconfig::baselineDoc::trusted_identities),
             field("trusted_deprecation_identities", &workspaceconfig::baselineDoc::trusted_deprecation_identities));
};
}  // namespace vorlane::record
