#pragma once

// Refuses a read that a link carries out of its place (E0321), with a remedy worded for each kind
// of read, and a reference from one document to another file that leads out of the directory the
// referring document may reach (E0324). Every check returns no error when the read may go ahead.

#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::readscope {

// Registers read-leads-out-of-workspace (E0321) and reference-leads-out-of-workspace (E0324);
// part of the start-up list.
void Init();

const errors::Identity& ErrReadLeadsOutOfWorkspace();
const errors::Identity& ErrReferenceLeadsOutOfWorkspace();

// The directory a read of the file at path must stay inside: the workspace root, or the file's
// own directory when that lies outside the root (an entity read from the cache, say).
std::string BoundaryOf(std::string_view root, std::string_view path);

// A catalog directory's documents; the Aggregates and Manifests beside a Release.
Error CheckRead(std::string_view root, std::string_view target);
Error CheckConfigurationRead(std::string_view root, std::string_view target);
Error CheckLockfileRead(std::string_view root, std::string_view target);
// Another document in an entity's directory, the .wasm beside a Plugin entity.
Error CheckBesideEntityRead(std::string_view root, std::string_view target);
Error CheckCacheRead(std::string_view root, std::string_view target);
Error CheckOverlayRead(std::string_view root, std::string_view target);
// A file of a fetched repository's checkout; label names the place ("the repository R at commit
// C") and paths are shown relative to the checkout.
Error CheckFetchedRead(std::string_view root, std::string_view label, std::string_view target);
Error CheckImportDirectoryRead(std::string_view root, std::string_view target);

// A reference one document makes to another file.
struct Reference {
  std::string Document;      // the referring document's file; may be empty
  std::string Home;          // the referring document's directory; may be empty
  std::string ResolvedFrom;  // the directory the written path was resolved from
  std::string Locator;       // where the reference stands, ".spec.parameters.$import"
  std::string Written;       // the path as the author wrote it
  std::string Target;        // the path it resolves to
};

// Refuses any target that does not resolve inside the workspace, or inside the referring
// document's own directory when that lies outside the workspace.
Error CheckReference(std::string_view workspaceRoot, const Reference& reference);

}  // namespace vorlane::readscope
