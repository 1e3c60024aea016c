#pragma once

// Where plug-in modules come from: a plug-in reference resolved to its module's bytes, the source
// it was read from, and the claims of its Plugin entity that travel with it to the plug-in host.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/types/plugin.h"
#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::pluginpath {

// Registers plugin-entity-not-found (E0145) and plugin-artifact-not-found (E0306) and builds the
// module name encoding; part of the start-up list.
void Init();

const errors::Identity& ErrPluginEntityNotFound();
const errors::Identity& ErrPluginArtifactNotFound();

inline constexpr std::string_view kTierEmbed = "embed";
inline constexpr std::string_view kTierColocated = "colocated";
inline constexpr std::string_view kTierLocal = "local";
inline constexpr std::string_view kTierCache = "cache";
inline constexpr std::string_view kTierRegistry = "registry";

// The source a module was read from ("embed", "colocated", "local", "cache", "registry"); any
// other text is carried as it is.
class Tier {
 public:
  Tier() = default;
  explicit Tier(std::string name) : name_(std::move(name)) {}
  const std::string& String() const { return name_; }
  // The word users see for where the module came from ("in-binary", "local", "cache-reuse",
  // "fetched-fresh"); empty for a tier outside the five.
  std::string Source() const;
  friend bool operator==(const Tier&, const Tier&) = default;

 private:
  std::string name_;
};

struct PluginExportClaim {
  std::string Name;
  std::string Operates;
  std::string Scope;
  friend bool operator==(const PluginExportClaim&, const PluginExportClaim&) = default;
};

struct PluginArtifactDelimitersClaim {
  std::string Left;
  std::string Right;
  friend bool operator==(const PluginArtifactDelimitersClaim&, const PluginArtifactDelimitersClaim&) = default;
};

struct PluginAssemblyNameAnnotationClaim {
  std::string Annotation;
  bool RequireUnique = false;
  friend bool operator==(const PluginAssemblyNameAnnotationClaim&, const PluginAssemblyNameAnnotationClaim&) = default;
};

// The closure-wide resolution path of a tier ("tier-0-embed" ... "tier-3-pull"); empty for a tier
// outside the five.
std::string resolutionPath(const Tier& tier);

// A provider's render contract as its entity states it.
struct ProviderContractClaim {
  types::PluginSpecProviderContractInputKinds InputKinds;
  std::string BoundaryAssembly;
  std::optional<PluginArtifactDelimitersClaim> ArtifactDelimiters;
  std::optional<PluginAssemblyNameAnnotationClaim> AssemblyNameAnnotation;
  bool ReusableInstance = false;
  bool CrossBoundaryLinking = false;
  bool Omits = false;
  bool BoundaryArtifacts = false;
  std::string NestSegment;
  std::optional<types::PluginSourceIgnore> SourceIgnore;  // the entity's lists
  friend bool operator==(const ProviderContractClaim&, const ProviderContractClaim&) = default;
};

struct PluginContractClaim {
  std::vector<PluginExportClaim> Exports;
  std::optional<ProviderContractClaim> Contract;
  // Absent: the entity records no signatures; present and empty: it records zero.
  std::optional<std::vector<types::PluginDetectSignature>> Detect;
  friend bool operator==(const PluginContractClaim&, const PluginContractClaim&) = default;
};

struct PluginCommandFlagMirror {
  std::string Name;
  std::string Shorthand;
  std::string Description;
  std::string Type;
  std::string Default;
  friend bool operator==(const PluginCommandFlagMirror&, const PluginCommandFlagMirror&) = default;
};

struct PluginCommandMirror {
  std::string Name;
  std::string Description;
  std::vector<PluginCommandFlagMirror> Flags;
  friend bool operator==(const PluginCommandMirror&, const PluginCommandMirror&) = default;
};

// The entity's spec.runtime limits; 0 leaves the host's default.
struct PluginRuntimeLimits {
  uint32_t MaxMemoryPages = 0;
  uint64_t TimeoutMs = 0;
  friend bool operator==(const PluginRuntimeLimits&, const PluginRuntimeLimits&) = default;
};

// A resolved module. Bytes is the caller's own copy; the three claims are filled by a lookup that
// resolves the plug-in through its entity, and absent otherwise.
struct ResolvedPlugin {
  vorlane::Bytes Bytes;
  pluginpath::Tier Tier;
  std::string URI;      // the reference that was resolved
  std::string Version;  // the recorded version, else empty
  std::optional<PluginContractClaim> Contract;
  std::optional<PluginRuntimeLimits> Limits;
  std::optional<std::vector<PluginCommandMirror>> Commands;
};

// Resolves a plug-in reference to its module.
using Lookup = std::function<Result<ResolvedPlugin>(std::string_view reference)>;

// Where a Plugin entity's module is looked for beside its document: Dir (empty when there is no
// such directory), Root (the directory reads of that module must stay inside) and the version the
// entity declares.
struct ColocatedDir {
  std::string Dir;
  std::string Root;
  std::string Version;
  // Whether the module file for reference is beside the entity, or the read of it would be
  // refused (so that the caller goes on to the read that reports the refusal).
  bool HoldsModule(std::string_view reference) const;
  friend bool operator==(const ColocatedDir&, const ColocatedDir&) = default;
};

}  // namespace vorlane::pluginpath
