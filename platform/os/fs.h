#pragma once

// Files and directories. Every failure is a path error ("open a.yaml: no such file or
// directory") that matches ErrNotExist / ErrExist / ErrPermission with Is.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/context.h"
#include "platform/os/errors.h"
#include "platform/os/time.h"

namespace vorlane::os {

enum class FileType : uint8_t { kRegular, kDir, kSymlink, kNamedPipe, kSocket, kDevice, kCharDevice, kOther };

struct FileInfo {
  std::string Name;  // the last element of the path
  int64_t Size = 0;
  uint32_t Perm = 0;  // permission bits, with setuid, setgid and sticky
  FileType Type = FileType::kRegular;
  Time ModTime;
  uint64_t Dev = 0, Ino = 0;

  bool IsDir() const { return Type == FileType::kDir; }
  bool IsRegular() const { return Type == FileType::kRegular; }
  bool IsSymlink() const { return Type == FileType::kSymlink; }
};

// Follows links / does not follow the last one.
Result<FileInfo> Stat(const std::string& path);
Result<FileInfo> Lstat(const std::string& path);
// Whether the two describe the same file (device and inode).
bool SameFile(const FileInfo& a, const FileInfo& b);
// The text of a symbolic link.
Result<std::string> Readlink(const std::string& path);
// The path with every symbolic link resolved, as Go's filepath.EvalSymlinks: relative stays
// relative, the result is cleaned, every element must exist.
Result<std::string> EvalSymlinks(const std::string& path);

struct DirEntry {
  std::string Name;
  FileType Type = FileType::kRegular;  // of the entry itself (a link is kSymlink)
  bool IsDir() const { return Type == FileType::kDir; }
};

// The entries of a directory sorted by name (bytewise), without "." and "..".
Result<std::vector<DirEntry>> ReadDir(const std::string& path);

// What a walk function returns to skip a directory's contents, or to stop the walk, without
// failing it.
const Error& SkipDir();
const Error& SkipAll();

// Visits root and everything below it in lexical order, not following symbolic links, as Go's
// filepath.WalkDir: fn sees each path with its entry; a failure to read root or a directory is
// passed to fn (a second call for a directory that could not be listed) to return or swallow.
using WalkDirFunc = std::function<Error(const std::string& path, const DirEntry* entry, const Error& err)>;
Error WalkDir(const std::string& root, const WalkDirFunc& fn);

Error Mkdir(const std::string& path, uint32_t perm);
Error MkdirAll(const std::string& path, uint32_t perm);
Error Remove(const std::string& path);
// Removes path and everything below it; a path that does not exist is no failure.
Error RemoveAll(const std::string& path);
Error Rename(const std::string& from, const std::string& to);
Error Chmod(const std::string& path, uint32_t perm);
Error Symlink(const std::string& target, const std::string& link);

Result<Bytes> ReadFile(const std::string& path);
Result<std::string> ReadTextFile(const std::string& path);
// Creates or truncates path (perm applies to a new file, before the umask).
Error WriteFile(const std::string& path, std::string_view data, uint32_t perm);
// Writes path whole through a temporary file in the same directory and a rename, so that a
// reader sees the old content or the new, never a part.
Error WriteFileAtomic(const std::string& path, std::string_view data, uint32_t perm);

// The directory for temporary files: $TMPDIR, else /tmp.
std::string TempDir();
Result<std::string> Getwd();

// An open file, closed when the last owner drops it.
class File {
 public:
  File() = default;
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)), name_(std::move(o.name_)) {}
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  static Result<File> Open(const std::string& path);    // read only
  static Result<File> Create(const std::string& path);  // write, create, truncate; 0666
  // flags: O_RDONLY, O_WRONLY, O_RDWR with O_CREAT, O_EXCL, O_TRUNC, O_APPEND (close-on-exec is
  // always added).
  static Result<File> OpenFile(const std::string& path, int flags, uint32_t perm);

  Error Write(std::string_view data);  // all of it
  // Reads up to buf.size() bytes; 0 at the end of the file.
  Result<size_t> Read(std::span<char> buf);
  Result<std::string> ReadAll();
  Error Sync();
  Result<FileInfo> Stat() const;
  Error Close();

  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string name_;
};

// A new file in dir (TempDir() when empty) named after pattern, whose last "*" is replaced by a
// random text (appended when there is none); opened for reading and writing, mode 0600.
Result<File> CreateTemp(const std::string& dir, std::string_view pattern);
// The same for a directory, mode 0700; its path.
Result<std::string> MkdirTemp(const std::string& dir, std::string_view pattern);

// Advisory whole-file locks (open-file-description locks: held per open file, released when it
// closes, exclusive also between threads of one process that open the file separately).
enum class LockMode : uint8_t { kShared, kExclusive };
// Blocks until the lock is held or ctx ends (then the context's error).
Error Lock(const Context& ctx, const File& f, LockMode mode);
// Takes the lock if it is free; false when another holder has it.
Result<bool> TryLock(const File& f, LockMode mode);
Error Unlock(const File& f);

}  // namespace vorlane::os
