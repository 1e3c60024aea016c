// Library references: reading them out of a schema ($ref) or a template value ($import:),
// recording each as a use of one library on one axis, holding what a closure already has, and
// making the closure's library records.

#include "pkg/closure/walkstate.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/yaml/node.h"

namespace vorlane::closure {

namespace {

constexpr std::string_view kImportPrefix = "$import:";

}  // namespace

Error walkState::walkSchemaRefsInto(const yaml::Node& schema, std::string_view consumerKind,
                                    std::string_view consumerURI) {
  // An explicit stack in document order, so that a deep document cannot exhaust the call stack.
  struct frame {
    const yaml::Node* node;
    size_t next;
  };
  std::vector<frame> stack{{&schema, 0}};
  while (!stack.empty()) {
    frame& f = stack.back();
    const yaml::Node& n = *f.node;
    if (n.kind == yaml::Kind::kDocument || n.kind == yaml::Kind::kSequence) {
      if (f.next >= n.content.size()) {
        stack.pop_back();
        continue;
      }
      const yaml::Node* child = n.content[f.next++].get();
      if (child != nullptr) stack.push_back({child, 0});
      continue;
    }
    if (n.kind != yaml::Kind::kMapping) {  // scalars and aliases add nothing; an alias is not followed
      stack.pop_back();
      continue;
    }
    if (f.next + 1 >= n.content.size()) {  // a trailing key without a value is ignored
      stack.pop_back();
      continue;
    }
    const yaml::Node* key = n.content[f.next].get();
    const yaml::Node* value = n.content[f.next + 1].get();
    f.next += 2;
    if (value == nullptr) continue;
    if (key != nullptr && key->kind == yaml::Kind::kScalar && key->value == "$ref" &&
        value->kind == yaml::Kind::kScalar) {
      if (LibraryAxisNamed("SchemaLibraries").IsRef(value->value)) {
        if (Error err = recordSchemaRef(value->value, consumerKind, consumerURI)) return err;
      }
      continue;
    }
    stack.push_back({value, 0});
  }
  return nullptr;
}

Error walkState::recordSchemaRef(std::string_view reference, std::string_view consumerKind,
                                 std::string_view consumerURI) {
  const LibraryAxis& axis = LibraryAxisNamed("SchemaLibraries");
  Result<LibraryAxis::RefParts> parts = axis.ParseRef(reference);
  if (!parts) return parts.error();
  addLibrary(parts->Identity, parts->Version, consumerKind, consumerURI, axis,
             parts->Fragment.empty() ? "" : "#" + parts->Fragment);
  return nullptr;
}

Error walkState::walkImportInto(std::string_view value, std::string_view consumerKind, std::string_view consumerURI,
                                const LibraryAxis& axis) {
  std::string_view text = strings::TrimSpace(value);
  if (!strings::HasPrefix(text, kImportPrefix)) return nullptr;
  std::string_view rest = text.substr(kImportPrefix.size());
  rest = rest.substr(0, rest.find('\n'));
  return walkImportRef(strings::TrimSpace(rest), consumerKind, consumerURI, axis);
}

Error walkState::walkImportRef(std::string_view reference, std::string_view consumerKind,
                               std::string_view consumerURI, const LibraryAxis& axis) {
  if (reference.empty() || !axis.IsRef(reference)) return nullptr;
  Result<LibraryAxis::RefParts> parts = axis.ParseRef(reference);
  if (!parts) return parts.error();
  addLibrary(parts->Identity, parts->Version, consumerKind, consumerURI, axis, "#" + parts->Fragment);
  return nullptr;
}

void walkState::addLibrary(std::string_view name, std::string_view version, std::string_view consumerKind,
                           std::string_view consumerURI, const LibraryAxis& axis, std::string_view fragment) {
  pendingLibrary& lib = libs[std::string(axis.Axis)][std::string(name)];
  consumerIdentity consumer{std::string(consumerKind), std::string(consumerURI)};
  if (!version.empty()) {
    lib.versionByConsumer[consumer] = std::string(version);
  } else {
    lib.versionByConsumer.try_emplace(consumer);
  }
  std::set<std::string>& fragments = lib.fragmentsByCons[consumer];
  if (!fragment.empty()) fragments.insert(std::string(fragment));
}

void walkState::seedLibs(const std::vector<ResolvedLibrary>& held, const LibraryAxis& axis) {
  std::map<std::string, pendingLibrary>& axisLibs = libs[std::string(axis.Axis)];
  for (const ResolvedLibrary& r : held) {
    pendingLibrary lib;
    for (const LibraryConsumer& c : r.Consumers) {
      consumerIdentity consumer{"", c.ConsumerURI};
      lib.versionByConsumer[consumer] = r.ResolvedVersion;
      lib.fragmentsByCons[consumer].insert(c.Fragments.begin(), c.Fragments.end());
    }
    if (!r.ResolvedVersion.empty() || !r.Digest.empty()) {
      LibraryResolution held;
      held.ResolvedVersion = r.ResolvedVersion;
      held.Digest = r.Digest;
      held.ManifestDigest = r.ManifestDigest;
      held.ResolutionPath = r.ResolutionPath;
      lib.resolution = std::move(held);
    }
    axisLibs[r.URI] = std::move(lib);
  }
}

ResolvedLibrary pendingLibrary::toResolvedLibrary(std::string_view name) const {
  ResolvedLibrary out;
  out.URI = std::string(name);
  if (resolution) {
    out.ResolvedVersion = resolution->ResolvedVersion;
    out.Digest = resolution->Digest;
    out.ManifestDigest = resolution->ManifestDigest;
    out.ResolutionPath = resolution->ResolutionPath;
  }
  // Consumers of one URI under several kinds become one, their fragments united.
  std::map<std::string, std::set<std::string>> byURI;
  for (const auto& [consumer, version] : versionByConsumer) byURI[consumer.URI];
  for (const auto& [consumer, fragments] : fragmentsByCons) byURI[consumer.URI].insert(fragments.begin(), fragments.end());
  for (auto& [uri, fragments] : byURI) {
    out.Consumers.push_back({uri, std::vector<std::string>(fragments.begin(), fragments.end())});
  }
  return out;
}

std::vector<ResolvedLibrary> walkState::materialiseLibs(const LibraryAxis& axis) const {
  std::vector<ResolvedLibrary> out;
  auto it = libs.find(std::string(axis.Axis));
  if (it == libs.end()) return out;
  for (const auto& [name, lib] : it->second) out.push_back(lib.toResolvedLibrary(name));
  return out;
}

namespace {

template <class F>
Error walkLibraryUses(Closure& c, const LibraryAxis& axis, F&& read) {
  walkState state;
  state.seedLibs(axis.Libraries(c), axis);
  if (Error err = read(state)) return err;
  axis.SetLibraries(c, state.materialiseLibs(axis));
  canonicaliseClosure(c);
  return nullptr;
}

}  // namespace

Error Closure::WalkSchemaRefs(const yaml::Node& schema, std::string_view consumerURI) {
  return walkLibraryUses(*this, LibraryAxisNamed("SchemaLibraries"), [&](walkState& s) {
    return s.walkSchemaRefsInto(schema, "", consumerURI);
  });
}

Error Closure::WalkMappingImport(std::string_view value, std::string_view consumerURI) {
  const LibraryAxis& axis = LibraryAxisNamed("MappingLibraries");
  return walkLibraryUses(*this, axis, [&](walkState& s) { return s.walkImportInto(value, "", consumerURI, axis); });
}

}  // namespace vorlane::closure
