#include "pkg/digest/digest.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathsegment/pathsegment.h"
#include "pkg/readscope/readscope.h"
#include "pkg/sourcecache/sourcecache.h"
#include "pkg/sourcecache/sourcecache_internal.h"
#include "pkg/sourcekind/sourcekind.h"
#include "pkg/sourceresolver/cacheslot/cacheslot.h"
#include "pkg/sourceresolver/metadata/metadata.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace vorlane::sourcecache {

namespace {

Error notFound() { return Error(ErrFetchNotFound()); }

bool kindExpectsManifest(std::string_view kind) {
  return kind == "helm-oci-chart" || sourcekind::OCIArtifactOf(kind).has_value();
}

Error absentSubdir(std::string_view moduleSubdir) {
  return Errorf("module_subdir %q is not a directory of the package: %w", moduleSubdir, notFound());
}

Result<std::string> regenerate(std::string_view workspaceRoot, std::string_view cacheDir, std::string_view slotDir,
                               std::span<const uint8_t> bytes, const entryWalk& walk) {
  const std::string tree = ExtractedTree(slotDir, digest::ContentDigest(bytes));
  if (Error err = writescope::CheckWrite(writescope::RootForCache(workspaceRoot, cacheDir), tree)) {
    return std::unexpected(err);
  }
  if (Error err = layOut(std::string(slotDir), tree, walk)) return std::unexpected(Errorf("extract into %s: %w", tree, err));
  return tree;
}

Result<std::string> moduleTreeRoot(std::string_view kind, std::string_view url, const std::string& tree,
                                   std::string_view moduleSubdir) {
  if (Error err = sourceresolver::cacheslot::CheckModuleSubdir(kind, url, moduleSubdir)) return std::unexpected(err);
  const std::string place = moduleSubdirPlace(moduleSubdir);
  if (place.empty()) return tree;
  auto host = placeIn(tree, place);
  if (!host) return std::unexpected(host.error());
  auto info = os::Lstat(*host);
  if (info && info->IsDir()) return *host;
  return std::unexpected(absentSubdir(moduleSubdir));
}

// The slot's cached manifest checked against the row and the archive; a manifest a kind needs
// and lacks is a cache miss.
Error checkManifest(std::string_view kind, const std::string& slot, const std::string& blobPath,
                    const lockfile::SourceArtifact& row, const Bytes& blob, std::string_view mediatype) {
  const std::string path = pathscope::host::Join(slot, sourceresolver::cacheslot::kManifestName);
  auto manifest = os::ReadTextFile(path);
  if (!manifest) {
    if (!Is(manifest.error(), os::ErrNotExist())) {
      return Errorf("sourcecache: read manifest for %s: %w", blobPath, manifest.error());
    }
    if (!kindExpectsManifest(kind)) return Error();
    return Errorf("sourcecache: %s cached without its OCI manifest; run `vorlane pull --release <release>` first: %w",
                  blobPath, notFound());
  }
  if (!row.ManifestDigest.empty()) {
    if (Error err = oci::VerifyManifestDigest(*manifest, row.ManifestDigest)) {
      return Errorf("sourcecache: cached manifest for %s: %w", blobPath, err);
    }
  }
  if (Error err = oci::VerifyContentAgainstManifest(*manifest, blob, {std::string(mediatype)})) {
    return Errorf("sourcecache: %s: %w", blobPath, err);
  }
  return Error();
}

}  // namespace

const errors::Identity& ErrFetchIntegrity() { return oci::ErrFetchIntegrity(); }
const errors::Identity& ErrFetchNotFound() { return oci::ErrFetchNotFound(); }

std::string ExtractedDir(std::string_view slotDir) {
  return pathscope::host::Join(slotDir, sourceresolver::cacheslot::kExtractedName);
}

std::string ExtractedTree(std::string_view slotDir, std::string_view digest) {
  return pathscope::host::Join(ExtractedDir(slotDir), pathsegment::Encode(digest));
}

Result<std::string> RegenerateExtracted(std::string_view workspaceRoot, std::string_view cacheDir,
                                        std::string_view slotDir, std::span<const uint8_t> archive) {
  return regenerate(workspaceRoot, cacheDir, slotDir, archive, tarGzEntries(archive));
}

Result<std::string> RegenerateExtractedDocument(std::string_view workspaceRoot, std::string_view cacheDir,
                                                std::string_view slotDir, std::string_view documentName,
                                                std::span<const uint8_t> bytes) {
  return regenerate(workspaceRoot, cacheDir, slotDir, bytes, documentEntry(std::string(documentName), bytes));
}

