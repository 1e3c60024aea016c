// The extends-base descent: the bases components and features name in spec.extends join the
// closure, level by level, up to the bound on extends chains.

#include <algorithm>

#include "pkg/closure/augment.h"
#include "pkg/closure/merge.h"
#include "pkg/closure/walkstate.h"
#include "platform/base/fmt.h"

namespace vorlane::closure {

namespace {

struct extendsBase {
  std::string base;
  std::string site;
  std::string kind;
};

// The kind, "(", the name with ":" and the version when there is one, then ").spec.extends".
std::string extendsSite(std::string_view kind, const std::string& name, const std::string& version) {
  return version.empty() ? Sprintf("%s(%s).spec.extends", kind, name)
                         : Sprintf("%s(%s:%s).spec.extends", kind, name, version);
}

extendsBase extendsBaseOf(const os::Context& ctx, ExtendsSource& source, const ResolvedRef& member) {
  if (member.ReadableAs("component")) {
    if (std::shared_ptr<const types::Component> c = source.ClosureComponent(ctx, member)) {
      return {c->Spec.Extends, extendsSite("component", c->Metadata.Name, c->Metadata.Version), "component"};
    }
  }
  if (member.ReadableAs("feature")) {
    if (std::shared_ptr<const types::Feature> f = source.ClosureFeature(ctx, member)) {
      return {f->Spec.Extends, extendsSite("feature", f->Metadata.Name, f->Metadata.Version), "feature"};
    }
  }
  return {};
}

}  // namespace

Error DescendExtendsBases(const os::Context& ctx, Closure* c, ExtendsSource* source, Lookup& lookup) {
  if (c == nullptr || source == nullptr) return nullptr;
  entityIndex index = indexEntities(c->Entities);
  std::set<EntityKey> visited;
  std::vector<ResolvedRef> frontier = c->Entities;
  const int bound = source->ExtendsChainBound();
  for (int level = 1; !frontier.empty() && level < bound; ++level) {
    if (Error err = ctx.Err()) return err;
    std::stable_sort(frontier.begin(), frontier.end(),
                     [](const ResolvedRef& a, const ResolvedRef& b) { return a.Key().Less(b.Key()); });
    walkState named;
    for (const ResolvedRef& member : frontier) {
      if (!visited.insert(member.Key()).second) continue;
      extendsBase b = extendsBaseOf(ctx, *source, member);
      if (!b.base.empty()) named.addEntityKind(b.base, b.site, b.kind);
    }
    frontier.clear();
    for (const auto& [key, ref] : named.entities) {  // in key order
      std::vector<std::string> sites(ref.referencedFrom.begin(), ref.referencedFrom.end());
      if (index.contains(key)) {
        mergeEntity(*c, index, key.URI, "", "", "", "", sites, ref.kindHint);
        continue;
      }
      Result<Resolution> r = ref.resolve(ctx, lookup, key.URI);
      if (!r) return r.error();
      if (r->NotFound) continue;
      ResolvedRef base{key.URI, r->ResolvedVersion, r->Digest, r->ManifestDigest, r->ResolutionPath, sites,
                       ref.kindHint};
      frontier.push_back(base);
      mergeEntity(*c, index, base.URI, base.ResolvedVersion, base.Digest, base.ManifestDigest, base.ResolutionPath,
                  base.ReferencedFrom, base.KindHint);
    }
  }
  canonicaliseClosure(*c);
  return nullptr;
}

}  // namespace vorlane::closure
