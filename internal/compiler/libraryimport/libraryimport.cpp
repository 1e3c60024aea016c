#include "internal/compiler/libraryimport/libraryimport.h"

#include "pkg/errors/slot.h"
#include "pkg/refcycle/refcycle.h"
#include "pkg/types/reference.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::compiler::libraryimport {

namespace {

constinit errors::Slot kMappingImportShape("libraryimport", "mapping-import-shape");
constinit errors::Slot kMappingLibraryNotFound("libraryimport", "mapping-library-not-found");
constinit errors::Slot kMappingEntryNotFound("libraryimport", "mapping-entry-not-found");
constinit errors::Slot kArtifactImportShape("libraryimport", "artifact-import-shape");
constinit errors::Slot kArtifactLibraryNotFound("libraryimport", "artifact-library-not-found");
constinit errors::Slot kArtifactLibraryEntryNotFound("libraryimport", "artifact-library-entry-not-found");
constinit errors::Slot kHostInLibraryImport("libraryimport", "host-in-library-import");

constexpr std::string_view kImportPrefix = "$import:";

// What a lookup has in common, whatever the library kind.
struct parsedRef {
  std::string library;
  std::string entry;
  bool parsed = false;
  bool atSeparator = false;
};

parsedRef parse(std::string_view ref, std::string_view kindPath) {
  SplitResult s = SplitRef(ref, kindPath);
  if (!s.Ok) return {};
  return {s.Library, s.Entry, true, s.Library.find('@') != std::string::npos};
}

// The shape refusal of a reference that did not parse, or that wrote "@" for its version.
Error shapeRefusal(std::string_view ref, const parsedRef& p, const Error& shape) {
  if (!p.parsed) {
    if (strings::HasPrefix(ref, "oci://")) return Errorf("%w: %q", Error(ErrHostInLibraryImport()), ref);
    return Errorf("%w: %q", shape, ref);
  }
  std::string suggested(ref);
  suggested[suggested.find('@')] = ':';
  return Errorf("%w: version separator is ':', not '@' — use %q", shape, suggested);
}

}  // namespace

void Init() {
  kMappingImportShape.Register(
      "valuesMapping $import: is not a bare-name mapping-library reference (<Library>#/mappings/<entry>)", "E0045", "",
      1, "");
  kMappingLibraryNotFound.Register("mapping-library import references a MappingLibrary not present in the catalog",
                                   "E0046", "", 1, "");
  kMappingEntryNotFound.Register("mapping-library import references an entry not present in the MappingLibrary",
                                 "E0044", "", 1, "");
  kArtifactImportShape.Register(
      "artifacts $import: is not a bare-name artifact-library reference (<Library>#/artifacts/<entry>)", "E0027", "", 1,
      "");
  kArtifactLibraryNotFound.Register(
      "artifact-library import references an ArtifactLibrary not present in the catalog", "E0031", "", 1, "");
  kArtifactLibraryEntryNotFound.Register(
      "artifact-library import references a bundle not present in the ArtifactLibrary", "E0030", "", 1, "");
  kHostInLibraryImport.Register(
      "library $import: carries a registry host; reference the library by bare-name identity", "E0040", "", 1, "");
}

const errors::Identity& ErrMappingImportShape() { return kMappingImportShape.Get(); }
const errors::Identity& ErrMappingLibraryNotFound() { return kMappingLibraryNotFound.Get(); }
const errors::Identity& ErrMappingEntryNotFound() { return kMappingEntryNotFound.Get(); }
const errors::Identity& ErrArtifactImportShape() { return kArtifactImportShape.Get(); }
const errors::Identity& ErrArtifactLibraryNotFound() { return kArtifactLibraryNotFound.Get(); }
const errors::Identity& ErrArtifactLibraryEntryNotFound() { return kArtifactLibraryEntryNotFound.Get(); }
const errors::Identity& ErrHostInLibraryImport() { return kHostInLibraryImport.Get(); }

SplitResult SplitRef(std::string_view ref, std::string_view kindPath) {
  types::IdentityRef parts = types::IdentityRefParts(ref, kindPath);
  if (!parts.Ok || parts.Entry.empty()) return {};
  std::string name = parts.Library.substr(0, parts.Library.find(':'));
  if (name.empty()) return {};
  return {std::move(name), std::move(parts.Entry), true};
}

FieldRoot FieldRootTarget(std::string_view text) {
  std::string_view trimmed = strings::TrimSpace(text);
  if (!strings::HasPrefix(trimmed, kImportPrefix)) return {};
  std::string_view rest = trimmed.substr(kImportPrefix.size());
  rest = strings::TrimSpace(rest.substr(0, rest.find('\n')));
  if (rest.empty()) return {};
  return {std::string(rest), true};
}

