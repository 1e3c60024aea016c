#include "internal/registryindex/index.h"

#include <algorithm>

#include "pkg/oci/cache_slots.h"
#include "pkg/oci/oci.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/readscope/readscope.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/writer.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/record/json.h"

namespace vorlane::registryindex {

namespace {

class unreadError final : public ErrorNode {
 public:
  explicit unreadError(Error err) : err_(std::move(err)) {}
  std::string Text() const override { return err_.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(err_); }

 private:
  Error err_;
};

}  // namespace

bool operator==(const VersionDeprecation& a, const VersionDeprecation& b) {
  auto same = [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); };
  return a.Version == b.Version && a.Marker == b.Marker && same(a.Signer, b.Signer);
}

bool operator==(const PublishedVersion& a, const PublishedVersion& b) {
  auto same = [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); };
  return a.Version == b.Version && a.ManifestDigest == b.ManifestDigest && same(a.Signer, b.Signer) &&
         a.PublishedAt == b.PublishedAt && a.PublishedAtSource == b.PublishedAtSource;
}

const Error& ErrNotBuilt() {
  static const Error err = New("no local index has been built for this registry");
  return err;
}

bool IsNotBuilt(const Error& err) { return Is(err, ErrNotBuilt()); }

Error Unread(Error err) {
  if (!err) return err;
  return Error(std::make_shared<unreadError>(std::move(err)));
}

bool IsUnread(const Error& err) { return As<unreadError>(err) != nullptr; }

bool IsAbsent(const Error& err) {
  return err && (Is(err, ocidist::ErrNotFound()) || Is(err, oci::ErrFetchNotFound()));
}

bool Record::CoversVersions() const {
  if (Published.size() != Versions.size()) return false;
  for (size_t i = 0; i < Published.size(); ++i) {
    if (Published[i].Version != Versions[i] || Published[i].ManifestDigest.empty()) return false;
  }
  return true;
}

bool LessRecordURIVersion(const Record& a, const Record& b) {
  if (a.URI != b.URI) return a.URI < b.URI;
  return a.Version < b.Version;
}

void SortRecords(std::vector<Record>& records) {
  std::stable_sort(records.begin(), records.end(), LessRecordURIVersion);
}

Result<std::string> EncodeRecordFile(const RecordFile& file) {
  auto compact = record::MarshalJSON(file);
  if (!compact) return compact;
  std::string out = json::IndentCompact(*compact, "", "  ");
  out.push_back('\n');
  return out;
}

Result<Loaded> LoadHost(std::string_view root, std::string_view cacheDir, std::string_view host) {
  const std::string dir = oci::IndexBasePath(root, cacheDir, host);
  const std::string scope = writescope::RootForCache(root, cacheDir);
  auto check = [&](const std::string& target) { return readscope::CheckCacheRead(scope, target); };

  if (Error err = check(dir)) return std::unexpected(err);
  auto entries = os::ReadDir(dir);
  if (!entries) {
    if (Is(entries.error(), os::ErrNotExist())) return std::unexpected(ErrNotBuilt());
    return std::unexpected(Errorf("read index %s: %w", dir, entries.error()));
  }
  Loaded loaded;
  loaded.Host = std::string(host);
  for (const auto& entry : *entries) {
    if (entry.IsDir() || !strings::HasSuffix(entry.Name, ".json")) continue;
    const std::string path = pathscope::host::Join(dir, entry.Name);
    if (Error err = check(path)) return std::unexpected(err);
    // A link to a directory is not a record either.
    if (entry.Type == os::FileType::kSymlink) {
      auto info = os::Stat(path);
      if (info && info->IsDir()) continue;
    }
    auto data = os::ReadTextFile(path);
    if (!data) return std::unexpected(Errorf("read index %s: %w", path, data.error()));
    RecordFile file;
    if (Error err = record::UnmarshalJSON(*data, file)) {
      return std::unexpected(Errorf("parse index %s: %w", path, err));
    }
    if (file.Revalidation) {
      if (!loaded.Revalidations) loaded.Revalidations.emplace();
      (*loaded.Revalidations)[file.URI] = *file.Revalidation;
    }
    loaded.Records.push_back(static_cast<Record&&>(std::move(file)));
  }
  SortRecords(loaded.Records);

  const std::string stamp = dir + ".updated";
  if (Error err = check(stamp)) return std::unexpected(err);
  auto text = os::ReadTextFile(stamp);
  if (!text) {
    if (!Is(text.error(), os::ErrNotExist())) {
      return std::unexpected(Errorf("read index timestamp %s: %w", stamp, text.error()));
    }
    return loaded;
  }
  auto at = os::ParseRFC3339(strings::TrimSpace(*text));
  if (!at) return std::unexpected(Errorf("parse index timestamp %s: %w", stamp, at.error()));
  loaded.LastUpdated = *at;
  loaded.HasTimestamp = true;
  return loaded;
}

}  // namespace vorlane::registryindex
