#pragma once

// The library discovery of one axis, private to the package, generic over the body a consumer
// carries: a schema tree, or a template text with its reference. One scan records a body's
// library references into a walk state; one body function reads a resolved library's bodies.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pkg/closure/augment.h"
#include "pkg/closure/walkstate.h"
#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::closure {

template <class Body>
struct discoveryConsumer {
  consumerIdentity id;
  Body body;
};

template <class Body>
struct discoveryBodies {
  std::vector<Body> bodies;
  bool found = false;
};

template <class Body>
using discoveryScan = std::function<Error(walkState&, const discoveryConsumer<Body>&)>;
template <class Body>
using discoveryBodyFunc = std::function<Result<discoveryBodies<Body>>(const ResolvedLibrary&)>;
// Library reference (URI ":" version, or the URI) → the consumers made of that version's bodies.
template <class Body>
using examinedLibraries = std::map<std::string, std::vector<discoveryConsumer<Body>>>;

// The consumers of every library recounted from the versions the discovery finally chose: the
// list as it was before, the given consumers, then in waves the bodies of the final versions of
// the libraries they reach. Nothing is resolved again.
template <class Body>
Error settleLibraryConsumers(Closure& c, const std::vector<ResolvedLibrary>& before,
                             const std::vector<discoveryConsumer<Body>>& consumers,
                             const examinedLibraries<Body>& examined, const LibraryAxis& axis,
                             const discoveryScan<Body>& scan) {
  std::map<std::string, ResolvedLibrary> final;
  for (const ResolvedLibrary& lib : axis.Libraries(c)) final[lib.URI] = lib;
  walkState state;
  state.seedLibs(before, axis);
  for (const discoveryConsumer<Body>& dc : consumers) {
    if (Error err = scan(state, dc)) return err;
  }
  std::map<std::string, pendingLibrary>& pending = state.libs[std::string(axis.Axis)];
  std::set<std::string> visited;
  for (;;) {
    std::vector<std::string> wave;  // ascending: the map's order
    for (const auto& [name, lib] : pending) {
      if (!visited.contains(name)) wave.push_back(name);
    }
    if (wave.empty()) break;
    for (const std::string& name : wave) {
      visited.insert(name);
      auto f = final.find(name);
      if (f == final.end()) continue;
      auto ex = examined.find(f->second.Reference());
      if (ex == examined.end()) continue;
      for (const discoveryConsumer<Body>& dc : ex->second) {
        if (Error err = scan(state, dc)) return err;
      }
    }
  }
  for (auto& [name, lib] : pending) {
    auto f = final.find(name);
    if (f == final.end()) continue;
    LibraryResolution r;
    r.ResolvedVersion = f->second.ResolvedVersion;
    r.Digest = f->second.Digest;
    r.ManifestDigest = f->second.ManifestDigest;
    r.ResolutionPath = f->second.ResolutionPath;
    lib.resolution = std::move(r);
  }
  axis.SetLibraries(c, state.materialiseLibs(axis));
  canonicaliseClosure(c);
  return nullptr;
}

// Ends through the examined map on any graph: a pass reads only versions not read before, and a
// pass that reads none leaves the frontier empty.
template <class Body>
Error discoverLibraries(const os::Context& ctx, Closure& c, Lookup& lookup,
                        const std::vector<discoveryConsumer<Body>>& consumers, const LibraryAxis& axis,
                        const discoveryScan<Body>& scan, const discoveryBodyFunc<Body>& bodyOf) {
  const std::vector<ResolvedLibrary> before = axis.Libraries(c);
  std::vector<discoveryConsumer<Body>> frontier = consumers;
  examinedLibraries<Body> examined;
  while (!frontier.empty()) {
    if (Error err = ctx.Err()) return err;
    walkState state;
    state.seedLibs(axis.Libraries(c), axis);
    for (const discoveryConsumer<Body>& dc : frontier) {
      if (Error err = scan(state, dc)) return err;
    }
    if (Error err = state.resolveLibraries(ctx, lookup, axis)) return err;
    axis.SetLibraries(c, state.materialiseLibs(axis));
    canonicaliseClosure(c);
    frontier.clear();
    for (const ResolvedLibrary& lib : axis.Libraries(c)) {
      std::string key = lib.Reference();
      if (examined.contains(key)) continue;
      Result<discoveryBodies<Body>> read = bodyOf(lib);
      if (!read) return read.error();
      std::vector<discoveryConsumer<Body>>& made = examined[std::move(key)];
      if (read->found) {
        for (Body& body : read->bodies) made.push_back({{std::string(axis.Kind), lib.URI}, std::move(body)});
      }
      frontier.insert(frontier.end(), made.begin(), made.end());
    }
  }
  if (examined.empty()) return nullptr;
  return settleLibraryConsumers(c, before, consumers, examined, axis, scan);
}

}  // namespace vorlane::closure
