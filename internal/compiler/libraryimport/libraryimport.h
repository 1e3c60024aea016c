#pragma once

// `$import` of a values mapping from a MappingLibrary entry and of a bundle of files from an
// ArtifactLibrary: references by bare library name ("<Library>#/mappings/<entry>",
// "<Library>#/artifacts/<bundle>", a ":" version in the identity ignored), looked up among the
// libraries the compilation holds, chained mapping imports followed with a cycle check, every
// refusal under its own condition. Keeps no state; the lookups answer flags and never fail.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/types/importable.h"
#include "pkg/types/manifest.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"

namespace vorlane::compiler::libraryimport {

// Registers E0027, E0030, E0031, E0040, E0044, E0045 and E0046; part of the start-up list.
void Init();

const errors::Identity& ErrMappingImportShape();            // mapping-import-shape, E0045
const errors::Identity& ErrMappingLibraryNotFound();        // mapping-library-not-found, E0046
const errors::Identity& ErrMappingEntryNotFound();          // mapping-entry-not-found, E0044
const errors::Identity& ErrArtifactImportShape();           // artifact-import-shape, E0027
const errors::Identity& ErrArtifactLibraryNotFound();       // artifact-library-not-found, E0031
const errors::Identity& ErrArtifactLibraryEntryNotFound();  // artifact-library-entry-not-found, E0030
const errors::Identity& ErrHostInLibraryImport();           // host-in-library-import, E0040

inline constexpr std::string_view kMappingsPath = "/mappings/";
inline constexpr std::string_view kArtifactsPath = "/artifacts/";
inline constexpr std::string_view kWorkloadsPath = "/workloads/";

using MappingLibraries = std::map<std::string, types::MappingLibrary, std::less<>>;
using ArtifactLibraries = std::map<std::string, types::ArtifactLibrary, std::less<>>;

struct SplitResult {
  std::string Library;  // the bare name, any ":" version dropped
  std::string Entry;
  bool Ok = false;
};
// The bare library name and the entry of a reference into the section kindPath.
SplitResult SplitRef(std::string_view ref, std::string_view kindPath);

struct FieldRoot {
  std::string Ref;
  bool Ok = false;
};
// A text field whose whole value, trimmed, begins with "$import:": the rest of its first line,
// trimmed, when that is not empty.
FieldRoot FieldRootTarget(std::string_view text);

struct MappingEntryLookup {
  std::string Library;
  std::string Entry;
  bool Parsed = false;
  bool AtSeparator = false;
  bool LibraryFound = false;
  bool EntryFound = false;
  std::string Body;
};
MappingEntryLookup LookUpMappingEntry(std::string_view ref, const MappingLibraries& libraries);

struct ArtifactBundleLookup {
  std::string Library;
  std::string Entry;
  bool Parsed = false;
  bool AtSeparator = false;
  bool LibraryFound = false;
  bool EntryFound = false;
  types::OrderedMap<std::string> Files;
};
ArtifactBundleLookup LookUpArtifactBundle(std::string_view ref, const ArtifactLibraries& libraries);

// The mapping text the reference leads to, following chained imports; chain holds the keys
// ("<Library>#/mappings/<entry>") already followed, empty on the first call.
Result<std::string> Mapping(std::string_view ref, const MappingLibraries& libraries,
                            const std::vector<std::string>& chain = {});

struct BundleFiles {
  std::vector<std::string> Names;             // in the bundle's order
  std::map<std::string, std::string> Files;   // name to text
};
// The files of the bundle the reference names; a bundle file that is itself a field-root import
// is refused.
Result<BundleFiles> Artifact(std::string_view ref, const ArtifactLibraries& libraries);

// The names of the bundle files whose text is a field-root import, in order (a name missing from
// the map reads as empty text).
std::vector<std::string> BundleNestedImportFiles(const std::vector<std::string>& names,
                                                 const std::map<std::string, std::string>& files);

}  // namespace vorlane::compiler::libraryimport
