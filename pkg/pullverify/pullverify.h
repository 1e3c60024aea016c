#pragma once

// Whether the signatures of artifacts fetched from registries satisfy the workspace's trust
// policy for their registry host and kind, and what a failure means: a halt, a warning that lets
// the work go on, or nothing at all.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/signing/signing.h"
#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/signing.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::pullverify {

struct Entity {
  std::string URI;
  std::string ManifestDigest;
  std::string Host;      // empty: the host of URI
  std::string Location;  // empty: derived from URI
  std::string Kind;      // empty: an artifact without a kind
  friend bool operator==(const Entity&, const Entity&) = default;
};

struct Result {
  std::string URI;
  std::string Mode;  // "keyed" or "keyless"
  std::string Identity;
  std::string Issuer;
  std::string BundleDigest;
  Bytes Bundle;
  os::Time LoggedAt;  // zero when none
};

struct Target {
  std::shared_ptr<ocidist::ReadOnlyTarget> Repository;
  std::string Digest;  // the manifest whose referrers are listed
};
using TargetFor = std::function<vorlane::Result<Target>(const Entity&)>;
using WarnFunc = std::function<void(const std::string&)>;
// The trusted-root file held on this machine; an empty path means the live root is used. Finding
// it may fetch the live root, under the context.
using HeldRoot = std::function<vorlane::Result<std::string>(const os::Context&)>;

struct Options {
  workspaceconfig::Config Config;
  TargetFor Target;
  WarnFunc Warn;  // none: warnings are dropped
};

inline constexpr int kVerifyWorkers = 8;

// Results in entity order, only for entities with a verified signature; the first halting entity
// in entity order decides the error.
vorlane::Result<std::vector<Result>> Verify(const os::Context& ctx, const std::vector<Entity>& entities,
                                            const Options& options);

vorlane::Result<std::optional<Result>> VerifyKindlessArtifact(const os::Context& ctx, std::string_view reference,
                                                              std::string_view digest,
                                                              std::shared_ptr<ocidist::ReadOnlyTarget> target,
                                                              const WarnFunc& warn,
                                                              const workspaceconfig::Config& config);

vorlane::Result<std::optional<Result>> VerifyStored(const os::Context& ctx, const std::vector<Bytes>& bundles,
                                                    const HeldRoot& held, const WarnFunc& warn,
                                                    const workspaceconfig::Config& config, const Entity& entity);

// Equal for equal inputs; the flag is false when the key cannot be made.
std::pair<std::string, bool> StoredVerdictKey(const os::Context& ctx, const std::vector<Bytes>& bundles,
                                              const HeldRoot& held, const workspaceconfig::Config& config,
                                              const Entity& entity);

// One bundle against the trust entry; the result's URI is empty.
vorlane::Result<Result> VerifyBundleWithin(const os::Context& ctx, std::span<const uint8_t> bundle,
                                           std::string_view digest, const workspaceconfig::Config& config,
                                           const workspaceconfig::RegistryConfig& policy);

// Whether a is preferred over b: a log time over none, then the earlier time, then the smaller
// bundle digest.
bool EarlierSignature(const Result& a, const Result& b);

// "sha256:" and the hex SHA-256 of the bytes.
std::string blobDigest(std::span<const uint8_t> bytes);
// "keyed:sha256:" and the hex SHA-256 of the key's text as configured.
std::string keyedSignerIdentity(std::string_view publicKey);

}  // namespace vorlane::pullverify
