#pragma once

// The three forms a plug-in is named in (a plug-in-type-scoped Plugin entity URI, a filesystem
// path, an artifact reference), the refusal of a form a surface does not take, the refusal when no
// Plugin entity answers a reference, the lookup that resolves a reference through its entity, and
// the file name of a module kept beside its Plugin entity. Nothing here reads files or keeps state.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/namesegment/namesegment.h"
#include "pkg/pluginpath/pluginpath.h"
#include "platform/base/error.h"

namespace vorlane::pluginpath {

enum class ReferenceClass { kEntityURI, kFilesystemPath, kArtifactReference };

// What a plug-in surface accepts: the zero value only scoped Plugin entity URIs (the compile
// pipeline's sockets), kAnyForm every form (the command line, the publishing lint).
enum class SurfacePolicy : int { kEntityOnly = 0, kAnyForm = 1 };

ReferenceClass ClassifyReference(std::string_view reference);

// Nothing, or the E0145 refusal of a path or artifact reference under the entity-only policy.
Error AcceptReferenceForm(std::string_view reference, SurfacePolicy policy);

// The error for a reference no catalog entity answered: the form refusal, else entityNotFound's.
Error UnresolvedEntity(std::string_view reference, SurfacePolicy policy);

// The E0145 refusal for a reference naming no known Plugin entity; under the entity-only policy a
// malformed version pin gives the version-pin error itself.
Error entityNotFound(std::string_view reference, SurfacePolicy policy);

// An entity-form reference whose pin parses and whose base is "<pluginType>/<name>".
bool scopedEntityURI(std::string_view reference);

// What a caller's view of the catalog answers for a reference: the entity's own scoped URI and
// the claims that travel with its module.
struct PluginEntityAnswer {
  std::string URI;  // metadata.pluginType "/" metadata.name
  std::optional<PluginContractClaim> Contract;
  std::optional<std::vector<PluginCommandMirror>> Commands;
  std::optional<PluginRuntimeLimits> Limits;  // absent when the entity declares no runtime
};
// Nothing when no Plugin entity answers the reference.
using EntityFunction = std::function<std::optional<PluginEntityAnswer>(std::string_view reference)>;

// A lookup that refuses the forms the policy does not take, finds the Plugin entity, resolves the
// module under the entity's own scoped URI (not the reference as written) and attaches the
// entity's claims.
Lookup EntityLookup(SurfacePolicy policy, EntityFunction entity, Lookup resolve);

// The module file name beside a Plugin entity ("parser--yaml.wasm" for parser/yaml) and the name
// parts it encodes (the base split at "/", then the version when the reference carries one).
std::string pluginLeaf(std::string_view reference);
std::vector<std::string> pluginLeafParts(std::string_view reference);

// The module name encoding built at start-up: opener "-", alphabet a-z and 0-9.
const namesegment::Encoding& moduleNameEncoding();

}  // namespace vorlane::pluginpath
