// Resolution: every recorded reference to one version through the closure lookup, recipes and
// feature recipes first, then the instance versions the Manifest settles, then the rest with
// those versions. Each failure names the reference and the first places it was met.

#include "pkg/closure/compute.h"
#include "pkg/closure/conditions.h"
#include "pkg/closure/walkstate.h"
#include "pkg/types/reference.h"
#include "platform/base/fmt.h"

namespace vorlane::closure {

namespace {

bool isRecipeKind(std::string_view kind) { return kind == "recipe" || kind == "feature_recipe"; }
bool isInstanceKind(std::string_view kind) { return kind == "component" || kind == "feature"; }

}  // namespace

Result<Resolution> ResolvePinnedSocketEntity(const os::Context& ctx, Lookup& lookup, std::string_view reference) {
  if (auto* pinned = dynamic_cast<PinnedSocketEntityResolver*>(&lookup)) {
    return pinned->ResolvePinnedSocketEntity(ctx, reference);
  }
  return lookup.ResolveCatalogEntity(ctx, reference, "plugin");
}

Result<std::shared_ptr<RecipeLoader>> RequireRecipeLoader(Lookup& lookup) {
  if (auto* source = dynamic_cast<RecipeLoaderSource*>(&lookup)) {
    if (std::shared_ptr<RecipeLoader> loader = source->ClosureRecipeLoader()) return loader;
  }
  return std::unexpected(Error(ErrCatalogCannotLoadRecipeBodies()));
}

Result<Resolution> pendingRef::resolve(const os::Context& ctx, Lookup& lookup, std::string_view request) const {
  Result<Resolution> r = kindHint == "aggregate" ? lookup.ResolveAggregate(ctx, request)
                         : pinnedSocket          ? ResolvePinnedSocketEntity(ctx, lookup, request)
                                                 : lookup.ResolveCatalogEntity(ctx, request, kindHint);
  if (!r) {
    return std::unexpected(Error::Make<UnresolvedEntityError>(std::string(request), kindHint,
                                                              Errorf("resolve entity %q: %w", request, r.error())));
  }
  return r;
}

std::string referencedFromPreview(const std::set<std::string>& sites) {
  return ReferencedFromPreview(std::vector<std::string>(sites.begin(), sites.end()));
}

Error entityNotFound(std::string_view request, std::string_view preview, const Error& pinError) {
  types::VersionPin pin = types::ParseVersionPin(request);
  if (pin.Err) return pin.Err->At("referenced from " + std::string(preview)).AsError();
  const Error cause = pinError ? pinError : Error(ErrUnresolvableURI());
  return Errorf("%w: entity %q (referenced from %s)", cause, request, preview);
}

std::vector<EntityKey> walkState::sortedEntityKeys() const {
  std::vector<EntityKey> out;
  out.reserve(entities.size());
  for (const auto& [key, ref] : entities) out.push_back(key);
  return out;
}

std::vector<ResolvedRef> walkState::resolvedRefs() const {
  std::vector<ResolvedRef> out;
  for (const auto& [key, ref] : entities) {
    if (!ref.resolution) continue;
    const Resolution& r = *ref.resolution;
    out.push_back({key.URI, r.ResolvedVersion, r.Digest, r.ManifestDigest, r.ResolutionPath,
                   std::vector<std::string>(ref.referencedFrom.begin(), ref.referencedFrom.end()), ref.kindHint});
  }
  return out;
}

Result<std::map<EntityKey, std::string>> walkState::selectInstanceVersions(
    const os::Context& ctx, Lookup& lookup, const types::Manifest* m, const std::vector<InstanceReference>& found,
    const std::vector<ResolvedRef>& resolved) const {
  auto* selector = dynamic_cast<InstanceVersionSelector*>(&lookup);
  if (selector == nullptr || m == nullptr || found.empty()) return std::map<EntityKey, std::string>{};
  return selector->SelectInstanceVersions(ctx, *m, found, resolved);
}

Error walkState::resolveKeys(const os::Context& ctx, Lookup& lookup, const std::vector<EntityKey>& keys,
                             const std::map<EntityKey, std::string>* selection) {
  if (keys.empty()) return nullptr;
  auto requestOf = [selection](const EntityKey& key) -> const std::string& {
    if (selection != nullptr) {
      if (auto it = selection->find(key); it != selection->end()) return it->second;
    }
    return key.URI;
  };
  if (auto* prefetcher = dynamic_cast<RegistryPrefetcher*>(&lookup)) {
    // The dry run: the probing lookup records the registry reads; the outcomes are not kept.
    prefetcher->PrefetchRegistryReads(ctx, [&](Lookup& probe) {
      for (const EntityKey& key : keys) {
        if (auto it = entities.find(key); it != entities.end()) (void)it->second.resolve(ctx, probe, requestOf(key));
      }
    });
  }
  for (const EntityKey& key : keys) {
    auto it = entities.find(key);
    if (it == entities.end()) continue;
    pendingRef& ref = it->second;
    const std::string& request = requestOf(key);
    Result<Resolution> r = ref.resolve(ctx, lookup, request);
    if (!r) return r.error();
    if (r->NotFound) {
      return Error::Make<UnresolvedEntityError>(
          key.URI, ref.kindHint, entityNotFound(request, referencedFromPreview(ref.referencedFrom), r->UnsatisfiedPin));
    }
    ref.resolution = std::move(*r);
  }
  return nullptr;
}

Error walkState::resolveEntities(const os::Context& ctx, Lookup& lookup) {
  std::vector<EntityKey> recipes;
  std::vector<EntityKey> rest;
  for (EntityKey& key : sortedEntityKeys()) (isRecipeKind(key.Kind) ? recipes : rest).push_back(std::move(key));
  if (Error err = resolveKeys(ctx, lookup, recipes, nullptr)) return err;
  Result<std::map<EntityKey, std::string>> selected =
      selectInstanceVersions(ctx, lookup, manifest.get(), instances, resolvedRefs());
  if (!selected) return selected.error();
  return resolveKeys(ctx, lookup, rest, &*selected);
}

Result<std::vector<EntityKey>> walkState::resolveAllButInstanceTypes(const os::Context& ctx, Lookup& lookup) {
  std::vector<EntityKey> recipes;
  std::vector<EntityKey> held;
  std::vector<EntityKey> rest;
  for (EntityKey& key : sortedEntityKeys()) {
    std::vector<EntityKey>& group = isRecipeKind(key.Kind) ? recipes : isInstanceKind(key.Kind) ? held : rest;
    group.push_back(std::move(key));
  }
  if (Error err = resolveKeys(ctx, lookup, recipes, nullptr)) return std::unexpected(err);
  if (Error err = resolveKeys(ctx, lookup, rest, nullptr)) return std::unexpected(err);
  return held;
}

Error walkState::resolveAll(const os::Context& ctx, Lookup& lookup) {
  if (Error err = resolveEntities(ctx, lookup)) return err;
  for (const LibraryAxis& axis : kLibraryAxes) {
    if (Error err = resolveLibraries(ctx, lookup, axis)) return err;
  }
  return nullptr;
}

}  // namespace vorlane::closure
