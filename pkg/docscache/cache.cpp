#include <algorithm>
#include <optional>

#include "pkg/digest/digest.h"
#include "pkg/docscache/docscache.h"
#include "pkg/docscache/docscache_internal.h"
#include "pkg/errors/slot.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathsegment/pathsegment.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/content.h"
#include "platform/os/fs.h"

namespace vorlane::docscache {

namespace host = pathscope::host;

namespace {

constinit errors::Slot errNotDocsBundle("docscache", "not-docs-bundle");
constinit errors::Slot errPageNotFound("docscache", "page-not-found");

constexpr errors::RulePlace kNoAuthoredRule = 4;

// How often a slot rename is tried while other writers place the same version.
constexpr int kPlaceAttempts = 64;

constexpr std::string_view kBlob = "blob";
constexpr std::string_view kManifest = "manifest";
constexpr std::string_view kSignatures = "signatures";

Error notFound() { return Error(oci::ErrFetchNotFound()); }

Error requireAbsolute(std::string_view cacheRoot) {
  if (host::IsAbs(cacheRoot)) return nullptr;
  return Errorf("the cache root %q is not an absolute path", cacheRoot);
}

std::string trimOCI(std::string_view ref) {
  if (ref.starts_with("oci://")) ref.remove_prefix(6);
  return std::string(ref);
}

std::string refDir(std::string_view cacheRoot, std::string_view ref) {
  return host::Join(DocsBundlesRoot(cacheRoot), pathsegment::Encode(trimOCI(ref)));
}

std::string slotPath(std::string_view cacheRoot, std::string_view ref, std::string_view version) {
  return host::Join(refDir(cacheRoot, ref), pathsegment::Encode(version));
}

// The slot's identity now; nothing when there is none.
Result<std::optional<os::FileInfo>> slotIdentity(const std::string& slot) {
  auto info = os::Lstat(slot);
  if (info) return std::optional<os::FileInfo>(*info);
  if (Is(info.error(), os::ErrNotExist())) return std::optional<os::FileInfo>();
  return std::unexpected(info.error());
}

Result<std::vector<Bytes>> readSignatures(const std::string& slot, const Limits& limits) {
  const std::string dir = host::Join(slot, kSignatures);
  auto entries = os::ReadDir(dir);
  if (!entries) {
    if (Is(entries.error(), os::ErrNotExist())) return std::vector<Bytes>{};
    return std::unexpected(pathless(entries.error()));
  }
  std::vector<Bytes> out;
  for (const os::DirEntry& e : *entries) {  // sorted by name
    if (e.Type != os::FileType::kRegular) continue;
    auto bytes = readBounded(host::Join(dir, e.Name), limits.SignatureBytes, "a kept signature bundle");
    if (!bytes) return std::unexpected(pathless(bytes.error()));
    out.push_back(std::move(*bytes));
  }
  return out;
}

// The signatures kept in the existing slot when it holds the same manifest; none otherwise.
std::vector<Bytes> keptSignatures(const std::string& slot, std::string_view manifestDigest, const Limits& limits) {
  auto manifest = readBounded(host::Join(slot, kManifest), ocidist::kMaxManifestBytes, "a cached manifest");
  if (!manifest || digest::ContentDigest(*manifest) != manifestDigest) return {};
  auto kept = readSignatures(slot, limits);
  if (!kept) return {};
  return std::move(*kept);
}

Error writeFile(const std::string& path, std::span<const uint8_t> data, uint32_t perm) {
  if (Error err = os::WriteFile(path, asText(data), perm)) return err;
  return os::Chmod(path, perm);
}

Error writeSlot(const std::string& staging, const oci::PullResult& pulled, const std::vector<Bytes>& signatures) {
  if (Error err = writeFile(host::Join(staging, kBlob), pulled.Bytes, 0644)) return err;
  const std::string& m = pulled.ManifestBytes;
  if (Error err = writeFile(host::Join(staging, kManifest), {reinterpret_cast<const uint8_t*>(m.data()), m.size()}, 0644)) {
    return err;
  }
  if (signatures.empty()) return nullptr;
  const std::string dir = host::Join(staging, kSignatures);
  if (Error err = os::Mkdir(dir, 0755)) return err;
  if (Error err = os::Chmod(dir, 0755)) return err;
  // Named by content: a bundle listed twice leaves one file.
  for (const Bytes& s : signatures) {
    if (Error err = writeFile(host::Join(dir, pathsegment::Encode(digest::ContentDigest(s))), s, 0644)) return err;
  }
  return nullptr;
}

struct slotFiles {
  Bytes blob;
  std::string manifest;
};

Result<std::string> readManifest(const std::string& slot, std::string_view ref, std::string_view version) {
  auto bytes = readBounded(host::Join(slot, kManifest), ocidist::kMaxManifestBytes, "a cached manifest");
  if (!bytes) {
    if (Is(bytes.error(), os::ErrNotExist())) {
      return std::unexpected(Errorf("cached bundle %s@%s missing its manifest: %w", ref, version, notFound()));
    }
    return std::unexpected(Errorf("read cached manifest %s@%s: %w", ref, version, pathless(bytes.error())));
  }
  return std::string(asText(*bytes));
}

Result<slotFiles> openSlot(const std::string& slot, std::string_view ref, std::string_view version, const Limits& limits) {
  auto blob = readBounded(host::Join(slot, kBlob), limits.BundleBytes, "a documentation bundle");
  if (!blob) {
    if (Is(blob.error(), os::ErrNotExist())) {
      return std::unexpected(Errorf("no cached bundle for %s@%s: %w", ref, version, notFound()));
    }
    return std::unexpected(Errorf("read cached bundle %s@%s: %w", ref, version, pathless(blob.error())));
  }
  auto manifest = readManifest(slot, ref, version);
  if (!manifest) return std::unexpected(manifest.error());
  if (Error err = oci::VerifyContentAgainstManifest(*manifest, *blob, {})) {
    return std::unexpected(Errorf("cached bundle %s@%s: %w", ref, version, err));
  }
  return slotFiles{std::move(*blob), std::move(*manifest)};
}

Error admitSlot(const std::string& slot, std::string_view ref, std::string_view version, std::string_view manifest,
                const AdmissionCheck& check, const Limits& limits) {
  if (!check) {
    return Error::Make<NotAdmittedError>(std::string(ref), std::string(version),
                                         New("no admission check was given for the read"));
  }
  auto signatures = readSignatures(slot, limits);
  if (!signatures) return Errorf("read the signatures kept for %s@%s: %w", ref, version, signatures.error());
  if (Error reason = check(digest::ContentDigest(manifest), *signatures)) {
    return Error::Make<NotAdmittedError>(std::string(ref), std::string(version), std::move(reason));
  }
  return nullptr;
}

// Moves the slot inspected earlier into dest, unless another writer has replaced it since; moves
// back what was taken when the rename caught another writer's slot after all.
Error setAside(const std::string& slot, const std::string& dest, const os::FileInfo& inspected) {
  auto now = os::Lstat(slot);
  if (!now) return Is(now.error(), os::ErrNotExist()) ? Error() : now.error();
  if (!os::SameFile(*now, inspected)) return nullptr;
  if (Error err = os::Rename(slot, dest)) return Is(err, os::ErrNotExist()) ? Error() : err;
  if (auto moved = os::Lstat(dest); moved && !os::SameFile(*moved, inspected)) (void)os::Rename(dest, slot);
  return nullptr;
}

Error placeSlot(const std::string& staging, const std::string& slot, std::string_view ref, std::string_view version,
                const std::optional<os::FileInfo>& inspected, const Limits& limits) {
  removeOnExit replaced;
  if (inspected) {
    auto dir = os::MkdirTemp(host::Dir(slot), "~replaced-*");
    if (!dir) return dir.error();
    replaced.path = *dir;
    if (Error err = setAside(slot, host::Join(*dir, "slot"), *inspected)) return err;
  }
  Error last;
  for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
    last = os::Rename(staging, slot);
    if (!last) return nullptr;
    // Another writer placed the version first: its complete slot stands.
    auto other = openSlot(slot, ref, version, limits);
    if (other) return nullptr;
    if (!Is(other.error(), oci::ErrFetchNotFound())) return other.error();
  }
  return last;
}

}  // namespace

