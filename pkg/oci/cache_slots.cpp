#include "pkg/oci/cache_slots.h"

#include "internal/filefailure/filefailure.h"
#include "pkg/digest/digest.h"
#include "pkg/errors/chain.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/pathsegment/pathsegment.h"
#include "pkg/readscope/readscope.h"
#include "pkg/signing/signing.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::oci {

namespace {

constexpr std::string_view kOCIScheme = "oci://";

constexpr std::string_view kLocationRemedy =
    "a version, a name, a kind or a host names one directory of the cache, so it carries no `/` or `\\` and is "
    "neither `.` nor `..`; a URL path or a module subdirectory may name directories beneath its place but may not "
    "climb above it. Correct the value where it was written, or, where a registry served it, ask its publisher to "
    "publish a version that carries a well-formed one";

Error slotCond(const errors::Slot& slot) { return Error(slot.Get()); }

// The composed refusal of a value that would leave its place; tests as E0307.
class cacheLocationError final : public ErrorNode {
 public:
  explicit cacheLocationError(std::string message) : message_(std::move(message)) {}
  std::string Text() const override { return message_; }
  Unwrapped Unwrap() const override { return Unwrapped::One(slotCond(errCacheLocationOutsideCache)); }

 private:
  std::string message_;
};

// A cached bundle made for another artifact; tests as E0332.
class signatureForAnotherArtifactError final : public ErrorNode {
 public:
  explicit signatureForAnotherArtifactError(std::string message) : message_(std::move(message)) {}
  std::string Text() const override { return message_; }
  Unwrapped Unwrap() const override { return Unwrapped::One(slotCond(errSignatureForAnotherArtifact)); }

 private:
  std::string message_;
};

class pullRemedyError final : public ErrorNode {
 public:
  pullRemedyError(Error refusal, std::string remedy) : refusal_(std::move(refusal)), remedy_(std::move(remedy)) {}
  std::string Text() const override { return refusal_.Text() + ". " + remedy_; }
  Unwrapped Unwrap() const override { return Unwrapped::One(refusal_); }

 private:
  Error refusal_;
  std::string remedy_;
};

Error cacheLocationRefusal(const CacheSegment& s, std::string_view what) {
  std::vector<std::string> details{Sprintf("%s %q", s.RoleName, s.WrittenValue)};
  if (!what.empty()) details.push_back("for " + std::string(what));
  return Error::Make<cacheLocationError>(
      errors::ComposeMessage(slotCond(errCacheLocationOutsideCache), details, kLocationRemedy));
}

bool staysInItsPlace(const CacheSegment& s) {
  const std::string& v = s.PlacedValue;
  if (s.Nested) return pathscope::IsLocalSlash(strings::ReplaceAll(v, "\\", "/"));
  if (v == "." || v == "..") return false;
  if (s.Compound) return true;
  return v.find('/') == std::string::npos && v.find('\\') == std::string::npos;
}

std::vector<std::string> spelled(const CacheSegment& s) {
  if (!s.Nested) return {pathsegment::Encode(s.PlacedValue)};
  std::string clean = os::path::Clean(s.PlacedValue);
  if (clean == ".") return {};
  std::vector<std::string> out;
  for (const std::string& piece : strings::Split(clean, "/")) out.push_back(pathsegment::Encode(piece));
  return out;
}

std::string bareReference(std::string_view reference) {
  return std::string(strings::CutPrefix(reference, kOCIScheme).after);
}

std::string cacheBase(std::string_view root, std::string_view cache) {
  if (root.empty()) return std::string(cache);
  return pathscope::host::Join(root, cache);
}

std::string readRoot(std::string_view root, std::string_view cache) { return writescope::RootForCache(root, cache); }

// Containment refusals, which pass to callers unchanged.
bool heldOrMisplaced(const Error& err) {
  return Is(err, readscope::ErrReadLeadsOutOfWorkspace()) || Is(err, slotCond(errCacheLocationOutsideCache));
}

Result<Bytes> readCachedEntityFile(std::string_view root, std::string_view cache, std::string_view kind,
                                   std::string_view reference, std::string_view version, std::string_view name,
                                   std::string_view missWording, std::string_view readWording) {
  auto bytes = ReadCachedFile(root, cache, kind, reference, version, name);
  if (bytes) return bytes;
  const Error& err = bytes.error();
  if (Is(err, os::ErrNotExist())) return std::unexpected(Errorf(missWording, reference, version, slotCond(errFetchNotFound)));
  if (heldOrMisplaced(err)) return std::unexpected(err);
  return std::unexpected(Errorf(readWording, reference, version, err));
}

struct cachedBundle {
  std::string path;
  Bytes bytes;
};

Result<cachedBundle> readCachedSignatureBundle(std::string_view root, std::string_view cache, std::string_view recorded,
                                               std::string& path) {
  path = SignatureBundlePath(root, cache, recorded);
  if (Error err = readscope::CheckCacheRead(readRoot(root, cache), path)) return std::unexpected(err);
  auto bytes = os::ReadFile(path);
  if (!bytes) {
    return std::unexpected(
        Errorf("cached signature bundle %s is unreadable: %w", path, slotCond(errSignatureBundleDigestMismatch)));
  }
  std::string actual = digest::ContentDigest(*bytes);
  if (actual != recorded) {
    return std::unexpected(Errorf("cached signature bundle %s has digest %s, recorded digest is %s: %w", path, actual,
                                  recorded, slotCond(errSignatureBundleDigestMismatch)));
  }
  return cachedBundle{path, std::move(*bytes)};
}

Error signatureForAnotherArtifact(std::string_view bundlePath, std::string_view recordingFile,
                                  std::string_view manifestDigest) {
  std::vector<std::string> details;
  if (!recordingFile.empty()) details.push_back(std::string(recordingFile) + " records it");
  details.push_back("cached signature bundle " + std::string(bundlePath));
  details.push_back("the artifact read has manifest " + std::string(manifestDigest));
  return Error::Make<signatureForAnotherArtifactError>(
      errors::ComposeMessage(slotCond(errSignatureForAnotherArtifact), details, ""));
}

}  // namespace

