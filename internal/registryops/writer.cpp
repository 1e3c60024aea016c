#include <memory>

#include "internal/registryops/registryops.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::registryops {

namespace {

constexpr uint32_t kDirPerm = 0755;
constexpr uint32_t kFilePerm = 0644;

}  // namespace

IndexFS DefaultIndexFS() {
  IndexFS fs;
  fs.RemoveAll = [](const std::string& p) { return os::RemoveAll(p); };
  fs.MkdirAll = [](const std::string& p, uint32_t perm) { return os::MkdirAll(p, perm); };
  fs.WriteFile = [](const std::string& p, std::string_view data, uint32_t perm) {
    return os::WriteFile(p, data, perm);
  };
  fs.Remove = [](const std::string& p) { return os::Remove(p); };
  fs.Rename = [](const std::string& from, const std::string& to) { return os::Rename(from, to); };
  return fs;
}

Error WriteHostIndex(std::string_view root, std::string_view cacheDir, const os::Time& at, const HostIndex& index,
                     const IndexFS& fs) {
  const std::string dir = oci::IndexBasePath(root, cacheDir, index.Host);
  const std::string stamp = dir + ".updated";
  const std::string staging = dir + "~staging";
  const std::string retired = dir + "~retired";
  const std::string newStamp = dir + "~updated";

  const std::string scope = writescope::RootForCache(root, cacheDir);
  if (Error err = writescope::CheckDelete(scope, dir)) return err;
  for (const std::string* p : {&stamp, &staging, &retired, &newStamp}) {
    if (Error err = writescope::CheckWrite(scope, *p)) return err;
  }
  if (auto info = os::Lstat(stamp); info && info->IsDir()) {
    return Errorf("index timestamp write %s: is a directory", stamp);
  }

  for (const std::string* p : {&staging, &retired, &newStamp}) {
    if (Error err = fs.RemoveAll(*p)) return Errorf("index reset %s: %w", *p, err);
  }
  if (Error err = fs.MkdirAll(staging, kDirPerm)) return Errorf("index mkdir %s: %w", staging, err);

  for (const auto& rec : index.Records) {
    registryindex::RecordFile file;
    static_cast<registryindex::Record&>(file) = rec;
    if (auto it = index.Revalidations.find(rec.URI); it != index.Revalidations.end()) file.Revalidation = it->second;
    auto bytes = registryindex::EncodeRecordFile(file);
    if (!bytes) return Errorf("index marshal %s: %w", rec.Name, bytes.error());
    const std::string name = pathscope::host::Base(oci::IndexRepoPath(root, cacheDir, index.Host, rec.Name));
    const std::string path = pathscope::host::Join(staging, name);
    if (Error err = fs.WriteFile(path, *bytes, kFilePerm)) return Errorf("index write %s: %w", path, err);
  }

  if (Error err = fs.WriteFile(newStamp, os::FormatRFC3339(at) + "\n", kFilePerm)) {
    return Errorf("index timestamp write %s: %w", newStamp, err);
  }
  if (Error err = fs.Remove(stamp); err && !Is(err, os::ErrNotExist())) {
    return Errorf("index timestamp reset %s: %w", stamp, err);
  }
  if (Error err = fs.Rename(dir, retired); err && !Is(err, os::ErrNotExist())) return Errorf("index swap: %w", err);
  if (Error err = fs.Rename(staging, dir)) return Errorf("index swap: %w", err);
  if (Error err = fs.Rename(newStamp, stamp)) return Errorf("index timestamp write: %w", err);
  if (Error err = fs.RemoveAll(retired)) return Errorf("index reset %s: %w", retired, err);
  return nullptr;
}

}  // namespace vorlane::registryops
