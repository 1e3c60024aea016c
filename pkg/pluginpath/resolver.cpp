#include "pkg/pluginpath/resolver.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "internal/wasm/embedded/embedded.h"
#include "pkg/digest/digest.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/oci/oci.h"
#include "pkg/pluginpath/forms.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::pluginpath {

namespace {

constexpr std::string_view kNoPluginPath =
    "no plugin path configured. Either:\n  - pass an explicit filesystem path\n  - or set the plugin URI in "
    ".vorlane-config.yaml to a workspace-relative path";

constexpr std::string_view kPullFirst =
    "an OCI plugin URI requires a prior `vorlane pull --release <release>` (so its bytes are cached) or an explicit "
    "local path; plugin resolution does not fetch from a registry";

bool isLocalPath(std::string_view r) { return r.starts_with("./") || r.starts_with("../") || r.starts_with("/"); }

Result<std::string> absolute(std::string_view path) {
  if (os::filepath::IsAbs(path)) return std::string(path);
  return os::filepath::Abs(path);
}

// One reason alone; two joined by " and "; more by ", " with the last after " and ".
std::string joinReasons(const std::vector<std::string>& reasons) {
  std::string out;
  for (size_t i = 0; i < reasons.size(); ++i) {
    if (i > 0) out += (i + 1 == reasons.size()) ? " and " : ", ";
    out += reasons[i];
  }
  return out;
}

}  // namespace

bool CarriesCoreModule(std::string_view coordinate) {
  const std::vector<std::string> uris = wasm::embedded::URIs();
  return std::find(uris.begin(), uris.end(), coordinate) != uris.end();
}

std::string UnrecordedIdentity::Message() const {
  const std::string remedy =
      Tier.String() == kTierColocated
          ? "it is read from beside its Plugin entity in a catalog directory on every build, and a pull records its "
            "digest only for a plugin attached at a transform role; otherwise publish the plugin and reference the "
            "published entity to have its digest recorded"
          : "run `vorlane pull --release <release>` to record it";
  return Sprintf("plugin %q resolved from %s with no recorded digest to check it against, so it runs unverified; %s",
                 URI, Tier.Source(), remedy);
}

UnrecordedCallback ReportUnrecordedTo(os::Writer& writer) {
  struct reported {
    std::mutex mu;
    std::set<std::string> uris;  // guarded by mu
  };
  auto state = std::make_shared<reported>();
  return [state, &writer](const UnrecordedIdentity& id) {
    std::lock_guard lock(state->mu);
    if (!state->uris.insert(id.URI).second) return;
    // A notice that cannot be written is not worth failing a resolution over.
    (void)writer.Write(Sprintf("warning: %s\n", id.Message()));
  };
}

Resolver::Resolver(ResolverSources s)
    : colocatedDirs(std::move(s.ColocatedDirs)),
      workspaceRoot(std::move(s.WorkspaceRoot)),
      cacheDir(std::move(s.CacheDir)),
      override(std::move(s.Override)),
      unrecorded(std::move(s.Unrecorded)) {
  if (s.Pins.Posture == PinPosture::kNoPins) return;
  pins = std::move(s.Pins.Maps.Pins);
  pinVersions = std::move(s.Pins.Maps.PinVersions);
  bundleDigests = std::move(s.Pins.Maps.BundleDigests);
  recordedIn = std::move(s.Pins.Maps.RecordedIn);
  release = std::move(s.Pins.Maps.Release);
  pinsHeldTo = std::move(s.Pins.Maps.HeldTo);
  expectsRecordedIdentity = true;
}

std::string Resolver::recorded(const std::map<std::string, std::string>& m, std::string_view reference) const {
  auto it = m.find(std::string(reference));
  return it == m.end() ? std::string() : it->second;
}

Result<ResolvedPlugin> Resolver::Resolve(std::string_view reference) const {
  return ResolveContext(os::Background(), reference);
}

Lookup Resolver::AsLookup() const {
  return [r = *this](std::string_view reference) { return r.Resolve(reference); };
}