Result<std::string> RegenerateExtractedZip(std::string_view workspaceRoot, std::string_view cacheDir,
                                           std::string_view slotDir, std::span<const uint8_t> archive) {
  return regenerate(workspaceRoot, cacheDir, slotDir, archive, zipEntries(archive));
}

Error CheckZipLayout(std::span<const uint8_t> archive, std::string_view moduleSubdir) {
  auto plan = planTree("tree", readingBodies(zipEntries(archive)));
  if (!plan) return plan.error();
  const std::string place = moduleSubdirPlace(moduleSubdir);
  if (place.empty() || plan->dirs.contains(place)) return Error();
  return absentSubdir(moduleSubdir);
}

Result<std::string> LookupAndExtract(const lockfile::Lockfile* file, std::string_view kind, std::string_view url,
                                     std::string_view chart, std::string_view moduleSubdir, std::string_view version,
                                     std::string_view requestedRef, std::string_view workspaceRoot,
                                     std::string_view cacheDir) {
  if (file == nullptr) return std::unexpected(Errorf("sourcecache: lockfile is nil: %w", notFound()));
  // The search only reads the record.
  const lockfile::SourceArtifact* row = lockfile::FindSourceArtifact(const_cast<lockfile::Lockfile&>(*file), kind, url,
                                                                     chart, moduleSubdir, version, requestedRef);
  if (row == nullptr) {
    return std::unexpected(Errorf("no lockfile entry for kind=%s url=%s chart=%s module_subdir=%s version=%s%s: %w", kind,
                                  url, chart, moduleSubdir, version,
                                  requestedRef.empty() ? std::string() : " ref=" + std::string(requestedRef), notFound()));
  }
  auto slot = sourceresolver::cacheslot::Slot(workspaceRoot, cacheDir, kind, url, chart, moduleSubdir,
                                              row->PinnedVersion, row->Digest);
  if (!slot) return std::unexpected(slot.error());
  namespace cs = sourceresolver::cacheslot;
  const std::string cacheRoot = writescope::RootForCache(workspaceRoot, cacheDir);
  const std::string blobPath = pathscope::host::Join(*slot, cs::kBlobName);
  for (std::string_view name : {cs::kBlobName, cs::kMetadataName, cs::kManifestName}) {
    if (Error err = readscope::CheckCacheRead(cacheRoot, pathscope::host::Join(*slot, name))) return std::unexpected(err);
  }
  auto blob = os::ReadFile(blobPath);
  if (!blob) {
    if (Is(blob.error(), os::ErrNotExist())) {
      return std::unexpected(Errorf("sourcecache: cache blob missing at %s: %w", blobPath, notFound()));
    }
    return std::unexpected(Errorf("sourcecache: read blob %s: %w", blobPath, blob.error()));
  }
  const std::string actual = digest::ContentDigest(*blob);
  if (actual != row->Digest) {
    return std::unexpected(Errorf("sourcecache: blob digest %s mismatches lockfile digest %s: %w", actual, row->Digest,
                                  Error(ErrFetchIntegrity())));
  }
  auto record = sourceresolver::metadata::Read(pathscope::host::Join(*slot, cs::kMetadataName));
  if (!record) return std::unexpected(Errorf("sourcecache: read metadata: %w", record.error()));
  if (record->Digest != row->Digest) {
    return std::unexpected(Errorf("sourcecache: metadata digest %s mismatches lockfile digest %s: %w", record->Digest,
                                  row->Digest, Error(ErrFetchIntegrity())));
  }
  if (Error err = checkManifest(kind, *slot, blobPath, *row, *blob, record->Mediatype)) return std::unexpected(err);
  std::optional<sourcekind::OCIArtifact> layout = sourcekind::OCIArtifactOf(kind);
  if (!layout) return RegenerateExtracted(workspaceRoot, cacheDir, *slot, *blob);
  if (layout->Layout == sourcekind::Layout::kDocument) {
    return RegenerateExtractedDocument(workspaceRoot, cacheDir, *slot, layout->DocumentName, *blob);
  }
  auto tree = layout->Layout == sourcekind::Layout::kZipArchive
                  ? RegenerateExtractedZip(workspaceRoot, cacheDir, *slot, *blob)
                  : RegenerateExtracted(workspaceRoot, cacheDir, *slot, *blob);
  if (!tree || !layout->TakesModuleSubdir || moduleSubdir.empty()) return tree;
  return moduleTreeRoot(kind, url, *tree, moduleSubdir);
}

}  // namespace vorlane::sourcecache