void Init() {
  errNotDocsBundle.Register(
      "docscache: artifact is not a documentation bundle", "E0123", "", kNoAuthoredRule,
      "A reference resolved to an artifact that does not carry the documentation-bundle media type. The artifact is "
      "fetched in order to be inspected, so the fact the comparison turns on is obtained when it runs; what it "
      "reports is a resolution that yielded the wrong kind of thing.");
  errPageNotFound.Register(
      "docscache: page not found in documentation bundle", "E0124", "", kNoAuthoredRule,
      "A requested page is absent from a bundle that is present and integrity-verified. It reports a lookup in "
      "fetched content that found nothing rather than a rule refusing content.");
}

const errors::Identity& ErrNotDocsBundle() { return errNotDocsBundle.Get(); }
const errors::Identity& ErrPageNotFound() { return errPageNotFound.Get(); }
const errors::Identity& ErrFetchNotFound() { return oci::ErrFetchNotFound(); }

std::string NotAdmittedError::Text() const {
  return Sprintf("the copy of %s@%s cached on this machine is not admitted: %v", Ref, Version, Reason);
}

Unwrapped NotAdmittedError::Unwrap() const { return Unwrapped::Many({Reason, notFound()}); }

removeOnExit::~removeOnExit() {
  if (!path.empty()) (void)os::RemoveAll(path);
}

