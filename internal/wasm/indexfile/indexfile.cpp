#include "internal/wasm/indexfile/indexfile.h"

#include "internal/wasm/filelock/filelock.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::wasm::indexfile {

std::string LockPath(const std::string& path, const Names& names) {
  return pathscope::host::Join({pathscope::host::Dir(path), names.lock});
}

Result<std::optional<std::string>> Read(const std::string& path) {
  auto text = os::ReadTextFile(path);
  if (!text) {
    if (Is(text.error(), os::ErrNotExist())) return std::optional<std::string>();
    return std::unexpected(text.error());
  }
  return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::string>> readShared(const os::Context& ctx, const std::string& path, const Names& names) {
  filelock::Acquired lock = filelock::LockShared(ctx, LockPath(path, names));
  if (Error err = lock.ok ? Error() : ctx.Err()) return std::unexpected(err);
  auto text = Read(path);
  lock.release();
  return text;
}

Error WriteAtomic(const std::string& path, const Names& names, std::string_view data) {
  auto tmp = os::CreateTemp(pathscope::host::Dir(path), std::string(names.tempPrefix) + "*.tmp");
  if (!tmp) return tmp.error();
  const std::string tmpPath = tmp->Name();
  Error err = tmp->Write(data);
  if (Error closed = tmp->Close(); !err) err = closed;
  if (!err) err = os::Rename(tmpPath, path);
  if (err) (void)os::Remove(tmpPath);
  return err;
}

Error update(const os::Context& ctx, const std::string& path, const Names& names,
             const std::function<Result<std::string>(const Result<std::optional<std::string>>&)>& rewrite) {
  if (Error err = os::MkdirAll(pathscope::host::Dir(path), 0755)) return err;
  filelock::Acquired lock = filelock::Lock(ctx, LockPath(path, names));
  if (Error err = lock.ok ? Error() : ctx.Err()) return err;
  Result<std::string> data = rewrite(Read(path));
  Error err = data ? WriteAtomic(path, names, *data) : data.error();
  lock.release();
  return err;
}

}  // namespace vorlane::wasm::indexfile