Result<ResolvedPlugin> Resolver::ResolveContext(const os::Context& ctx, std::string_view reference) const {
  if (Error err = ctx.Err()) return std::unexpected(Errorf("resolve plugin %q: %w", reference, err));

  if (!override.empty()) {
    Result<std::string> path = absolute(override);
    if (!path) return std::unexpected(Errorf("resolve plugin override %q: %w", override, path.error()));
    Result<Bytes> bytes = os::ReadFile(*path);
    if (!bytes) return std::unexpected(Errorf("read plugin override %q: %w", *path, bytes.error()));
    return verified(std::move(*bytes), Tier(std::string(kTierLocal)), reference);
  }

  if (reference.empty()) return std::unexpected(New(std::string(kNoPluginPath)));

  // Only the exact "<pluginType>/<name>" key; a versioned reference goes on down the ladder.
  if (std::optional<Bytes> carried = wasm::embedded::Lookup(reference)) {
    return verified(std::move(*carried), Tier(std::string(kTierEmbed)), reference);
  }

  if (!colocatedDirs.empty()) {
    Result<std::optional<Bytes>> beside = readColocated(reference);
    if (!beside) return std::unexpected(beside.error());
    if (*beside) return verified(std::move(**beside), Tier(std::string(kTierColocated)), reference);
  }

  // A path is never looked up in the cache.
  if (isLocalPath(reference)) {
    Result<std::string> path = absolute(reference);
    if (!path) return std::unexpected(Errorf("resolve local plugin %q: %w", reference, path.error()));
    Result<Bytes> bytes = os::ReadFile(*path);
    if (!bytes) return std::unexpected(Errorf("read local plugin %q: %w", *path, bytes.error()));
    return verified(std::move(*bytes), Tier(std::string(kTierLocal)), reference);
  }

  if (!workspaceRoot.empty() || !cacheDir.empty()) {
    Result<Bytes> cached =
        oci::ReadCached(workspaceRoot, cacheDir, oci::PluginArtifactKind, reference, recorded(pinVersions, reference));
    if (cached) return verified(std::move(*cached), Tier(std::string(kTierCache)), reference);
    if (!Is(cached.error(), oci::ErrFetchNotFound())) return std::unexpected(cached.error());
  }

  // Resolution never fetches: a reference only a registry could answer is refused here.
  if (workspaceconfig::LooksLikeOCIURI(reference)) {
    return std::unexpected(
        Errorf("plugin %q not resolvable: %s: %w", reference, kPullFirst, Error(ErrPluginArtifactNotFound())));
  }
  return std::unexpected(notOnMachine(reference));
}

Error Resolver::notOnMachine(std::string_view reference) const {
  auto entry = colocatedDirs.find(std::string(reference));
  if (entry != colocatedDirs.end() && !entry->second.Dir.empty()) {
    std::string subject = Sprintf("plugin %q", reference);
    if (!entry->second.Version.empty()) subject += " at version " + entry->second.Version;
    return Errorf("%s is not on this machine; place its module, named %s, beside its Plugin entity in %s: %w", subject,
                  pluginLeaf(reference), entry->second.Dir, Error(ErrPluginArtifactNotFound()));
  }
  std::vector<std::string> reasons{"the binary does not carry its module"};
  if (!colocatedDirs.empty()) reasons.emplace_back("no catalog folder holds its Plugin entity");
  if (!workspaceRoot.empty() || !cacheDir.empty()) {
    reasons.emplace_back("the content cache a pull fetches into does not hold it");
  }
  return Errorf("plugin %q is not on this machine: %s: %w", reference, joinReasons(reasons),
                Error(ErrPluginArtifactNotFound()));
}

Result<closure::Resolution> Resolver::ResolveCatalogArtifact(std::string_view entityURI,
                                                             std::string_view artifactReference) const {
  Result<ResolvedPlugin> resolved = Resolve(artifactReference);
  if (resolved) {
    closure::Resolution r;
    r.ResolvedVersion = digest::ContentDigest(resolved->Bytes);
    r.Digest = r.ResolvedVersion;
    r.ResolutionPath = resolutionPath(resolved->Tier);
    return r;
  }
  if (!Is(resolved.error(), ErrPluginArtifactNotFound())) return std::unexpected(resolved.error());
  const std::string leaf = pluginLeaf(artifactReference);
  auto entry = colocatedDirs.find(std::string(artifactReference));
  const std::string dir = entry == colocatedDirs.end() ? std::string() : entry->second.Dir;
  std::vector<std::string> details{Sprintf("Plugin entity %q is authored in a catalog directory", entityURI)};
  details.push_back(dir.empty() ? Sprintf("expected %s beside the entity", leaf) : Sprintf("expected %s in %s", leaf, dir));
  errors::SourceLocation at;
  at.File = dir.empty() ? std::string(entityURI) : dir;
  std::string message = errors::ComposeMessage(
      ErrPluginArtifactNotFound(), details,
      "Place the built .wasm beside the entity under that name, or publish the plugin and reference the published "
      "Plugin entity instead of the one in the catalog directory");
  return std::unexpected(errors::Wrap(resolved.error(), errors::kCatalogError, std::move(message), at));
}

}  // namespace vorlane::pluginpath
