#include "pkg/pluginpath/forms.h"

#include "pkg/types/reference.h"
#include "platform/base/fmt.h"

namespace vorlane::pluginpath {

namespace {

constexpr std::string_view kScopedFormHint =
    "a pipeline plugin must be a plugin-type-scoped Plugin entity URI (`<pluginType>/<name>`, optionally "
    "versioned, as in `parser/yaml` or `parser/yaml:1.0.0`)";

bool hasPathPrefix(std::string_view r) { return r.starts_with("./") || r.starts_with("../") || r.starts_with("/"); }

}  // namespace

ReferenceClass ClassifyReference(std::string_view r) {
  if (hasPathPrefix(r)) return ReferenceClass::kFilesystemPath;
  if ((r.size() >= 6 && r.starts_with("oci://")) || r.find("@sha256:") != std::string_view::npos ||
      (r.size() >= 5 && r.ends_with(".wasm"))) {
    return ReferenceClass::kArtifactReference;
  }
  return ReferenceClass::kEntityURI;
}

Error AcceptReferenceForm(std::string_view reference, SurfacePolicy policy) {
  if (policy == SurfacePolicy::kAnyForm) return Error();
  switch (ClassifyReference(reference)) {
    case ReferenceClass::kFilesystemPath:
      return Errorf("%w: %q is a filesystem path, but %s", Error(ErrPluginEntityNotFound()), reference, kScopedFormHint);
    case ReferenceClass::kArtifactReference:
      return Errorf(
          "%w: %q is an artifact reference (an `oci://` scheme, a bare `.wasm`, or an `@sha256:` digest), but %s",
          Error(ErrPluginEntityNotFound()), reference, kScopedFormHint);
    case ReferenceClass::kEntityURI: break;
  }
  return Error();
}

bool scopedEntityURI(std::string_view reference) {
  if (ClassifyReference(reference) != ReferenceClass::kEntityURI) return false;
  if (types::ParseVersionPin(reference).Err) return false;
  const std::string base = types::SplitVersionedURI(reference).Before;
  const size_t slash = base.find('/');
  return slash != std::string::npos && slash > 0 && slash + 1 < base.size() &&
         base.find('/', slash + 1) == std::string::npos;
}

Error entityNotFound(std::string_view reference, SurfacePolicy policy) {
  if (policy == SurfacePolicy::kEntityOnly) {
    types::VersionPin pin = types::ParseVersionPin(reference);
    if (pin.Err) return pin.Err->AsError();
  }
  if (scopedEntityURI(reference)) {
    return Errorf(
        "%w: %q is a Plugin entity URI, but no catalog directory holds the entity it names, the binary does not carry "
        "it, and no pull has fetched it into the content cache; place the Plugin entity in a catalog directory, or "
        "publish it to a registry and run `vorlane pull`",
        Error(ErrPluginEntityNotFound()), reference);
  }
  return Errorf(
      "%w: %q must be a plugin-type-scoped Plugin entity URI (`<pluginType>/<name>`, optionally versioned, as in "
      "`parser/yaml` or `parser/yaml:1.0.0`); a bare `.wasm` reference or an artifact reference names no Plugin entity",
      Error(ErrPluginEntityNotFound()), reference);
}

Error UnresolvedEntity(std::string_view reference, SurfacePolicy policy) {
  if (Error refused = AcceptReferenceForm(reference, policy)) return refused;
  return entityNotFound(reference, policy);
}

Lookup EntityLookup(SurfacePolicy policy, EntityFunction entity, Lookup resolve) {
  return [policy, entity = std::move(entity), resolve = std::move(resolve)](
             std::string_view reference) -> Result<ResolvedPlugin> {
    if (Error refused = AcceptReferenceForm(reference, policy)) return std::unexpected(refused);
    std::optional<PluginEntityAnswer> found = entity ? entity(reference) : std::nullopt;
    if (!found) return std::unexpected(entityNotFound(reference, policy));
    if (!resolve) return std::unexpected(Errorf("resolve plugin %q: no module resolver", found->URI));
    Result<ResolvedPlugin> resolved = resolve(found->URI);
    if (!resolved) return std::unexpected(resolved.error());
    resolved->Contract = std::move(found->Contract);
    resolved->Limits = found->Limits;
    resolved->Commands = std::move(found->Commands);
    return resolved;
  };
}

std::vector<std::string> pluginLeafParts(std::string_view reference) {
  std::string_view rest = reference;
  if (rest.size() >= 6 && rest.starts_with("oci://")) rest.remove_prefix(6);
  if (rest.size() >= 5 && rest.ends_with(".wasm")) rest.remove_suffix(5);
  std::string_view base = rest;
  std::optional<std::string_view> version;
  if (size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    base = rest.substr(0, colon);
    version = rest.substr(colon + 1);
  }
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t slash = base.find('/', start);
    parts.emplace_back(base.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (version) parts.emplace_back(*version);
  return parts;
}

std::string pluginLeaf(std::string_view reference) {
  return moduleNameEncoding().Name(pluginLeafParts(reference)) + ".wasm";
}

}  // namespace vorlane::pluginpath
