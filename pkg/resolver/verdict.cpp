#include "pkg/resolver/verdict.h"

#include "pkg/oci/oci.h"
#include "pkg/pluginpath/forms.h"
#include "pkg/pluginpath/resolver.h"
#include "pkg/resolver/conditions.h"
#include "pkg/resolver/entityclaims.h"
#include "platform/base/fmt.h"

namespace vorlane::resolver {

namespace {

constexpr std::string_view kHeldToCachedManifest = "the module digest its cached Plugin manifest reports";

std::string entryOf(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

Result<pluginpath::ResolvedPlugin> ResolveVerdictPluginFromCache(
    const std::map<std::string, pluginpath::ColocatedDir>& colocatedDirs, std::string_view workspaceRoot,
    std::string_view cacheDir, const CachedPluginLookup& cached, std::string_view reference,
    const VerdictPluginTrust& trust) {
  if (!cached) {
    return std::unexpected(Errorf("resolve cached plugin %q: no cache-backed catalog lookup: %w", reference,
                                  Error(oci::ErrFetchNotFound())));
  }
  Result<CachedPlugin> found = cached(std::string(reference));
  if (!found) return std::unexpected(found.error());
  if (!found->Found) {
    return std::unexpected(Errorf("resolve cached plugin %q: %s: %w", reference,
                                  "not present in the content cache; run `vorlane pull --release <release>` first",
                                  Error(oci::ErrFetchNotFound())));
  }
  const std::string coordinate = found->Plugin.Coordinate();
  const std::string& reported = found->Text;
  const std::string trusted = entryOf(trust.PinMaps.Pins, coordinate);
  if (!trusted.empty() && trusted != reported) {
    return std::unexpected(Errorf(
        "resolve cached plugin %q: the digest recorded as trusted for it is %s, but the plugin manifest in the content "
        "cache reports %s; review what changed and re-record the trusted digest, or restore the recorded artifact: %w",
        coordinate, trusted, reported, Error(ErrVerdictPluginTrustMismatch())));
  }
  if (trust.HoldUnrecorded) {
    if (Error held = trust.HoldUnrecorded(reference, coordinate)) return std::unexpected(held);
  }

  const bool carried = pluginpath::CarriesCoreModule(coordinate);
  closure::PinMaps pins;
  if (!carried) {
    // Read from the cache slot of that digest and held to it.
    pins.Pins[coordinate] = reported;
    pins.PinVersions[coordinate] = reported;
  }
  if (std::string bundle = entryOf(trust.PinMaps.BundleDigests, coordinate); !bundle.empty()) {
    pins.BundleDigests[coordinate] = std::move(bundle);
  }
  pins.RecordedIn = trust.PinMaps.RecordedIn;
  pins.Release = trust.PinMaps.Release;
  pins.HeldTo = std::string(kHeldToCachedManifest);
  const pluginpath::Resolver resolver(pluginpath::ResolverSources{
      colocatedDirs, std::string(workspaceRoot), std::string(cacheDir), "", nullptr,
      pluginpath::PinSource{pluginpath::PinPosture::kLockfilePins, std::move(pins)}});

  Result<pluginpath::ResolvedPlugin> resolved = resolver.Resolve(coordinate);
  if (!resolved) return std::unexpected(resolved.error());
  if (carried && resolved->Tier.String() != pluginpath::kTierEmbed) {
    return std::unexpected(
        Errorf("resolve cached plugin %q: the binary carries its module, but it resolved from %s, which nothing holds "
               "to a digest: %w",
               coordinate, resolved->Tier.Source(), Error(oci::ErrFetchIntegrity())));
  }
  resolved->Version = found->Plugin.Metadata.Version;
  resolved->Contract = PluginContractClaim(found->Plugin);
  resolved->Limits = PluginRuntimeLimitsOf(found->Plugin);
  resolved->Commands.reset();
  return resolved;
}

pluginpath::Lookup VerdictLookup(pluginpath::Lookup primary, pluginpath::Lookup fallback) {
  return [primary = std::move(primary),
          fallback = std::move(fallback)](std::string_view reference) -> Result<pluginpath::ResolvedPlugin> {
    Result<pluginpath::ResolvedPlugin> first = primary(reference);
    if (first) return first;
    const Error& err = first.error();
    if (Is(err, pluginpath::ErrPluginEntityNotFound()) || Is(err, pluginpath::ErrPluginArtifactNotFound()) ||
        Is(err, oci::ErrFetchNotFound())) {
      if (fallback) return fallback(reference);
    }
    return std::unexpected(err);
  };
}

}  // namespace vorlane::resolver
