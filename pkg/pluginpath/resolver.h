#pragma once

// The plug-in module resolver: a plug-in reference turned into its module's bytes without ever
// reaching a network, tried in a fixed ladder (an override file, the core modules the program
// carries, the module beside its Plugin entity in a catalog directory, a local path, the workspace
// content cache a pull fills), every module held to the digest and signature bundle the run has
// recorded for it. A module without a recorded digest runs unverified and is reported.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pkg/closure/closure.h"
#include "pkg/closure/lookup.h"
#include "pkg/pluginpath/pluginpath.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/io.h"

namespace vorlane::pluginpath {

// A module resolved with no recorded digest to check it against.
struct UnrecordedIdentity {
  std::string URI;
  pluginpath::Tier Tier;
  // "plugin %q resolved from %s with no recorded digest to check it against, so it runs
  // unverified; " and the remedy for the tier.
  std::string Message() const;
};
using UnrecordedCallback = std::function<void(const UnrecordedIdentity&)>;

// A callback that writes "warning: " and each identity's message once per URI, however many times
// and from however many threads it is reported. Safe for concurrent use; the writer must outlive it.
UnrecordedCallback ReportUnrecordedTo(os::Writer& writer);

// Where the pins come from: none (a pull, the render tiers of validation), the Release's lockfile
// (builds, validations, renders), or what the compiler release itself publishes (a carried
// importer).
enum class PinPosture { kNoPins, kLockfilePins, kCompilerReleasePins };

struct PinSource {
  PinPosture Posture = PinPosture::kNoPins;
  closure::PinMaps Maps;
};

// What a resolver is built from.
struct ResolverSources {
  std::map<std::string, ColocatedDir> ColocatedDirs;  // by plug-in URI
  std::string WorkspaceRoot;
  std::string CacheDir;  // read together with the root
  std::string Override;  // a module file that replaces every other source
  UnrecordedCallback Unrecorded;
  PinSource Pins;
};

// A plain value without locks, copied freely and usable from several threads at once; every call
// reads files afresh, caches nothing and writes nothing.
class Resolver {
 public:
  Resolver() = default;
  explicit Resolver(ResolverSources sources);

  Result<ResolvedPlugin> ResolveContext(const os::Context& ctx, std::string_view reference) const;
  // ResolveContext under a context that never ends.
  Result<ResolvedPlugin> Resolve(std::string_view reference) const;
  // Resolve as a Lookup over a copy of this resolver.
  Lookup AsLookup() const;

  // The module of a Plugin entity authored in a catalog directory, as the closure records it: the
  // content digest as version and digest. A missing module is a CATALOG_ERROR naming the file
  // expected beside the entity.
  Result<closure::Resolution> ResolveCatalogArtifact(std::string_view entityURI,
                                                     std::string_view artifactReference) const;

 private:
  Result<ResolvedPlugin> verified(Bytes bytes, const Tier& tier, std::string_view reference) const;
  Error holdContent(const Bytes& bytes, const Tier& tier, std::string_view reference, std::string_view pinned) const;
  Error verifyCachedBundle(const Bytes& bytes, const Tier& tier, std::string_view reference,
                           std::string_view bundleDigest) const;
  Result<std::string> heldManifest(const Bytes& bytes, const Tier& tier, std::string_view reference) const;
  Result<std::optional<Bytes>> readColocated(std::string_view reference) const;
  Error notOnMachine(std::string_view reference) const;
  std::string recorded(const std::map<std::string, std::string>& m, std::string_view reference) const;

  std::map<std::string, ColocatedDir> colocatedDirs;
  std::string workspaceRoot;
  std::string cacheDir;
  std::map<std::string, std::string> pins;
  std::map<std::string, std::string> pinVersions;
  std::map<std::string, std::string> bundleDigests;
  std::string recordedIn;
  std::string pinsHeldTo;  // empty: "lockfile pin"
  std::string release;
  std::string override;
  bool expectsRecordedIdentity = false;
  UnrecordedCallback unrecorded;
};

// Whether the program carries a core module under the key "<pluginType>/<name>".
bool CarriesCoreModule(std::string_view coordinate);

}  // namespace vorlane::pluginpath
