#include "pkg/errors/slot.h"
#include "pkg/signing/signing.h"

namespace vorlane::signing {

namespace {

constinit errors::Slot kUnsupportedKey("signing", "unsupported-key");
constinit errors::Slot kSignatureInvalid("signing", "signature-invalid");
constinit errors::Slot kKeylessLive("signing", "keyless-signing-requires-network");
constinit errors::Slot kVerificationFailed("signing", "signature-verification-failed");
constinit errors::Slot kUntrustedIdentity("signing", "untrusted-identity");
constinit errors::Slot kNoSignatureFound("signing", "no-signature-found");
constinit errors::Slot kNoTrustedIdentities("signing", "no-trusted-identities");
constinit errors::Slot kTrustRootLoad("signing", "trust-root-not-loadable");
constinit errors::Slot kUnsignedPushRefused("signing", "unsigned-push-refused");
constinit errors::Slot kPolicyRequiresSignature("signing", "signing-policy-requires-signature");
constinit errors::Slot kMixedCredentials("signing", "mixed-signing-credentials");

constexpr errors::RulePlace kNoAuthoredRule = 4;

}  // namespace

void Init() {
  kUnsupportedKey.Register("signing: unsupported held-key type", "E0184", "", kNoAuthoredRule,
                           "A key held for signing or pinned for verification is of a type other than ECDSA P-256. "
                           "The key comes from a key file or a registry's trust policy, not from an authored entity.");
  kSignatureInvalid.Register("signing: signature does not verify", "E0179", "", kNoAuthoredRule,
                             "A signature does not verify against the public key and payload it was checked with; it "
                             "judges bytes fetched or supplied, not authored content.");
  kKeylessLive.Register("signing: keyless signing requires a live identity provider, Fulcio, and Rekor", "E0176", "",
                        kNoAuthoredRule,
                        "Keyless signing was asked for without an identity token or a way to obtain one; it "
                        "reports a missing signing credential, not a rule over authored content.");
  kVerificationFailed.Register("signing: signature bundle does not verify", "E0180", "", kNoAuthoredRule,
                               "A signature bundle pulled for an artifact fails its cryptographic check or does not "
                               "name that artifact; it judges registry content, not authored content.");
  kUntrustedIdentity.Register("signing: signature identity is not trusted for this registry", "E0185", "",
                              kNoAuthoredRule,
                              "A keyless signature verifies, but the identity in its certificate is none the "
                              "registry's trust policy names; it judges a signer against a policy.");
  kNoSignatureFound.Register("signing: no signature found for an artifact that requires one", "E0177", "",
                             kNoAuthoredRule,
                             "An artifact a trust policy requires to be signed has no signature in the registry; "
                             "it reports registry content, not authored content.");
  kNoTrustedIdentities.Register("signing: keyless verification requires at least one trusted identity", "E0178", "",
                                kNoAuthoredRule,
                                "Keyless verification was asked with no trusted identity, which would admit any "
                                "signer; it reports a trust policy, not authored content.");
  kTrustRootLoad.Register("signing: cannot load pinned trust root", "E0182", "", kNoAuthoredRule,
                          "A pinned trusted-root file is absent, malformed or refused; it reports a trust "
                          "document on the machine, not authored content.");
  kUnsignedPushRefused.Register("signing: registry requires signatures; refusing to push unsigned content", "E0183", "",
                                kNoAuthoredRule,
                                "A push of unsigned content to a registry whose policy requires signatures was "
                                "refused; it judges a publish operation against a registry's policy.");
  kPolicyRequiresSignature.Register(
      "signing: signing policy requires a signature for this artifact kind; refusing to push unsigned content", "E0181",
      "", kNoAuthoredRule,
      "The workspace signing policy requires a signature for the kind being published and none was made; it judges "
      "a publish operation against the workspace settings.");
  kMixedCredentials.Register(
      "signing: the references named together need different signing credentials, so nothing was signed", "E0330", "",
      kNoAuthoredRule,
      "The references named in one signing operation would need different signing credentials; it reports how an "
      "operation was invoked, not authored content.");
}

const errors::Identity& ErrUnsupportedKey() { return kUnsupportedKey.Get(); }
const errors::Identity& ErrSignatureInvalid() { return kSignatureInvalid.Get(); }
const errors::Identity& ErrKeylessLive() { return kKeylessLive.Get(); }
const errors::Identity& ErrSignatureVerificationFailed() { return kVerificationFailed.Get(); }
const errors::Identity& ErrUntrustedIdentity() { return kUntrustedIdentity.Get(); }
const errors::Identity& ErrNoSignatureFound() { return kNoSignatureFound.Get(); }
const errors::Identity& ErrNoTrustedIdentities() { return kNoTrustedIdentities.Get(); }
const errors::Identity& ErrTrustRootLoad() { return kTrustRootLoad.Get(); }
const errors::Identity& ErrUnsignedPushRefused() { return kUnsignedPushRefused.Get(); }
const errors::Identity& ErrSigningPolicyRequiresSignature() { return kPolicyRequiresSignature.Get(); }
const errors::Identity& ErrMixedSigningCredentials() { return kMixedCredentials.Get(); }

}  // namespace vorlane::signing
