#pragma once

// The source kinds a source adapter serves, and how the kinds distributed as OCI module artifacts
// are stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"

namespace vorlane::sourcekind {

// Registers oci-module-source-malformed (E0379), builds the OCI artifact table, then registers
// unknown-source-kind (E0186); part of the start-up list.
void Init();

const errors::Identity& ErrOCIModuleSourceMalformed();
const errors::Identity& ErrUnknownKind();

// 1: the content is one document, written out under DocumentName; 2: a zip archive, validated
// and extracted, in which a module subdirectory may be named.
enum class Layout : int { kDocument = 1, kZipArchive = 2 };

struct OCIArtifact {
  std::string ContentMediaType;
  sourcekind::Layout Layout = Layout::kDocument;
  std::string DocumentName;
  bool TakesModuleSubdir = false;
  friend bool operator==(const OCIArtifact&, const OCIArtifact&) = default;
};

bool Served(std::string_view kind);
std::vector<std::string> ServedKinds();
std::optional<OCIArtifact> OCIArtifactOf(std::string_view kind);
std::vector<std::string> OCIModuleKinds();
// "helm-oci-chart", or a kind with an OCIArtifact.
bool OCIDistributed(std::string_view kind);

}  // namespace vorlane::sourcekind
