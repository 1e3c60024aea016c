#include "pkg/pullverify/pullverify.h"

#include <algorithm>

#include "pkg/egress/livetrust/livetrust.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/registry_concurrency.h"
#include "pkg/registryhost/registryhost.h"
#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/os/fs.h"
#include "platform/record/json.h"

namespace vorlane::pullverify {
namespace {

// What a stored verdict was judged under: its key is the JSON of this record, members in the
// order the key has always been written, so verdicts stored before stay found.
struct verdictKeyIdentity {
  std::string Identity, IdentityRegexp, Issuer;
};
struct verdictKeyPolicy {
  std::string Host, Name;
  std::vector<verdictKeyIdentity> TrustedIdentities;
  std::string PublicKey, TrustedRoot;
  bool Advisory = false, SkipSignatureVerification = false;
};
struct verdictKeyCheck {
  std::string Host, Kind;
  verdictKeyPolicy Policy;
  bool Configured = false;
  int64_t Skip = 0;
  bool RequiredByWorkspace = false, RequiredByRegistry = false, Advisory = false;
};
struct verdictKeyEntity {
  std::string URI, ManifestDigest, Host, Location, Kind;
};
struct verdictKey {
  verdictKeyCheck Check;
  bool Offline = false;
  std::string TrustedRoot;
  verdictKeyEntity Entity;
  std::vector<std::string> Bundles;
};

}  // namespace
}  // namespace vorlane::pullverify

namespace vorlane::record {
using namespace vorlane::pullverify;
template <>
struct Fields<verdictKeyIdentity> {
  static constexpr auto list =
      fields(field("Identity", &verdictKeyIdentity::Identity), field("IdentityRegexp", &verdictKeyIdentity::IdentityRegexp),
             field("Issuer", &verdictKeyIdentity::Issuer));
};
template <>
struct Fields<verdictKeyPolicy> {
  static constexpr auto list = fields(
      field("Host", &verdictKeyPolicy::Host), field("Name", &verdictKeyPolicy::Name),
      field("TrustedIdentities", &verdictKeyPolicy::TrustedIdentities), field("PublicKey", &verdictKeyPolicy::PublicKey),
      field("TrustedRoot", &verdictKeyPolicy::TrustedRoot), field("Advisory", &verdictKeyPolicy::Advisory),
      field("SkipSignatureVerification", &verdictKeyPolicy::SkipSignatureVerification));
};
template <>
struct Fields<verdictKeyCheck> {
  static constexpr auto list =
      fields(field("Host", &verdictKeyCheck::Host), field("Kind", &verdictKeyCheck::Kind),
             field("Policy", &verdictKeyCheck::Policy), field("Configured", &verdictKeyCheck::Configured),
             field("Skip", &verdictKeyCheck::Skip), field("RequiredByWorkspace", &verdictKeyCheck::RequiredByWorkspace),
             field("RequiredByRegistry", &verdictKeyCheck::RequiredByRegistry), field("Advisory", &verdictKeyCheck::Advisory));
};
template <>
struct Fields<verdictKeyEntity> {
  static constexpr auto list =
      fields(field("URI", &verdictKeyEntity::URI), field("ManifestDigest", &verdictKeyEntity::ManifestDigest),
             field("Host", &verdictKeyEntity::Host), field("Location", &verdictKeyEntity::Location),
             field("Kind", &verdictKeyEntity::Kind));
};
template <>
struct Fields<verdictKey> {
  static constexpr auto list =
      fields(field("Check", &verdictKey::Check), field("Offline", &verdictKey::Offline),
             field("TrustedRoot", &verdictKey::TrustedRoot), field("Entity", &verdictKey::Entity),
             field("Bundles", &verdictKey::Bundles));
};
}  // namespace vorlane::record

