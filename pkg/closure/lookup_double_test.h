#pragma once

// Tests only: the closure's own Lookup, driven by a table of answers per request text and
// logging every call in order, with the optional capabilities chosen per test.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pkg/closure/lookup.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/record/yaml.h"

namespace vorlane::closure::testing {

// One answer: a fault, not-found (with or without a pin error), or a resolution.
struct Answer {
  Resolution Res;
  Error Fault;
  static Answer Found(std::string version, std::string path = "tier-1-catalog") {
    Answer a;
    a.Res.ResolvedVersion = std::move(version);
    a.Res.Digest = "sha256:" + a.Res.ResolvedVersion;
    a.Res.ResolutionPath = std::move(path);
    return a;
  }
  static Answer Missing(Error pin = nullptr) {
    Answer a;
    a.Res.NotFound = true;
    a.Res.UnsatisfiedPin = std::move(pin);
    return a;
  }
  static Answer Faulty(Error fault) {
    Answer a;
    a.Fault = std::move(fault);
    return a;
  }
};

class TableLookup : public Lookup {
 public:
  // Request text → answer; a request the table lacks is found at version "1.0.0".
  std::map<std::string, Answer> Answers;
  // Every call in order: "aggregate <req>", "entity <req> <hint>", "library <axis> <req>",
  // "plugin <artifact> <version>", and the capabilities' own.
  std::vector<std::string> Calls;
  std::string Prefix;  // put before each logged call (the probing lookup logs "probe ")

  Result<Resolution> ResolveAggregate(const os::Context&, std::string_view reference) override {
    return answer(Sprintf("aggregate %s", reference), reference);
  }
  Result<Resolution> ResolveCatalogEntity(const os::Context&, std::string_view reference,
                                          std::string_view kindHint) override {
    return answer(Sprintf("entity %s %s", reference, kindHint), reference);
  }
  Result<LibraryResolution> ResolveLibrary(const os::Context&, const LibraryAxis& axis,
                                           std::string_view request) override {
    Result<Resolution> r = answer(Sprintf("library %s %s", axis.Axis, request), request);
    if (!r) return std::unexpected(r.error());
    LibraryResolution out;
    static_cast<Resolution&>(out) = *r;
    return out;
  }
  Result<Resolution> ResolvePlugin(const os::Context&, std::string_view artifact, std::string_view version) override {
    return answer(Sprintf("plugin %s %s", artifact, version), artifact);
  }

  Result<Resolution> answer(std::string call, std::string_view request) {
    Calls.push_back(Prefix + call);
    auto it = Answers.find(std::string(request));
    if (it == Answers.end()) return Answer::Found("1.0.0").Res;
    if (it->second.Fault) return std::unexpected(it->second.Fault);
    return it->second.Res;
  }
};

// The capabilities, each a mixin over the lookup it is mixed into.
template <class Self>
struct PinnedCap : PinnedSocketEntityResolver {
  Result<Resolution> ResolvePinnedSocketEntity(const os::Context&, std::string_view reference) override {
    return static_cast<Self*>(this)->answer(Sprintf("pinned %s", reference), reference);
  }
};

template <class Self>
struct SelectCap : InstanceVersionSelector {
  std::map<EntityKey, std::string> Selection;
  Error SelectFault;
  std::vector<std::string> SeenResolved;  // the URIs of the references handed over
  Result<std::map<EntityKey, std::string>> SelectInstanceVersions(const os::Context&, const types::Manifest&,
                                                                  const std::vector<InstanceReference>& instances,
                                                                  const std::vector<ResolvedRef>& resolved) override {
    static_cast<Self*>(this)->Calls.push_back(Sprintf("select %d instances", int(instances.size())));
    for (const ResolvedRef& r : resolved) SeenResolved.push_back(r.URI);
    if (SelectFault) return std::unexpected(SelectFault);
    return Selection;
  }
};

template <class Self>
struct PrefetchCap : RegistryPrefetcher {
  void PrefetchRegistryReads(const os::Context&, const std::function<void(Lookup&)>& probe) override {
    Self& self = *static_cast<Self*>(this);
    TableLookup probing;
    probing.Answers = self.Answers;
    probing.Prefix = "probe ";
    probe(probing);
    self.Calls.insert(self.Calls.end(), probing.Calls.begin(), probing.Calls.end());
  }
};

template <class Self>
struct RecipeCap : RecipeLoaderSource {
  std::shared_ptr<RecipeLoader> Loader;
  std::shared_ptr<RecipeLoader> ClosureRecipeLoader() override { return Loader; }
};

template <template <class> class... Caps>
struct LookupWith : TableLookup, Caps<LookupWith<Caps...>>... {};

// A document of testdata/, decoded.
template <class T>
T Fixture(const std::string& name) {
  auto text = os::ReadTextFile(VORLANE_SOURCE_DIR "/pkg/closure/testdata/" + name);
  T out{};
  if (!text) {
    ADD_FAILURE() << text.error().Text();
    return out;
  }
  if (Error err = record::UnmarshalYAML(*text, out)) ADD_FAILURE() << name << ": " << err.Text();
  return out;
}

}  // namespace vorlane::closure::testing
