#pragma once

// The workspace cache of what pulls fetched: its fixed layout (entity slots, catalog snapshots,
// the registry index, signature bundles), the one routine through which every cache location is
// composed from the values that address it, refusing any value that would place a file outside
// its place, the guarded reads and writes of slot files, and the hold on a recorded signature
// bundle: still cached, still hashing to its recorded digest, and made for the artifact read.
//
// Every operation takes the workspace root and the configured cache directory; reads and writes
// stay inside writescope::RootForCache of the two. Nothing is read or written before the checks
// pass. Slot files are written whole through a temporary file in the slot directory and a rename,
// so a link planted in the cache is replaced, never written through.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::oci {

// One value a cache location is built from.
struct CacheSegment {
  std::string RoleName;      // "kind", "reference", "version", "digest", "url", "chart", "module_subdir"
  std::string WrittenValue;  // as the author or the registry wrote it, quoted in refusals
  std::string PlacedValue;   // what is placed in the path; empty: no directory at all
  bool Nested = false;       // may name directories beneath its place (a URL path, a module subdirectory)
  bool Compound = false;     // may hold separators, placed escaped as one name (a registry reference)
};

// The base joined with each segment, escaped; a segment that would leave its place is refused
// with cache-location-outside-cache (E0307), naming the role, the written value and, when what is
// given, "for " what the location is for.
Result<std::string> JoinCacheLocation(std::string_view base, std::string_view what,
                                      const std::vector<CacheSegment>& segments);

// The kind plug-in artifacts are cached under.
inline constexpr std::string_view PluginArtifactKind = "Plugin";

inline constexpr std::string_view kCachedBlobName = "blob";
inline constexpr std::string_view kCachedManifestName = "manifest";

// "entities"/kind/reference/version: the kind must be publishable (E0143).
Result<std::string> CachePath(std::string_view root, std::string_view cache, std::string_view kind,
                              std::string_view reference, std::string_view version);
// The roles of an entity slot's segments: "kind", "reference", "version".
std::vector<std::string> EntitySlotLayout();

std::string EntitiesRoot(std::string_view root, std::string_view cache);
std::string CatalogSnapshotsRoot(std::string_view root, std::string_view cache);
std::string IndexRoot(std::string_view root, std::string_view cache);
Result<std::string> CatalogSnapshotSlot(std::string_view root, std::string_view cache, std::string_view digest);
std::string CatalogSnapshotCurrentPath(std::string_view root, std::string_view cache);
std::string IndexBasePath(std::string_view root, std::string_view cache, std::string_view host);
std::string IndexRepoPath(std::string_view root, std::string_view cache, std::string_view host,
                          std::string_view repository);
std::string SignatureBundlePath(std::string_view root, std::string_view cache, std::string_view digest);

// A read through a link out of the cache gives E0321 and a write E0320, both unwrapped.
Result<Bytes> ReadSlotFile(std::string_view root, std::string_view cache, std::string_view slot, std::string_view name);
Error WriteSlotFile(std::string_view root, std::string_view cache, std::string_view slot, std::string_view name,
                    std::span<const uint8_t> data);

Result<Bytes> ReadCachedFile(std::string_view root, std::string_view cache, std::string_view kind,
                             std::string_view reference, std::string_view version, std::string_view name);
Error WriteCachedFile(std::string_view root, std::string_view cache, std::string_view kind, std::string_view reference,
                      std::string_view version, std::string_view name, std::span<const uint8_t> data);
// A missing file is a cache miss (E0137); containment refusals (E0321, E0307) pass unchanged.
Result<Bytes> ReadCached(std::string_view root, std::string_view cache, std::string_view kind,
                         std::string_view reference, std::string_view version);
Error WriteCached(std::string_view root, std::string_view cache, std::string_view kind, std::string_view reference,
                  std::string_view version, std::span<const uint8_t> data);
Result<Bytes> ReadCachedManifest(std::string_view root, std::string_view cache, std::string_view kind,
                                 std::string_view reference, std::string_view version);
Error WriteCachedManifest(std::string_view root, std::string_view cache, std::string_view kind,
                          std::string_view reference, std::string_view version, std::span<const uint8_t> data);

// The cached bundle a lockfile row records: missing, unreadable or altered gives E0144; a bundle
// that tells it was made for another manifest than manifestDigest gives E0332. An empty recorded
// digest holds nothing; an empty manifest digest skips the artifact comparison. The path is given
// with the error too.
struct HeldSignature {
  std::string Path;
  Error Err;
};
HeldSignature HoldRecordedSignature(std::string_view root, std::string_view cache, std::string_view recordedDigest,
                                    std::string_view recordingFile, std::string_view manifestDigest);

// E0144 and E0332 with the pull that repairs them; other errors unchanged.
Error WithPullRemedy(const Error& err, std::string_view release, std::string_view lockfile);

}  // namespace vorlane::oci
