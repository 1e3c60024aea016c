#include "pkg/sourceresolver/cacheslot/cacheslot.h"

#include <vector>

#include "pkg/errors/slot.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/sourceresolver/metadata/metadata.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"

namespace vorlane::sourceresolver::cacheslot {

namespace {

constinit errors::Slot kEmptyWorkspaceRoot("cacheslot", "empty-workspace-root");

std::string sourceSubject(std::string_view kind, std::string_view url) { return Sprintf("%s source %q", kind, url); }

std::string join(std::string_view dir, std::string_view name) { return pathscope::host::Join(dir, name); }

}  // namespace

void Init() {
  kEmptyWorkspaceRoot.Register("cacheslot: empty workspaceRoot", "E0187", "", 4,
                               "a slot asked for without a workspace root would resolve against the process's working "
                               "directory; the failure reports how the program called itself, not anything an author "
                               "wrote");
}

const errors::Identity& ErrEmptyWorkspaceRoot() { return kEmptyWorkspaceRoot.Get(); }

std::string SourceArtifactsRoot(std::string_view workspaceRoot, std::string_view cacheDir) {
  std::string base = workspaceRoot.empty() ? std::string(cacheDir) : join(workspaceRoot, cacheDir);
  return join(base, "source-artifacts");
}

std::string slashPath(std::string_view p) {
  std::vector<std::string> kept;
  for (const std::string& piece : strings::Split(p, "/")) {
    if (!piece.empty()) kept.push_back(piece);
  }
  return strings::Join(kept, "/");
}

splitURLResult splitURL(std::string_view url) {
  splitURLResult out;
  out.host = registryhost::Of(url);
  std::string_view rest = url;
  for (std::string_view scheme : {"oci://", "https://", "http://", "git+ssh://", "ssh://", "git://"}) {
    if (rest.starts_with(scheme)) rest.remove_prefix(scheme.size());
  }
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) out.path = slashPath(rest.substr(slash + 1));
  return out;
}

std::string digestPrefix(std::string_view digest) {
  if (digest.starts_with("sha256:")) digest.remove_prefix(7);
  return std::string(digest.substr(0, 12));
}

Result<std::string> Slot(std::string_view workspaceRoot, std::string_view cacheDir, std::string_view kind,
                         std::string_view url, std::string_view chart, std::string_view moduleSubdir,
                         std::string_view version, std::string_view digest) {
  if (workspaceRoot.empty()) {
    return std::unexpected(Errorf("%w (kind=%s url=%s chart=%s module_subdir=%s version=%s)",
                                  Error(ErrEmptyWorkspaceRoot()), kind, url, chart, moduleSubdir, version));
  }
  const splitURLResult split = splitURL(url);
  const std::string u(url);
  const std::vector<oci::CacheSegment> segments{
      {"kind", std::string(kind), std::string(kind)},
      {"url", u, split.host},
      {"url", u, split.path, true},
      {"chart", std::string(chart), std::string(chart)},
      {"module_subdir", std::string(moduleSubdir), slashPath(moduleSubdir), true},
      {"version", std::string(version), std::string(version)},
      {"digest", std::string(digest), digestPrefix(digest)},
  };
  return oci::JoinCacheLocation(SourceArtifactsRoot(workspaceRoot, cacheDir), sourceSubject(kind, url), segments);
}

Error CheckModuleSubdir(std::string_view kind, std::string_view url, std::string_view moduleSubdir) {
  const std::string trimmed(strings::Trim(moduleSubdir, "/\\"));
  auto judged = oci::JoinCacheLocation("", sourceSubject(kind, url),
                                       {{"module_subdir", std::string(moduleSubdir), trimmed, true}});
  return judged ? Error() : judged.error();
}

Error WriteBlobAndMetadata(std::string_view workspaceRoot, std::string_view cacheDir, std::string_view slotDir,
                           std::span<const uint8_t> blob, const SlotEntry& entry) {
  const std::string root = writescope::RootForCache(workspaceRoot, cacheDir);
  const std::string slot(slotDir);
  const std::string blobPath = join(slot, kBlobName), metadataPath = join(slot, kMetadataName),
                    manifestPath = join(slot, kManifestName);
  std::vector<std::string> targets{slot, blobPath, metadataPath};
  if (!entry.Manifest.empty()) targets.push_back(manifestPath);
  for (const std::string& target : targets) {
    if (Error err = writescope::CheckWrite(root, target)) return err;
  }
  if (Error err = os::MkdirAll(slot, 0755)) return Errorf("cacheslot: mkdir %s: %w", slot, err);
  // Each file whole through a temporary file and a rename: a hard link planted at the place is
  // replaced, the file it shares its content with keeps its bytes.
  auto text = [](std::span<const uint8_t> b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); };
  if (Error err = os::WriteFileAtomic(blobPath, text(blob), 0644)) {
    return Errorf("cacheslot: write blob %s: %w", blobPath, err);
  }
  if (!entry.Manifest.empty()) {
    if (Error err = os::WriteFileAtomic(manifestPath, text(entry.Manifest), 0644)) {
      return Errorf("cacheslot: write manifest %s: %w", manifestPath, err);
    }
  }
  if (Error err = metadata::Write(metadataPath, entry.Kind, entry.URL, entry.Version, entry.Digest, entry.Mediatype,
                                  entry.ResolvedURL, os::WallNow())) {
    return Errorf("cacheslot: write metadata %s: %w", metadataPath, err);
  }
  return Error();
}

}  // namespace vorlane::sourceresolver::cacheslot
