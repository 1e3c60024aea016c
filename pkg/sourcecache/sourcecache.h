#pragma once

// The cached source a lockfile row names, found from the row alone, verified byte for byte
// against the row, the slot's metadata and its OCI manifest, and handed out as a directory tree
// laid out from the cached archive (rooted at the module subdirectory where the kind has one). The
// tree is derived state: every lookup brings it back in line with the archive, writing only files
// whose bytes differ, so an intact tree costs reading and comparing, never writing.

#include <span>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "pkg/lockfile/lockfile.h"
#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::sourcecache {

// fetch-integrity (E0135) and fetch-not-found (E0137).
const errors::Identity& ErrFetchIntegrity();
const errors::Identity& ErrFetchNotFound();

// The tree of the source the lockfile row names; the lockfile may be null. chart, moduleSubdir
// and requestedRef may be empty.
Result<std::string> LookupAndExtract(const lockfile::Lockfile* file, std::string_view kind, std::string_view url,
                                     std::string_view chart, std::string_view moduleSubdir, std::string_view version,
                                     std::string_view requestedRef, std::string_view workspaceRoot,
                                     std::string_view cacheDir);

// Lay out a gzip-compressed tar archive, one document of the given name, or a zip archive in the
// slot's tree for the bytes' digest; the tree's path.
Result<std::string> RegenerateExtracted(std::string_view workspaceRoot, std::string_view cacheDir,
                                        std::string_view slotDir, std::span<const uint8_t> archive);
Result<std::string> RegenerateExtractedDocument(std::string_view workspaceRoot, std::string_view cacheDir,
                                                std::string_view slotDir, std::string_view documentName,
                                                std::span<const uint8_t> bytes);
Result<std::string> RegenerateExtractedZip(std::string_view workspaceRoot, std::string_view cacheDir,
                                           std::string_view slotDir, std::span<const uint8_t> archive);

// Judges a fetched zip before it is cached: every name placeable, no place both file and
// directory, every body decompressing whole, the module subdirectory present. Writes nothing.
Error CheckZipLayout(std::span<const uint8_t> archive, std::string_view moduleSubdir);

// The slot's extracted directory, and the tree in it for an archive digest.
std::string ExtractedDir(std::string_view slotDir);
std::string ExtractedTree(std::string_view slotDir, std::string_view digest);

}  // namespace vorlane::sourcecache