Result<std::string> JoinCacheLocation(std::string_view base, std::string_view what,
                                      const std::vector<CacheSegment>& segments) {
  std::string out(base);
  for (const CacheSegment& s : segments) {
    if (s.PlacedValue.empty()) continue;
    if (!staysInItsPlace(s)) return std::unexpected(cacheLocationRefusal(s, what));
    for (const std::string& part : spelled(s)) out = pathscope::host::Join(out, part);
  }
  return out;
}

Result<std::string> CachePath(std::string_view root, std::string_view cache, std::string_view kind,
                              std::string_view reference, std::string_view version) {
  if (!kindMediaTypes().contains(kind)) {
    return std::unexpected(Errorf("cache slot for %q: kind %q: %w", reference, kind, slotCond(errUnknownEntityKind)));
  }
  std::vector<CacheSegment> segments{
      {"kind", std::string(kind), std::string(kind), false, false},
      {"reference", std::string(reference), bareReference(reference), false, true},
      {"version", std::string(version), std::string(version), false, false},
  };
  return JoinCacheLocation(EntitiesRoot(root, cache), Sprintf("entity %q", reference), segments);
}

std::vector<std::string> EntitySlotLayout() { return {"kind", "reference", "version"}; }

std::string EntitiesRoot(std::string_view root, std::string_view cache) {
  return pathscope::host::Join(cacheBase(root, cache), "entities");
}

std::string CatalogSnapshotsRoot(std::string_view root, std::string_view cache) {
  return pathscope::host::Join(cacheBase(root, cache), "catalog-snapshots");
}

std::string IndexRoot(std::string_view root, std::string_view cache) {
  return pathscope::host::Join(cacheBase(root, cache), "index");
}

Result<std::string> CatalogSnapshotSlot(std::string_view root, std::string_view cache, std::string_view digest) {
  return JoinCacheLocation(CatalogSnapshotsRoot(root, cache), "catalog snapshot",
                           {{"digest", std::string(digest), std::string(digest), false, false}});
}

std::string CatalogSnapshotCurrentPath(std::string_view root, std::string_view cache) {
  return pathscope::host::Join(CatalogSnapshotsRoot(root, cache), "current");
}

std::string IndexBasePath(std::string_view root, std::string_view cache, std::string_view host) {
  return pathscope::host::Join(IndexRoot(root, cache), pathsegment::Encode(bareReference(host)));
}

std::string IndexRepoPath(std::string_view root, std::string_view cache, std::string_view host,
                          std::string_view repository) {
  return pathscope::host::Join(IndexBasePath(root, cache, host), pathsegment::Encode(bareReference(repository)) + ".json");
}

std::string SignatureBundlePath(std::string_view root, std::string_view cache, std::string_view digest) {
  return pathscope::host::Join(pathscope::host::Join(cacheBase(root, cache), "signatures"),
                               pathsegment::Encode(digest) + ".bundle");
}

