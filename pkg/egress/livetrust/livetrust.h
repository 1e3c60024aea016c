#pragma once

// The public trust root keyless verification checks against: fetched live through the trust-root
// client at most once per run (a holder in the run's context shares it among parallel checks),
// never while the workspace is offline, when the copy the client last stored may be named instead.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/signing/signing.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::livetrust {

// The trust-root client's settings; the default ones are the program's. The program carries no
// repository address and no initial root of its own: a live fetch with either unset fails before
// any request, naming the setting.
struct ClientOptions {
  std::string RepositoryURL;
  Bytes InitialRoot;
  std::string CacheDir;             // empty: clientCacheDir()
  std::function<os::Time()> Clock;  // none: the wall clock
};

// The client's default cache directory: "sigstore-tuf" under the process cache root.
std::string clientCacheDir();

// The live root fetched with client, or the bare offline-egress condition when the configuration
// is offline; a fetch failure reads "livetrust: live trust-root fetch: %w".
Result<signing::TrustedMaterial> TrustedRoot(const os::Context& ctx, const workspaceconfig::Config& config,
                                             const ClientOptions& client = {});

// One run's root; client is set when the holder is made.
struct sharedRoot {
  ClientOptions client;
  std::mutex mu;
  std::optional<signing::TrustedMaterial> live;  // guarded by mu
};
struct sharedRootKey {};

// A fresh holder whose fetch uses client.
os::Context WithSharedRoot(const os::Context& ctx, ClientOptions client = {});
os::Context EnsureSharedRoot(const os::Context& ctx);
// The root shared through the context's holder; without one, or offline, as TrustedRoot with the
// default options.
Result<signing::TrustedMaterial> TrustedRootWithin(const os::Context& ctx, const workspaceconfig::Config& config);

// Offline: the path of a usable stored copy, or the refusal naming why there is none (carrying
// offline-egress). Online: an empty path, without touching the disk.
Result<std::string> LastFetchedRootFile(std::string_view cacheDir, const workspaceconfig::Config& config,
                                        const ClientOptions& client = {});

// cacheDir (or client's cache directory), client's address as a file name, "targets",
// "trusted_root.json".
std::string CachedTrustedRootPath(std::string_view cacheDir, const ClientOptions& client = {});

}  // namespace vorlane::livetrust