namespace vorlane::pullverify {

namespace {

using workspaceconfig::Config;
using workspaceconfig::RegistryConfig;
using workspaceconfig::SignatureCheck;
using workspaceconfig::SignatureSkip;
using Anchor = std::function<vorlane::Result<signing::TrustedMaterial>()>;

// A candidate is one fetched bundle, or the error of fetching it.
struct candidate {
  Bytes bundle;
  Error err;
};
struct answer {
  std::optional<Result> result;
  Error err;
};

constexpr std::string_view kGlobalSkipWarning =
    "signature verification is GLOBALLY DISABLED (skip_signature_verification: true) — no artifact's signature is "
    "being checked, including the hub baseline";

WarnFunc orDrop(const WarnFunc& warn) {
  if (warn) return warn;
  return [](const std::string&) {};
}

std::string hostOf(const Entity& e) { return e.Host.empty() ? registryhost::Of(e.URI) : e.Host; }

Anchor anchorWithin(const os::Context& ctx, const Config& config, const RegistryConfig& policy) {
  return [ctx, &config, &policy]() -> vorlane::Result<signing::TrustedMaterial> {
    if (!policy.TrustedRoot.empty()) return signing::TrustedMaterialFromRootPath(policy.TrustedRoot);
    return livetrust::TrustedRootWithin(ctx, config);
  };
}

vorlane::Result<Result> verifyBundle(std::span<const uint8_t> bundle, std::string_view digest, const RegistryConfig& policy,
                                     const Anchor& anchor) {
  Result out;
  out.BundleDigest = blobDigest(bundle);
  out.Bundle.assign(bundle.begin(), bundle.end());
  if (!policy.PublicKey.empty()) {
    if (Error e = signing::VerifyKeyedBundle(bundle, policy.PublicKey, digest)) return std::unexpected(e);
    out.Mode = "keyed";
    out.Identity = keyedSignerIdentity(policy.PublicKey);
    return out;
  }
  std::vector<signing::TrustedIdentity> ids;
  for (const auto& id : policy.TrustedIdentities) ids.push_back({id.Identity, id.IdentityRegexp, id.Issuer});
  auto material = anchor();
  if (!material) return std::unexpected(material.error());
  auto got = signing::VerifyKeylessBundle(bundle, *material, ids, digest);
  if (!got) return std::unexpected(got.error());
  out.Mode = "keyless";
  out.Identity = got->Identity;
  out.Issuer = got->Issuer;
  out.LoggedAt = got->LogTime;
  return out;
}

vorlane::Result<Result> earliestVerified(const std::vector<candidate>& candidates, const Anchor& anchor,
                                         const Entity& entity, const RegistryConfig& policy) {
  if (candidates.empty()) {
    return std::unexpected(Errorf("%w: no signature referrers for %s", Error(signing::ErrNoSignatureFound()), entity.URI));
  }
  std::optional<Result> best;
  Error last;
  for (const auto& c : candidates) {
    if (c.err) {
      last = c.err;
      continue;
    }
    auto r = verifyBundle(c.bundle, entity.ManifestDigest, policy, anchor);
    if (!r) {
      last = r.error();
      continue;
    }
    if (!best || EarlierSignature(*r, *best)) best = std::move(*r);
  }
  if (best) {
    best->URI = entity.URI;
    return std::move(*best);
  }
  return std::unexpected(last);
}

answer verifyEntity(const os::Context& ctx, const Entity& entity, const Options& options, const SignatureCheck& check) {
  auto target = options.Target(entity);
  if (!target) return {std::nullopt, Errorf("resolve target: %w", target.error())};
  auto refs = oci::ListReferrers(ctx, *target->Repository, target->Digest, signing::kBundleMediaType);
  if (!refs) return {std::nullopt, Errorf("list signature referrers: %w", refs.error())};
  std::vector<candidate> candidates;
  for (const auto& d : *refs) {
    auto payload = oci::FetchReferrerPayload(ctx, *target->Repository, d);
    if (!payload) {
      candidates.push_back({{}, payload.error()});
    } else {
      candidates.push_back({std::move(*payload), nullptr});
    }
  }
  auto r = earliestVerified(candidates, anchorWithin(ctx, options.Config, check.Policy), entity, check.Policy);
  if (!r) return {std::nullopt, r.error()};
  return {std::move(*r), nullptr};
}

vorlane::Result<std::optional<Result>> judge(const answer& a, const WarnFunc& warn, const SignatureCheck& check,
                                             const Entity& entity) {
  if (!a.err) return a.result;
  bool missing = Is(a.err, signing::ErrNoSignatureFound()) || Is(a.err, oci::ErrReferrerDiscoveryUnavailable());
  if (missing && !check.HaltsWithoutSignature()) {
    if (check.Required()) {
      warn(Sprintf("signature verification failed for %s (advisory; continuing): %v", entity.URI, a.err));
    } else if (Is(a.err, oci::ErrReferrerDiscoveryUnavailable())) {
      warn(Sprintf("signature verification could not run for %s (the registry could not answer the signature lookup and "
                   "no signature is required; continuing): %v",
                   entity.URI, a.err));
    }
    return std::optional<Result>();
  }
  if (check.Advisory) {
    warn(Sprintf("signature verification failed for %s (advisory; continuing): %v", entity.URI, a.err));
    return std::optional<Result>();
  }
  return std::unexpected(Errorf("verifying the signature of %s: %w", entity.URI, a.err));
}

// The held anchor: a root the caller holds stands in for the live one.
vorlane::Result<RegistryConfig> withHeldRoot(const os::Context& ctx, const RegistryConfig& policy, const HeldRoot& held) {
  RegistryConfig p = policy;
  if (held && p.TrustedRoot.empty()) {
    auto path = held(ctx);
    if (!path) return std::unexpected(path.error());
    p.TrustedRoot = *path;
  }
  return p;
}

}  // namespace

std::string blobDigest(std::span<const uint8_t> bytes) { return "sha256:" + sha256::HexOf(bytes); }

std::string keyedSignerIdentity(std::string_view publicKey) { return "keyed:sha256:" + sha256::HexOf(publicKey); }

bool EarlierSignature(const Result& a, const Result& b) {
  bool az = a.LoggedAt == os::Time{}, bz = b.LoggedAt == os::Time{};
  if (az != bz) return !az;
  if (az || a.LoggedAt == b.LoggedAt) return a.BundleDigest < b.BundleDigest;
  return a.LoggedAt < b.LoggedAt;
}

vorlane::Result<std::vector<Result>> Verify(const os::Context& parent, const std::vector<Entity>& entities,
                                            const Options& options) {
  WarnFunc warn = orDrop(options.Warn);
  if (options.Config.SkipSignatureVerification) {
    warn(std::string(kGlobalSkipWarning));
    return std::vector<Result>{};
  }
  std::vector<SignatureCheck> checks;
  for (const auto& e : entities) checks.push_back(options.Config.SignatureCheckFor(hostOf(e), e.Kind));
  os::Context ctx = livetrust::EnsureSharedRoot(parent);
  std::vector<answer> answers(entities.size());
  oci::EachAtOnce(ctx, static_cast<int>(entities.size()), kVerifyWorkers, [&](const os::Context& c, int i) {
    if (checks[i].Skip == SignatureSkip::kSkippedForHost) return;
    answers[i] = verifyEntity(c, entities[i], options, checks[i]);
  });
  std::vector<Result> out;
  for (size_t i = 0; i < entities.size(); ++i) {
    if (checks[i].Skip == SignatureSkip::kSkippedForHost) {
      warn(Sprintf("signature verification skipped for registry %q (skip_signature_verification: true)", checks[i].Host));
      continue;
    }
    auto judged = judge(answers[i], warn, checks[i], entities[i]);
    if (!judged) return std::unexpected(judged.error());
    if (*judged) out.push_back(std::move(**judged));
  }
  return out;
}

vorlane::Result<std::optional<Result>> VerifyKindlessArtifact(const os::Context& ctx, std::string_view reference,
                                                              std::string_view digest,
                                                              std::shared_ptr<ocidist::ReadOnlyTarget> target,
                                                              const WarnFunc& warn, const Config& config) {
  Entity e;
  e.URI = std::string(reference) + "@" + std::string(digest);
  e.ManifestDigest = std::string(digest);
  e.Host = registryhost::Of(reference);
  Options o;
  o.Config = config;
  std::string d(digest);
  o.Target = [target, d](const Entity&) -> vorlane::Result<Target> { return Target{target, d}; };
  o.Warn = warn;
  auto got = Verify(ctx, {e}, o);
  if (!got) return std::unexpected(got.error());
  if (got->empty()) return std::optional<Result>();
  return std::optional<Result>(std::move(got->front()));
}

vorlane::Result<std::optional<Result>> VerifyStored(const os::Context& ctx, const std::vector<Bytes>& bundles,
                                                    const HeldRoot& held, const WarnFunc& warnIn, const Config& config,
                                                    const Entity& entity) {
  WarnFunc warn = orDrop(warnIn);
  if (config.SkipSignatureVerification) {
    warn(std::string(kGlobalSkipWarning));
    return std::optional<Result>();
  }
  SignatureCheck check = config.SignatureCheckFor(hostOf(entity), entity.Kind);
  if (check.Skip == SignatureSkip::kSkippedForHost) {
    warn(Sprintf("signature verification skipped for registry %q (skip_signature_verification: true)", check.Host));
    return std::optional<Result>();
  }
  std::vector<candidate> candidates;
  for (const auto& b : bundles) candidates.push_back({b, nullptr});
  answer a;
  auto policy = withHeldRoot(ctx, check.Policy, held);
  if (!policy) {
    a.err = policy.error();
  } else {
    auto r = earliestVerified(candidates, anchorWithin(ctx, config, *policy), entity, *policy);
    if (r) {
      a.result = std::move(*r);
    } else {
      a.err = r.error();
    }
  }
  return judge(a, warn, check, entity);
}

std::pair<std::string, bool> StoredVerdictKey(const os::Context& ctx, const std::vector<Bytes>& bundles,
                                              const HeldRoot& held, const Config& config, const Entity& entity) {
  SignatureCheck check = config.SignatureCheckFor(hostOf(entity), entity.Kind);
  std::string rootPath = check.Policy.TrustedRoot;
  if (check.Policy.PublicKey.empty() && check.Policy.TrustedRoot.empty() && held) {
    auto path = held(ctx);
    if (!path) return {"", false};
    rootPath = *path;
  }
  std::string rootDigest;
  if (!rootPath.empty()) {
    auto bytes = os::ReadFile(rootPath);
    if (!bytes) return {"", false};
    rootDigest = blobDigest(*bytes);
  }
  verdictKey key;
  key.Check.Host = check.Host;
  key.Check.Kind = check.Kind;
  key.Check.Policy.Host = check.Policy.Host;
  key.Check.Policy.Name = check.Policy.Name;
  for (const auto& id : check.Policy.TrustedIdentities)
    key.Check.Policy.TrustedIdentities.push_back({id.Identity, id.IdentityRegexp, id.Issuer});
  key.Check.Policy.PublicKey = check.Policy.PublicKey.empty() ? "" : keyedSignerIdentity(check.Policy.PublicKey);
  key.Check.Policy.TrustedRoot = check.Policy.TrustedRoot;
  key.Check.Policy.Advisory = check.Policy.Advisory;
  key.Check.Policy.SkipSignatureVerification = check.Policy.SkipSignatureVerification;
  key.Check.Configured = check.Configured;
  key.Check.Skip = static_cast<int64_t>(check.Skip);
  key.Check.RequiredByWorkspace = check.RequiredByWorkspace;
  key.Check.RequiredByRegistry = check.RequiredByRegistry;
  key.Check.Advisory = check.Advisory;
  key.Offline = config.Offline;
  key.TrustedRoot = rootDigest;
  key.Entity = {entity.URI, entity.ManifestDigest, entity.Host, entity.Location, entity.Kind};
  for (const auto& b : bundles) key.Bundles.push_back(blobDigest(b));
  auto written = record::MarshalJSON(key);
  if (!written) return {"", false};
  return {std::move(*written), true};
}

vorlane::Result<Result> VerifyBundleWithin(const os::Context& ctx, std::span<const uint8_t> bundle,
                                           std::string_view digest, const Config& config, const RegistryConfig& policy) {
  return verifyBundle(bundle, digest, policy, anchorWithin(ctx, config, policy));
}

}  // namespace vorlane::pullverify