Error pathless(const Error& err) {
  if (const auto* pe = As<os::PathError>(err)) return Errorf("%s: %w", pe->Op, pe->Err);
  return err;
}

Result<Bytes> readBounded(const std::string& path, uint64_t cap, std::string_view what) {
  auto f = os::File::Open(path);
  if (!f) return std::unexpected(f.error());
  auto info = f->Stat();
  if (!info) return std::unexpected(info.error());
  if (info->IsRegular() && static_cast<uint64_t>(info->Size) > cap) {
    return std::unexpected(Errorf("%s of %d bytes is larger than the %d-byte cap", what, info->Size, cap));
  }
  Bytes out;
  if (info->IsRegular()) out.reserve(static_cast<size_t>(info->Size));
  char buf[64 * 1024];
  while (true) {
    auto n = f->Read(std::span<char>(buf, sizeof buf));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    if (out.size() + *n > cap) return std::unexpected(Errorf("%s is larger than the %d-byte cap", what, cap));
    out.insert(out.end(), buf, buf + *n);
  }
}

std::string DocsBundlesRoot(std::string_view cacheRoot) { return host::Join(cacheRoot, "docs-bundles"); }

bool IsSlotName(std::string_view name) { return !name.empty() && name.front() != '~'; }

Result<std::string> ResolveAndCache(const os::Context& ctx, ocidist::ReadOnlyTarget& repository, std::string_view ref,
                                    std::string_view version, const Verifier& verifier, std::string_view cacheRoot,
                                    Limits limits) {
  if (Error err = requireAbsolute(cacheRoot)) return std::unexpected(err);
  const std::string slot = slotPath(cacheRoot, ref, version);
  auto pulled = oci::Pull(ctx, repository, version, {});
  if (!pulled) return std::unexpected(Errorf("docscache: pull %s@%s: %w", ref, version, pulled.error()));
  if (pulled->Bytes.size() > limits.BundleBytes) {
    return std::unexpected(Errorf("docscache: pull %s@%s: the bundle of %d bytes is larger than the %d-byte cap", ref, version,
                                  pulled->Bytes.size(), limits.BundleBytes));
  }
  if (pulled->MediaType != kDocsMediaType) {
    return std::unexpected(Errorf("docscache: %s@%s has media type %q, want %q: %w", ref, version, pulled->MediaType,
                                  kDocsMediaType, Error(ErrNotDocsBundle())));
  }
  std::vector<Bytes> signatures;
  if (verifier) {
    auto verified = verifier(ctx, pulled->Digest);
    if (!verified) return std::unexpected(Errorf("docscache: verify %s@%s: %w", ref, version, verified.error()));
    signatures = std::move(*verified);
  }
  auto inspected = slotIdentity(slot);
  if (!inspected) return std::unexpected(Errorf("cache inspect for %s@%s: %w", ref, version, inspected.error()));
  if (*inspected) {
    std::vector<Bytes> kept = keptSignatures(slot, pulled->Digest, limits);
    signatures.insert(signatures.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  }
  const std::string dir = host::Dir(slot);
  // Nothing is placed where a link would carry it out of the cache root.
  if (Error err = writescope::CheckWrite(cacheRoot, slot)) return std::unexpected(err);
  if (Error err = os::MkdirAll(dir, 0755)) return std::unexpected(Errorf("cache mkdir %s: %w", dir, err));
  auto staging = os::MkdirTemp(dir, "~staging-*");
  if (!staging) return std::unexpected(Errorf("stage %s@%s: %w", ref, version, staging.error()));
  removeOnExit cleanup(*staging);
  if (Error err = writeSlot(*staging, *pulled, signatures)) {
    return std::unexpected(Errorf("cache write for %s@%s: %w", ref, version, err));
  }
  if (Error err = placeSlot(*staging, slot, ref, version, *inspected, limits)) {
    return std::unexpected(Errorf("cache place for %s@%s: %w", ref, version, err));
  }
  return slot;
}

Error Admitted(std::string_view cacheRoot, std::string_view ref, std::string_view version, const AdmissionCheck& check,
               Limits limits) {
  if (Error err = requireAbsolute(cacheRoot)) return err;
  const std::string slot = slotPath(cacheRoot, ref, version);
  if (auto blob = os::Lstat(host::Join(slot, kBlob)); !blob) {
    if (Is(blob.error(), os::ErrNotExist())) return Errorf("no cached bundle for %s@%s: %w", ref, version, notFound());
    return Errorf("read cached bundle %s@%s: %w", ref, version, pathless(blob.error()));
  }
  auto manifest = readManifest(slot, ref, version);
  if (!manifest) return manifest.error();
  return admitSlot(slot, ref, version, *manifest, check, limits);
}

Result<std::vector<std::string>> CachedVersions(std::string_view cacheRoot, std::string_view ref) {
  if (Error err = requireAbsolute(cacheRoot)) return std::unexpected(err);
  auto entries = os::ReadDir(refDir(cacheRoot, ref));
  if (!entries) {
    if (Is(entries.error(), os::ErrNotExist())) return std::vector<std::string>{};
    return std::unexpected(Errorf("list the cached versions of %s: %w", ref, pathless(entries.error())));
  }
  std::vector<std::string> out;
  for (const os::DirEntry& e : *entries) {
    if (!e.IsDir() || !IsSlotName(e.Name)) continue;
    if (auto version = pathsegment::Decode(e.Name)) out.push_back(std::move(*version));
  }
  std::sort(out.begin(), out.end());
  return out;
}

Result<Bundle> Open(std::string_view cacheRoot, std::string_view ref, std::string_view version, const AdmissionCheck& check,
                    Limits limits) {
  if (Error err = requireAbsolute(cacheRoot)) return std::unexpected(err);
  const std::string slot = slotPath(cacheRoot, ref, version);
  auto files = openSlot(slot, ref, version, limits);
  if (!files) return std::unexpected(files.error());
  if (Error err = admitSlot(slot, ref, version, files->manifest, check, limits)) return std::unexpected(err);
  return Bundle(std::string(ref), std::string(version), std::move(files->blob), limits);
}

Result<PageContent> ReadPage(std::string_view cacheRoot, std::string_view ref, std::string_view version,
                             std::string_view page, const AdmissionCheck& check, Limits limits) {
  auto bundle = Open(cacheRoot, ref, version, check, limits);
  if (!bundle) return std::unexpected(bundle.error());
  return bundle->Page(page);
}

}  // namespace vorlane::docscache
