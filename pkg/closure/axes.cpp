// The library axes' reference grammar and the enumeration of the closure's verifiable members.

#include "pkg/closure/closure.h"
#include "pkg/closure/conditions.h"
#include "pkg/types/conditions.h"
#include "pkg/types/reference.h"
#include "platform/base/fmt.h"

namespace vorlane::closure {

bool LibraryAxis::IsRef(std::string_view text) const { return types::IdentityRefParts(text, FragmentPrefix).Ok; }

Result<LibraryAxis::RefParts> LibraryAxis::ParseRef(std::string_view text) const {
  if (!IsRef(text)) return std::unexpected(Errorf("%w: %q", Error(ErrInvalidLibraryRef()), text));
  if (types::IdentityRefCarriesWhitespace(text)) {
    return std::unexpected(Errorf("%w: %q", types::ErrLibraryReferenceWhitespace(), text));
  }
  const size_t hash = text.find('#');
  std::string_view before = text.substr(0, hash);
  RefParts out;
  out.Fragment = std::string(text.substr(hash + 1));
  const size_t colon = before.find(':');
  out.Identity = std::string(before.substr(0, colon));
  if (colon != std::string_view::npos) out.Version = std::string(before.substr(colon + 1));
  if (out.Identity.empty()) return std::unexpected(Errorf("%w: %q", Error(ErrInvalidLibraryRef()), text));
  if (out.Identity.find('@') != std::string::npos) {
    std::string suggested(text);
    suggested[suggested.find('@')] = ':';
    return std::unexpected(
        Errorf("%w: version separator is ':', not '@' — use %q", Error(ErrInvalidLibraryRef()), suggested));
  }
  return out;
}

namespace {

std::vector<VerifiableRef> refsOf(const std::vector<ResolvedRef>& members) {
  std::vector<VerifiableRef> out;
  out.reserve(members.size());
  for (const ResolvedRef& m : members) {
    out.push_back({m.URI, m.ResolvedVersion, m.Digest, m.ManifestDigest, m.ResolutionPath, m.KindHint});
  }
  return out;
}

std::vector<VerifiableRef> libraryRefsOf(const std::vector<ResolvedLibrary>& libraries) {
  std::vector<VerifiableRef> out;
  out.reserve(libraries.size());
  for (const ResolvedLibrary& l : libraries) {
    out.push_back({l.URI, l.ResolvedVersion, l.Digest, l.ManifestDigest, l.ResolutionPath, ""});
  }
  return out;
}

}  // namespace

std::vector<VerifiableAxis> VerifiableAxes(const Closure& c) {
  std::vector<VerifiableAxis> out;
  out.push_back({"Entities", "", refsOf(c.Entities)});
  for (const LibraryAxis& axis : kLibraryAxes) {
    out.push_back({std::string(axis.Axis), std::string(axis.Kind), libraryRefsOf(axis.Libraries(c))});
  }
  out.push_back({"Plugins", "", refsOf(c.Plugins)});
  return out;
}

const std::array<std::pair<std::string_view, std::string_view>, 5> kAxesWithoutVerifiableRefs = {{
    {"SourceArtifacts",
     "a source artifact is a chart, module or fragment fetched from its own upstream, never an artifact this system "
     "publishes; nothing signs one or attaches a withdrawal marker to one, and its pin has no slot for either; its "
     "integrity rests on the content digest, which the cached read recomputes and compares on every build"},
    {"ReleaseDocuments",
     "the Release a resolution was asked for, or one it extends, read as a file beside it, never published or "
     "fetched from a registry; nothing signs it or marks it withdrawn and the record has no slot for either; its "
     "integrity rests on the content digest that each load takes from the bytes it read, which the drift "
     "comparison checks whenever an earlier lockfile is held to the Release as it now stands"},
    {"Instances",
     "an instance is a place in the Release's composition that names a type, not an artifact; the reference it "
     "names is an entity member, which the enumeration covers; the instance itself is never published, fetched or "
     "written to a lockfile"},
    {"modules",
     "the walk's record of the modules the Aggregate includes, by their inclusion names and the references naming "
     "them; each reference is an entity member; the record is read only by the sub-aggregate descent and never "
     "written to a lockfile"},
    {"manifest",
     "the Manifest the walk was handed, which maps the instances; the Release's own Manifest is an entity member; "
     "the walk keeps the document only for the sub-aggregate descent to settle a module's instance versions "
     "through, and never writes it to a lockfile"},
}};

}  // namespace vorlane::closure
