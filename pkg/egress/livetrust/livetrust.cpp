#include "pkg/egress/livetrust/livetrust.h"

#include "pkg/egress/egress.h"
#include "pkg/machinedirs/machinedirs.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/base/fmt.h"
#include "platform/os/env.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "pkg/workspaceconfig/discovery.h"
#include "platform/sigstore/trustedroot.h"
#include "platform/tuf/tuf.h"

namespace vorlane::livetrust {

namespace {

constexpr std::string_view kTrustedRootTarget = "trusted_root.json";

std::shared_ptr<sharedRoot> sharedRootOf(const os::Context& ctx) {
  const auto* holder = ctx.Value<sharedRootKey, std::shared_ptr<sharedRoot>>();
  return holder ? *holder : nullptr;
}

std::string cacheDirOf(std::string_view cacheDir, const ClientOptions& o) {
  if (!cacheDir.empty()) return std::string(cacheDir);
  return o.CacheDir.empty() ? clientCacheDir() : o.CacheDir;
}

Result<signing::TrustedMaterial> fetchLive(const os::Context& ctx, const workspaceconfig::Config& config,
                                           const ClientOptions& o) {
  auto fail = [](Error cause) { return std::unexpected(Errorf("livetrust: live trust-root fetch: %w", cause)); };
  if (o.RepositoryURL.empty()) return fail(New("the trust-root repository address (RepositoryURL) is not set"));
  if (o.InitialRoot.empty()) return fail(New("the trust-root repository's initial root (InitialRoot) is not set"));
  auto client = egress::HTTPClient(config);
  if (!client) return std::unexpected(client.error());
  tuf::Settings s;
  s.RepositoryURL = o.RepositoryURL;
  s.InitialRoot = o.InitialRoot;
  s.CacheDir = cacheDirOf("", o);
  s.Clock = o.Clock;
  s.Client = *client;
  tuf::Client c(std::move(s));
  auto bytes = c.FetchTarget(ctx, kTrustedRootTarget);
  if (!bytes) return fail(bytes.error());
  auto root = sigstore::ParseTrustedRoot(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!root) return fail(root.error());
  return signing::TrustedMaterial{std::move(*root), nullptr};
}

}  // namespace

std::string clientCacheDir() {
  auto root = machinedirs::ProcessCacheRoot(workspaceconfig::runningPlatform(), [](std::string_view name) { return os::Getenv(std::string(name)); });
  if (!root) return pathscope::host::Join({os::TempDir(), "vorlane", "sigstore-tuf"});
  return pathscope::host::Join({*root, "sigstore-tuf"});
}

Result<signing::TrustedMaterial> TrustedRoot(const os::Context& ctx, const workspaceconfig::Config& config,
                                             const ClientOptions& client) {
  if (config.Offline) return std::unexpected(Error(egress::ErrOfflineEgress()));
  return fetchLive(ctx, config, client);
}

os::Context WithSharedRoot(const os::Context& ctx, ClientOptions client) {
  auto holder = std::make_shared<sharedRoot>();
  holder->client = std::move(client);
  return os::WithValue<sharedRootKey>(ctx, std::move(holder));
}

os::Context EnsureSharedRoot(const os::Context& ctx) { return sharedRootOf(ctx) ? ctx : WithSharedRoot(ctx); }

Result<signing::TrustedMaterial> TrustedRootWithin(const os::Context& ctx, const workspaceconfig::Config& config) {
  auto holder = sharedRootOf(ctx);
  if (!holder || config.Offline) return TrustedRoot(ctx, config);
  // Held across the fetch: callers that come meanwhile wait for it instead of fetching too.
  std::lock_guard lock(holder->mu);
  if (!holder->live) {
    auto root = TrustedRoot(ctx, config, holder->client);
    if (!root) return root;
    holder->live = std::move(*root);
  }
  return *holder->live;
}

std::string CachedTrustedRootPath(std::string_view cacheDir, const ClientOptions& client) {
  return tuf::CachedTargetPath(cacheDirOf(cacheDir, client), client.RepositoryURL, kTrustedRootTarget);
}

Result<std::string> LastFetchedRootFile(std::string_view cacheDir, const workspaceconfig::Config& config,
                                        const ClientOptions& client) {
  if (!config.Offline) return std::string();
  std::string path = CachedTrustedRootPath(cacheDir, client);
  std::string reason;
  auto bytes = os::ReadFile(path);
  if (!bytes) {
    reason = Is(bytes.error(), os::ErrNotExist()) ? "none has been fetched here" : "the one held here cannot be read";
  } else if (!sigstore::ParseTrustedRoot(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
    reason = "the one held here does not read as a trust root";
  } else {
    return path;
  }
  return std::unexpected(Errorf(
      "the signature check could not run offline: it verifies against the public Sigstore trust root, which cannot be "
      "fetched while the workspace is offline, and no usable copy fetched earlier is held on this machine (%v): %w",
      reason, Error(egress::ErrOfflineEgress())));
}

}  // namespace vorlane::livetrust