Result<Bytes> ReadSlotFile(std::string_view root, std::string_view cache, std::string_view slot, std::string_view name) {
  const std::string path = pathscope::host::Join(slot, name);
  if (Error err = readscope::CheckCacheRead(readRoot(root, cache), path)) return std::unexpected(err);
  return os::ReadFile(path);
}

Error WriteSlotFile(std::string_view root, std::string_view cache, std::string_view slot, std::string_view name,
                    std::span<const uint8_t> data) {
  const std::string path = pathscope::host::Join(slot, name);
  if (Error err = writescope::CheckWrite(readRoot(root, cache), path)) return err;
  if (Error err = os::MkdirAll(std::string(slot), 0755)) {
    return filefailure::Wrap("create the cache directory", std::string(slot), err);
  }
  // Whole, through a temporary file and a rename: a reader never sees a part, and a hard link
  // planted at the path is replaced rather than written through.
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (Error err = os::WriteFileAtomic(path, text, 0644)) return filefailure::Wrap("write the cache file", path, err);
  return Error();
}

Result<Bytes> ReadCachedFile(std::string_view root, std::string_view cache, std::string_view kind,
                             std::string_view reference, std::string_view version, std::string_view name) {
  auto slot = CachePath(root, cache, kind, reference, version);
  if (!slot) return std::unexpected(slot.error());
  return ReadSlotFile(root, cache, *slot, name);
}

Error WriteCachedFile(std::string_view root, std::string_view cache, std::string_view kind, std::string_view reference,
                      std::string_view version, std::string_view name, std::span<const uint8_t> data) {
  auto slot = CachePath(root, cache, kind, reference, version);
  if (!slot) return slot.error();
  return WriteSlotFile(root, cache, *slot, name, data);
}

Result<Bytes> ReadCached(std::string_view root, std::string_view cache, std::string_view kind,
                         std::string_view reference, std::string_view version) {
  return readCachedEntityFile(root, cache, kind, reference, version, kCachedBlobName, "oci: cache miss for %s@%s: %w",
                              "oci: cache read %s@%s: %w");
}

Error WriteCached(std::string_view root, std::string_view cache, std::string_view kind, std::string_view reference,
                  std::string_view version, std::span<const uint8_t> data) {
  return WriteCachedFile(root, cache, kind, reference, version, kCachedBlobName, data);
}

Result<Bytes> ReadCachedManifest(std::string_view root, std::string_view cache, std::string_view kind,
                                 std::string_view reference, std::string_view version) {
  return readCachedEntityFile(root, cache, kind, reference, version, kCachedManifestName,
                              "oci: manifest cache miss for %s@%s: %w", "oci: manifest cache read %s@%s: %w");
}

Error WriteCachedManifest(std::string_view root, std::string_view cache, std::string_view kind,
                          std::string_view reference, std::string_view version, std::span<const uint8_t> data) {
  return WriteCachedFile(root, cache, kind, reference, version, kCachedManifestName, data);
}

HeldSignature HoldRecordedSignature(std::string_view root, std::string_view cache, std::string_view recordedDigest,
                                    std::string_view recordingFile, std::string_view manifestDigest) {
  if (recordedDigest.empty()) return {};
  std::string path;
  auto bundle = readCachedSignatureBundle(root, cache, recordedDigest, path);
  if (!bundle) return {path, bundle.error()};
  if (!manifestDigest.empty()) {
    auto [artifact, told] = signing::SignedArtifactOf(bundle->bytes);
    if (told && !artifact.MadeFor(manifestDigest)) {
      return {path, signatureForAnotherArtifact(path, recordingFile, manifestDigest)};
    }
  }
  return {path, Error()};
}

Error WithPullRemedy(const Error& err, std::string_view release, std::string_view lockfile) {
  if (!err) return err;
  if (!Is(err, slotCond(errSignatureBundleDigestMismatch)) && !Is(err, slotCond(errSignatureForAnotherArtifact))) return err;
  std::string remedy = "remediation: run `vorlane pull --release ";
  remedy += release.empty() ? std::string("<release>") : std::string(release);
  remedy += "` to verify the artifact's signature at its registry again, record it";
  if (!lockfile.empty()) remedy += " in " + std::string(lockfile);
  remedy += " and cache the bundle it names";
  return Error::Make<pullRemedyError>(err, std::move(remedy));
}

}  // namespace vorlane::oci