namespace {

// The steps both lookups share: the reference's parts, then the library, then the entry, whose
// found form `take` copies into the answer.
template <class Out, class Libraries, class Take>
Out lookUpEntry(std::string_view ref, std::string_view path, const Libraries& libraries, Take take) {
  parsedRef p = parse(ref, path);
  Out out;
  if (!p.parsed) return out;
  out.Parsed = true;
  out.Library = p.library;
  out.Entry = p.entry;
  out.AtSeparator = p.atSeparator;
  if (out.AtSeparator) return out;
  auto lib = libraries.find(out.Library);
  if (lib == libraries.end()) return out;
  out.LibraryFound = true;
  take(lib->second, out);
  return out;
}

}  // namespace

MappingEntryLookup LookUpMappingEntry(std::string_view ref, const MappingLibraries& libraries) {
  return lookUpEntry<MappingEntryLookup>(ref, kMappingsPath, libraries, [](const auto& lib, MappingEntryLookup& out) {
    if (const types::MappingEntry* e = lib.Spec.Mappings.Find(out.Entry)) {
      out.EntryFound = true;
      out.Body = e->Body;
    }
  });
}

ArtifactBundleLookup LookUpArtifactBundle(std::string_view ref, const ArtifactLibraries& libraries) {
  return lookUpEntry<ArtifactBundleLookup>(ref, kArtifactsPath, libraries, [](const auto& lib, ArtifactBundleLookup& out) {
    if (const types::ArtifactLibraryEntry* e = lib.Spec.Artifacts.Find(out.Entry)) {
      out.EntryFound = true;
      out.Files = e->Files;
    }
  });
}

Result<std::string> Mapping(std::string_view ref, const MappingLibraries& libraries,
                            const std::vector<std::string>& chain) {
  MappingEntryLookup l = LookUpMappingEntry(ref, libraries);
  if (!l.Parsed || l.AtSeparator) {
    return std::unexpected(shapeRefusal(ref, {l.Library, l.Entry, l.Parsed, l.AtSeparator}, ErrMappingImportShape()));
  }
  const std::string key = l.Library + "#" + std::string(kMappingsPath) + l.Entry;
  if (Error cycle = refcycle::Check(chain, key)) return std::unexpected(cycle);
  if (!l.LibraryFound) {
    return std::unexpected(
        Errorf("%w: MappingLibrary %q (entry %q)", Error(ErrMappingLibraryNotFound()), l.Library, l.Entry));
  }
  if (!l.EntryFound) {
    return std::unexpected(
        Errorf("%w: entry %q in MappingLibrary %q", Error(ErrMappingEntryNotFound()), l.Entry, l.Library));
  }
  if (FieldRoot next = FieldRootTarget(l.Body); next.Ok) return Mapping(next.Ref, libraries, refcycle::Push(chain, key));
  return l.Body;
}

Result<BundleFiles> Artifact(std::string_view ref, const ArtifactLibraries& libraries) {
  ArtifactBundleLookup l = LookUpArtifactBundle(ref, libraries);
  if (!l.Parsed || l.AtSeparator) {
    return std::unexpected(shapeRefusal(ref, {l.Library, l.Entry, l.Parsed, l.AtSeparator}, ErrArtifactImportShape()));
  }
  if (!l.LibraryFound) {
    return std::unexpected(
        Errorf("%w: ArtifactLibrary %q (bundle %q)", Error(ErrArtifactLibraryNotFound()), l.Library, l.Entry));
  }
  if (!l.EntryFound) {
    return std::unexpected(
        Errorf("%w: bundle %q in ArtifactLibrary %q", Error(ErrArtifactLibraryEntryNotFound()), l.Entry, l.Library));
  }
  BundleFiles out;
  out.Names = l.Files.Keys();
  for (const std::string& name : out.Names) out.Files.emplace(name, *l.Files.Find(name));
  std::vector<std::string> nested = BundleNestedImportFiles(out.Names, out.Files);
  if (!nested.empty()) {
    return std::unexpected(Errorf(
        "%w: bundle %q file %q body is a field-root $import: (nested library import inside a bundle file is not "
        "supported; compose at the consumption site)",
        Error(ErrArtifactImportShape()), l.Entry, nested.front()));
  }
  return out;
}

std::vector<std::string> BundleNestedImportFiles(const std::vector<std::string>& names,
                                                 const std::map<std::string, std::string>& files) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    auto it = files.find(name);
    if (FieldRootTarget(it == files.end() ? std::string_view() : std::string_view(it->second)).Ok) out.push_back(name);
  }
  return out;
}

}  // namespace vorlane::compiler::libraryimport
