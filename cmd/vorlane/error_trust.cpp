#include "cmd/vorlane/error_trust.h"

#include "pkg/lockfile/lockfile.h"
#include "pkg/oci/oci.h"
#include "pkg/pluginstrust/pluginstrust.h"
#include "pkg/registrytrust/registrytrust.h"
#include "pkg/resolver/conditions.h"
#include "pkg/signing/signing.h"

namespace vorlane::shell {

// The conditions the pull operation registers (a recorded signature out of date, a verdict
// plug-in's identity changed) join this list where they are registered.
std::vector<errors::Identity> trustConditions() {
  return {
      signing::ErrUnsupportedKey(),
      signing::ErrSignatureInvalid(),
      signing::ErrKeylessLive(),
      signing::ErrSignatureVerificationFailed(),
      signing::ErrUntrustedIdentity(),
      signing::ErrNoSignatureFound(),
      signing::ErrNoTrustedIdentities(),
      signing::ErrTrustRootLoad(),
      signing::ErrUnsignedPushRefused(),
      signing::ErrSigningPolicyRequiresSignature(),
      lockfile::ErrSignatureNotRecorded(),
      oci::ErrSignatureForAnotherArtifact(),
      registrytrust::ErrNoTrustAdvertised(),
      registrytrust::ErrMalformedTrustPolicy(),
      pluginstrust::ErrVerdictAttachmentNotConfigured(),
      resolver::ErrVerdictPluginTrustMismatch(),
  };
}

bool matchTrustCondition(const Error& err) {
  if (!err) return false;
  for (const errors::Identity& id : trustConditions()) {
    if (id && Is(err, Error(id))) return true;
  }
  return false;
}

std::optional<errors::CompilerErrorRef> trustFailureEnvelope(const Error& err) {
  if (!matchTrustCondition(err)) return std::nullopt;
  return errors::Unidentified(errors::Category(errors::kTrustError), err.Text(), {}, nullptr, {});
}

}  // namespace vorlane::shell
