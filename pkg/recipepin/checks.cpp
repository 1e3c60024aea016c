// The checks: what the pins an entity's inputs would record now are, and how they are held to
// what its lock records (the pin step's E0302, the build's E0305, the pull's E0135).

#include <fcntl.h>

#include <algorithm>

#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/errors/slot.h"
#include "pkg/oci/oci.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/recipepin/recipepin.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/base/sha256.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::recipepin {

namespace {

constinit errors::Slot kEntityNotPinned("recipepin", "entity-not-pinned");
constinit errors::Slot kLocalSourceContentMismatch("recipepin", "local-source-content-mismatch");

bool sameIdentity(const types::SourceDigest& a, const types::SourceDigest& b) {
  return a.Kind == b.Kind && a.URL == b.URL && a.Chart == b.Chart && a.ModuleSubdir == b.ModuleSubdir &&
         a.Version == b.Version;
}

std::string sourceText(const types::SourceDigest& s) {
  std::string out = s.URL;
  if (!s.Chart.empty()) out += " chart " + s.Chart;
  if (!s.ModuleSubdir.empty()) out += " directory " + s.ModuleSubdir;
  if (!s.Version.empty()) out += "@" + s.Version;
  return out;
}

}  // namespace

void Init() {
  kEntityNotPinned.Register(
      "an input the entity reads has no pin recorded for it in the entity.lock beside it", "E0302", "", 3,
      "A dependency resolution evaluates the rule once per Recipe or FeatureRecipe in a workspace catalog directory "
      "it reaches, and a publication once over the entity it is about to bundle, comparing the pins the entity's "
      "inputs would record now with the lock beside it. No declared compile stage holds either of the two values "
      "compared.");
  kLocalSourceContentMismatch.Register(
      "the files of the entity's local source do not match the pins recorded for them in entity.lock", "E0305", "",
      3,
      "A build evaluates the rule during source resolution, immediately before a provider reads a Recipe's or "
      "FeatureRecipe's local source, and a verifying pull and a dependency resolution evaluate it over the lock "
      "beside each entity they reach. No declared compile stage holds either of the two values compared.");
}

const errors::Identity& ErrEntityNotPinned() { return kEntityNotPinned.Get(); }
const errors::Identity& ErrLocalSourceContentMismatch() { return kLocalSourceContentMismatch.Get(); }

std::vector<Unrecorded> unrecordedSources(const Pins& would, const Pins& recorded) {
  std::vector<Unrecorded> out;
  for (const types::SourceDigest& s : would.SourceDigests) {
    auto it = std::find_if(recorded.SourceDigests.begin(), recorded.SourceDigests.end(),
                           [&](const types::SourceDigest& r) { return sameIdentity(s, r); });
    const bool found = it != recorded.SourceDigests.end();
    if (found && it->Digest == s.Digest && it->ManifestDigest == s.ManifestDigest) continue;
    out.push_back({"remote source", sourceText(s), found});
  }
  return out;
}

std::vector<Unrecorded> unrecordedArtifacts(const Pins& would, const Pins& recorded) {
  std::vector<Unrecorded> out;
  for (const types::ArtifactDigest& a : would.ArtifactDigests) {
    auto it = std::find_if(recorded.ArtifactDigests.begin(), recorded.ArtifactDigests.end(),
                           [&](const types::ArtifactDigest& r) { return r.Name == a.Name; });
    const bool found = it != recorded.ArtifactDigests.end();
    if (found && it->Digest == a.Digest) continue;
    out.push_back({"imported file", a.Name, found});
  }
  return out;
}

std::vector<Unrecorded> unrecordedLocalSourceFiles(const Pins& would, const Pins& recorded) {
  std::vector<Unrecorded> out;
  for (const localSourceDifference& d : localSourceDifferences(recorded.LocalSourceDigests, would.LocalSourceDigests)) {
    out.push_back({"local source file", d.path, !d.recorded.empty()});
  }
  return out;
}

Error UnpinnedEntity(std::string_view entityPath, std::string_view relativePath, std::string_view kind,
                     std::string_view name, const std::vector<Unrecorded>& unrecorded, std::string_view operation,
                     std::string_view configKey, std::string_view hint) {
  std::vector<std::string> details = {Sprintf("%s %q", kind, name)};
  for (const Unrecorded& u : unrecorded) {
    details.push_back(
        Sprintf("%s %s: %s", u.Class, u.Input, u.Stale ? "the recorded pin no longer matches it" : "no pin recorded"));
  }
  const std::string setting = "set `" + std::string(configKey) + ": true` in the workspace configuration";
  std::string remedy = "remediation: run `vorlane pin " + std::string(relativePath) + "` and commit the " +
                       std::string(kLockFileName) + " it writes beside the entity";
  if (!hint.empty()) {
    remedy += "; to have this " + std::string(operation) + " record the pins itself instead, " + std::string(hint) +
              "; to have every " + std::string(operation) + " in this workspace record them, " + setting;
  } else {
    remedy += "; to have every " + std::string(operation) + " in this workspace record the pins itself instead, " +
              setting;
  }
  const errors::Identity& id = ErrEntityNotPinned();
  return errors::Raise(errors::kCatalogError, id, errors::ComposeMessage(id, details, remedy),
                       errors::SourceLocation{.File = std::string(entityPath)});
}

