#pragma once

// Source cache slots: the directory of the workspace cache whose path is spelled from a fetched
// source's identity (kind, URL host and path, chart, module subdirectory, pinned version, the
// first twelve digits of the content digest), every level through the name-segment encoding, and
// the writing of a slot's files: blob.tgz, the OCI manifest when there is one, and metadata.yaml
// last. A value that would place the slot outside its place is refused (E0307), and a write that a
// link carries out of the cache is refused (E0320), before anything is created.

#include <span>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::sourceresolver::cacheslot {

// Registers empty-workspace-root (E0187); part of the start-up list.
void Init();
const errors::Identity& ErrEmptyWorkspaceRoot();

// The workspace root, the configured cache directory and "source-artifacts".
std::string SourceArtifactsRoot(std::string_view workspaceRoot, std::string_view cacheDir);

// The slot directory of a source; touches no file.
Result<std::string> Slot(std::string_view workspaceRoot, std::string_view cacheDir, std::string_view kind,
                         std::string_view url, std::string_view chart, std::string_view moduleSubdir,
                         std::string_view version, std::string_view digest);

// Nothing when the authored module subdirectory stays beneath its place (leading and trailing
// separators aside).
Error CheckModuleSubdir(std::string_view kind, std::string_view url, std::string_view moduleSubdir);

// What an adapter hands over besides the bytes.
struct SlotEntry {
  std::string Kind;
  std::string URL;
  std::string Version;
  std::string Digest;
  std::string Mediatype;
  std::string ResolvedURL;
  Bytes Manifest;  // empty: the source has no manifest
};

// Writes blob.tgz, then manifest (when the entry has one), then metadata.yaml, each whole through
// a temporary file in the slot and a rename, so a link planted at a file's place is replaced and
// never written through.
Error WriteBlobAndMetadata(std::string_view workspaceRoot, std::string_view cacheDir, std::string_view slotDir,
                           std::span<const uint8_t> blob, const SlotEntry& entry);

inline constexpr std::string_view kBlobName = "blob.tgz";
inline constexpr std::string_view kManifestName = "manifest";
inline constexpr std::string_view kMetadataName = "metadata.yaml";
inline constexpr std::string_view kExtractedName = "extracted";

// The registry host and the URL's path (its pieces joined by "/", empty pieces dropped).
struct splitURLResult {
  std::string host;
  std::string path;
};
splitURLResult splitURL(std::string_view url);
// The pieces between "/" that are not empty, joined by "/".
std::string slashPath(std::string_view p);
// The digest without "sha256:", cut to its first 12 characters.
std::string digestPrefix(std::string_view digest);

}  // namespace vorlane::sourceresolver::cacheslot
