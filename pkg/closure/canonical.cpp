// The closure record made from a walk, and the one canonical order of every list in it, which
// does not depend on the order in which the lists were built.

#include <algorithm>

#include "pkg/closure/walkstate.h"

namespace vorlane::closure {

Closure walkState::materialise() const {
  Closure c;
  for (const auto& [key, ref] : entities) {
    if (!ref.resolution) continue;
    const Resolution& r = *ref.resolution;
    c.Entities.push_back({key.URI, r.ResolvedVersion, r.Digest, r.ManifestDigest, r.ResolutionPath,
                          std::vector<std::string>(ref.referencedFrom.begin(), ref.referencedFrom.end()),
                          ref.kindHint});
  }
  for (const LibraryAxis& axis : kLibraryAxes) axis.SetLibraries(c, materialiseLibs(axis));
  c.Instances = instances;
  closurePrivate::modules(c) = modules;
  closurePrivate::manifest(c) = manifest;
  return c;
}

void sortLibrary(ResolvedLibrary& library) {
  std::sort(library.Consumers.begin(), library.Consumers.end(),
            [](const LibraryConsumer& a, const LibraryConsumer& b) { return a.ConsumerURI < b.ConsumerURI; });
  for (LibraryConsumer& consumer : library.Consumers) std::sort(consumer.Fragments.begin(), consumer.Fragments.end());
}

void canonicaliseClosure(Closure& c) {
  // By entity key: the URI, then the derived kind, so a hint that names no entity kind sorts as
  // the empty kind. The hint itself only breaks ties between members a merge did not fold.
  std::sort(c.Entities.begin(), c.Entities.end(), [](const ResolvedRef& a, const ResolvedRef& b) {
    const EntityKey ka = a.Key();
    const EntityKey kb = b.Key();
    if (ka.Less(kb)) return true;
    if (kb.Less(ka)) return false;
    return a.KindHint < b.KindHint;
  });
  std::sort(c.Plugins.begin(), c.Plugins.end(),
            [](const ResolvedRef& a, const ResolvedRef& b) { return a.URI < b.URI; });
  for (const LibraryAxis& axis : kLibraryAxes) {
    std::vector<ResolvedLibrary>& libraries = c.*axis.List;
    std::sort(libraries.begin(), libraries.end(),
              [](const ResolvedLibrary& a, const ResolvedLibrary& b) { return a.URI < b.URI; });
    for (ResolvedLibrary& library : libraries) sortLibrary(library);
  }
  for (ResolvedRef& e : c.Entities) std::sort(e.ReferencedFrom.begin(), e.ReferencedFrom.end());
  for (ResolvedRef& p : c.Plugins) std::sort(p.ReferencedFrom.begin(), p.ReferencedFrom.end());
}

}  // namespace vorlane::closure