namespace {

// The content digest of a regular file, read in pieces: a source file may be large, and a pipe
// or a device in a source directory would never end.
Result<std::string> fileDigest(const std::string& path) {
  auto f = os::File::OpenFile(path, O_RDONLY | O_NONBLOCK, 0);
  if (!f) return std::unexpected(f.error());
  auto info = f->Stat();
  if (!info) return std::unexpected(info.error());
  if (info->IsDir()) return std::unexpected(Errorf("read %s: is a directory", path));
  if (!info->IsRegular()) return std::unexpected(Errorf("open %s: not a regular file", path));
  sha256::Hash h;
  std::vector<char> buf(64 << 10);
  for (;;) {
    auto n = f->Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    h.Write(std::string_view(buf.data(), *n));
  }
  const sha256::Digest sum = h.Sum();
  return "sha256:" + hex::EncodeToString(std::span<const uint8_t>(sum));
}

}  // namespace

Result<std::vector<types::LocalSourceDigest>> LocalSourcePins(std::string_view entityDir,
                                                              const std::vector<std::string>& relativePaths) {
  std::vector<types::LocalSourceDigest> rows;
  rows.reserve(relativePaths.size());
  for (const std::string& rel : relativePaths) {
    auto d = fileDigest(pathscope::host::Join({entityDir, pathscope::host::FromSlash(rel)}));
    if (!d) return std::unexpected(Errorf("read the local source file %s: %w", rel, d.error()));
    rows.push_back({rel, std::move(*d)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return rows;
}

std::vector<localSourceDifference> localSourceDifferences(const std::vector<types::LocalSourceDigest>& recorded,
                                                          const std::vector<types::LocalSourceDigest>& current) {
  std::vector<localSourceDifference> out;
  for (const types::LocalSourceDigest& c : current) {
    auto it = std::find_if(recorded.begin(), recorded.end(), [&](const auto& r) { return r.Path == c.Path; });
    if (it == recorded.end()) {
      out.push_back({c.Path, c.Digest, ""});
    } else if (it->Digest != c.Digest) {
      out.push_back({c.Path, c.Digest, it->Digest});
    }
  }
  for (const types::LocalSourceDigest& r : recorded) {
    const bool present =
        std::any_of(current.begin(), current.end(), [&](const auto& c) { return c.Path == r.Path; });
    if (!present) out.push_back({r.Path, "", r.Digest});
  }
  return out;
}

Error CheckLocalSourcePins(std::string_view entityPath, const std::vector<types::LocalSourceDigest>& recorded,
                           const std::vector<types::LocalSourceDigest>& current) {
  if (recorded.empty()) return nullptr;
  const std::vector<localSourceDifference> differences = localSourceDifferences(recorded, current);
  if (differences.empty()) return nullptr;
  std::vector<std::string> details;
  for (const localSourceDifference& d : differences) {
    if (d.recorded.empty()) {
      details.push_back(Sprintf("file %s digests to %s and no pin is recorded for it", d.path, d.current));
    } else if (d.current.empty()) {
      details.push_back(Sprintf("file %s is no longer in the source and its recorded pin is %s", d.path, d.recorded));
    } else {
      details.push_back(Sprintf("file %s digests to %s and its recorded pin is %s", d.path, d.current, d.recorded));
    }
  }
  const errors::Identity& id = ErrLocalSourceContentMismatch();
  return errors::Raise(errors::kCatalogError, id,
                       errors::ComposeMessage(id, details,
                                              "If the source was changed on purpose, run `vorlane pin` on the "
                                              "entity to record its files again; otherwise restore the files"),
                       errors::SourceLocation{.File = std::string(entityPath)});
}

Error CheckSourcePin(const std::vector<types::SourceDigest>& recorded, lockfile::Lockfile* lockfile,
                     std::string_view lockPath, std::string_view kind, std::string_view url, std::string_view chart,
                     std::string_view moduleSubdir, std::string_view pinnedVersion, std::string_view requestedRef) {
  auto pin = std::find_if(recorded.begin(), recorded.end(), [&](const types::SourceDigest& r) {
    return r.Kind == kind && r.URL == url && r.Chart == chart && r.ModuleSubdir == moduleSubdir &&
           r.Version == pinnedVersion;
  });
  if (pin == recorded.end() || lockfile == nullptr) return nullptr;
  const lockfile::SourceArtifact* row =
      lockfile::FindSourceArtifact(*lockfile, kind, url, chart, moduleSubdir, pinnedVersion, requestedRef);
  if (row == nullptr) return nullptr;
  if (pin->Digest == row->Digest && pin->ManifestDigest == row->ManifestDigest) return nullptr;
  const bool digestDiffers = pin->Digest != row->Digest;
  const std::string field = digestDiffers ? "digest" : "manifest digest";
  const std::string& ours = digestDiffers ? pin->Digest : pin->ManifestDigest;
  const std::string& theirs = digestDiffers ? row->Digest : row->ManifestDigest;
  const std::vector<std::string> details = {
      Sprintf("source-artifact %s@%s", url, pinnedVersion.empty() ? requestedRef : pinnedVersion),
      Sprintf("the source pin recorded in %s has %s %s", kLockFileName, field, ours),
      Sprintf("the lockfile records %s", theirs),
  };
  const errors::Identity& id = oci::ErrFetchIntegrity();
  return errors::Raise(
      errors::kFetchError, id,
      errors::ComposeMessage(id, details, "remediation: restore entity.lock, or run `vorlane pin` on the entity to rewrite it"),
      errors::SourceLocation{.File = std::string(lockPath)});
}

}  // namespace vorlane::recipepin
