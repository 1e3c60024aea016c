#include "internal/registryindex/index.h"
#include "platform/base/sha256.h"
#include "platform/json/writer.h"

namespace vorlane::registryindex {

namespace {

void appendIdentities(std::string& out, const std::vector<workspaceconfig::TrustedIdentity>& ids) {
  out.push_back('[');
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += "{\"identity\":";
    json::AppendString(out, ids[i].Identity, true);
    out += ",\"identityRegexp\":";
    json::AppendString(out, ids[i].IdentityRegexp, true);
    out += ",\"issuer\":";
    json::AppendString(out, ids[i].Issuer, true);
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace

std::string TrustPolicyFingerprintBytes(const workspaceconfig::Config& config,
                                        const workspaceconfig::RegistryConfig& policy) {
  std::string out = "{\"skipEverywhere\":";
  out += config.SkipSignatureVerification ? "true" : "false";
  out += ",\"skipHere\":";
  out += policy.SkipSignatureVerification ? "true" : "false";
  out += ",\"publicKey\":";
  json::AppendString(out, policy.PublicKey, true);
  out += ",\"trustedIdentities\":";
  appendIdentities(out, policy.TrustedIdentities);
  out += ",\"deprecationIdentities\":";
  appendIdentities(out, policy.TrustedDeprecationIdentities);
  out += ",\"trustedRoot\":";
  json::AppendString(out, policy.TrustedRoot, true);
  out.push_back('}');
  return out;
}

std::string TrustPolicyFingerprint(const workspaceconfig::Config& config,
                                   const workspaceconfig::RegistryConfig& policy) {
  return "sha256:" + sha256::HexOf(TrustPolicyFingerprintBytes(config, policy));
}

}  // namespace vorlane::registryindex
