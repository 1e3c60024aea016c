#include "platform/os/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/os/path.h"
#include "platform/os/random.h"

namespace vorlane::os {

namespace {

FileType typeOf(mode_t m) {
  switch (m & S_IFMT) {
    case S_IFREG: return FileType::kRegular;
    case S_IFDIR: return FileType::kDir;
    case S_IFLNK: return FileType::kSymlink;
    case S_IFIFO: return FileType::kNamedPipe;
    case S_IFSOCK: return FileType::kSocket;
    case S_IFBLK: return FileType::kDevice;
    case S_IFCHR: return FileType::kCharDevice;
    default: return FileType::kOther;
  }
}

FileInfo infoOf(const struct stat& st, const std::string& path) {
  FileInfo fi;
  fi.Name = filepath::Base(path);
  fi.Size = st.st_size;
  fi.Perm = st.st_mode & 07777;
  fi.Type = typeOf(st.st_mode);
  fi.ModTime = Time{st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec), 0};
  fi.Dev = st.st_dev;
  fi.Ino = st.st_ino;
  return fi;
}

template <class F>
auto retryEINTR(F call) {
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Removes name inside the directory parent (path names it in messages). A directory is entered
// only through a descriptor opened relative to its parent without following a link, so an entry
// swapped for a symbolic link meanwhile is unlinked, never entered, and the depth of the tree is
// not bounded by the longest path the system accepts.
Error removeAllAt(int parent, const std::string& name, const std::string& path) {
  if (unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return Error();
  int unlinkErr = errno;
  // EISDIR: a directory. EPERM / EACCES: perhaps a directory in a parent we cannot write.
  if (unlinkErr != EISDIR && unlinkErr != EPERM && unlinkErr != EACCES) return PathErr("unlinkat", path, unlinkErr);
  struct stat st;
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Error();
    return PathErr("fstatat", path, errno);
  }
  if (!S_ISDIR(st.st_mode)) return PathErr("unlinkat", path, unlinkErr);
  Error first;
  int fd = retryEINTR([&] { return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT) return Error();
    first = PathErr("openat", path, errno);
  } else if (DIR* dir = fdopendir(fd); dir == nullptr) {
    first = PathErr("fdopendir", path, errno);
    close(fd);
  } else {
    // All names first: removing while reading may make the listing skip entries.
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      dirent* e = readdir(dir);
      if (e == nullptr) {
        if (errno != 0) first = PathErr("readdirent", path, errno);
        break;
      }
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    for (const std::string& n : names) {
      Error err = removeAllAt(dirfd(dir), n, path + "/" + n);
      if (err && !first) first = err;
    }
    closedir(dir);
  }
  if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return Error();
  if (first) return first;
  return PathErr("unlinkat", path, errno);
}

// The pattern split at its last "*", refused when it holds a separator.
Result<std::pair<std::string, std::string>> splitPattern(std::string_view op, std::string_view pattern) {
  if (pattern.find('/') != std::string_view::npos) {
    return std::unexpected(Error::Make<PathError>(std::string(op), std::string(pattern),
                                                  New("pattern contains path separator")));
  }
  size_t star = pattern.rfind('*');
  if (star == std::string_view::npos) return std::make_pair(std::string(pattern), std::string());
  return std::make_pair(std::string(pattern.substr(0, star)), std::string(pattern.substr(star + 1)));
}

std::string randomSuffix() {
  auto bytes = RandomBytes(4);
  uint32_t v = 0;
  if (bytes) {
    for (uint8_t b : *bytes) v = v << 8 | b;
  }
  return std::to_string(v);
}

std::string joinDir(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::unexpected(PathErr("stat", path, errno));
  return infoOf(st, path);
}

Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::unexpected(PathErr("lstat", path, errno));
  return infoOf(st, path);
}

bool SameFile(const FileInfo& a, const FileInfo& b) { return a.Dev == b.Dev && a.Ino == b.Ino; }

Result<std::string> Readlink(const std::string& path) {
  for (size_t size = 256;; size *= 2) {
    std::string buf(size, '\0');
    ssize_t n = readlink(path.c_str(), buf.data(), size);
    if (n < 0) return std::unexpected(PathErr("readlink", path, errno));
    if (static_cast<size_t>(n) < size) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
  }
}

Result<std::string> EvalSymlinks(const std::string& input) {
  std::string path = input;
  size_t volLen = 0;
  if (!path.empty() && path[0] == '/') volLen = 1;
  std::string vol = path.substr(0, volLen);
  std::string dest = vol;
  int linksWalked = 0;
  for (size_t start = volLen, end = volLen; start < path.size(); start = end) {
    while (start < path.size() && path[start] == '/') start++;
    end = start;
    while (end < path.size() && path[end] != '/') end++;
    if (end == start) break;
    std::string_view part(path.data() + start, end - start);
    if (part == ".") continue;
    if (part == "..") {
      // Back up one element of dest when there is one that is not itself a kept "..".
      ptrdiff_t r = static_cast<ptrdiff_t>(dest.size()) - 1;
      while (r >= static_cast<ptrdiff_t>(volLen) && dest[static_cast<size_t>(r)] != '/') r--;
      if (r < static_cast<ptrdiff_t>(volLen) || dest.substr(static_cast<size_t>(r + 1)) == "..") {
        if (dest.size() > volLen) dest += '/';
        dest += "..";
      } else {
        dest.resize(static_cast<size_t>(r));
      }
      continue;
    }
    if (!dest.empty() && dest.back() != '/') dest += '/';
    dest += part;
    struct stat st;
    if (lstat(dest.c_str(), &st) != 0) return std::unexpected(PathErr("lstat", dest, errno));
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISDIR(st.st_mode) && end < path.size()) return std::unexpected(PathErr("lstat", dest, ENOTDIR));
      continue;
    }
    if (++linksWalked > 255) return std::unexpected(New("EvalSymlinks: too many links"));
    auto link = Readlink(dest);
    if (!link) return std::unexpected(link.error());
    path = *link + path.substr(end);
    if (!link->empty() && (*link)[0] == '/') {
      dest = "/";
      end = 1;
      vol = "/";
      volLen = 1;
    } else {
      ptrdiff_t r = static_cast<ptrdiff_t>(dest.size()) - 1;
      while (r >= static_cast<ptrdiff_t>(volLen) && dest[static_cast<size_t>(r)] != '/') r--;
      if (r < static_cast<ptrdiff_t>(volLen)) {
        dest = vol;
      } else {
        dest.resize(static_cast<size_t>(r));
      }
      end = 0;
    }
  }
  return filepath::Clean(dest);
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(PathErr("open", path, errno));
  std::vector<DirEntry> out;
  for (;;) {
    errno = 0;
    dirent* e = readdir(dir);
    if (e == nullptr) {
      if (errno != 0) {
        int code = errno;
        closedir(dir);
        return std::unexpected(PathErr("readdirent", path, code));
      }
      break;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name), FileType::kOther};
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(joinDir(path, entry.Name).c_str(), &st) != 0) continue;  // gone meanwhile
      entry.Type = typeOf(st.st_mode);
    } else {
      entry.Type = typeOf(DTTOIF(e->d_type));
    }
    out.push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  return out;
}

const Error& SkipDir() {
  static const Error e = New("skip this directory");
  return e;
}

const Error& SkipAll() {
  static const Error e = New("skip everything and stop the walk");
  return e;
}

namespace {

Error walkDir(const std::string& path, const DirEntry& d, const WalkDirFunc& fn) {
  if (Error err = fn(path, &d, Error()); err || !d.IsDir()) {
    if (err == SkipDir() && d.IsDir()) return Error();
    return err;
  }
  auto entries = ReadDir(path);
  if (!entries) {
    Error err = fn(path, &d, entries.error());
    if (err) {
      if (err == SkipDir()) return Error();
      return err;
    }
    return Error();
  }
  for (const DirEntry& e : *entries) {
    std::string child = filepath::Join({path, e.Name});
    if (Error err = walkDir(child, e, fn)) {
      if (err == SkipDir()) break;
      return err;
    }
  }
  return Error();
}

}  // namespace

Error WalkDir(const std::string& root, const WalkDirFunc& fn) {
  auto info = Lstat(root);
  Error err;
  if (!info) {
    err = fn(root, nullptr, info.error());
  } else {
    DirEntry d{info->Name, info->Type};
    err = walkDir(root, d, fn);
  }
  if (err == SkipDir() || err == SkipAll()) return Error();
  return err;
}

Error Mkdir(const std::string& path, uint32_t perm) {
  if (mkdir(path.c_str(), perm) != 0) return PathErr("mkdir", path, errno);
  return Error();
}

Error MkdirAll(const std::string& path, uint32_t perm) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error();
    return PathErr("mkdir", path, ENOTDIR);
  }
  // Make the parent first.
  size_t i = path.size();
  while (i > 0 && path[i - 1] == '/') i--;
  while (i > 0 && path[i - 1] != '/') i--;
  if (i > 1) {
    if (Error err = MkdirAll(path.substr(0, i - 1), perm)) return err;
  }
  if (mkdir(path.c_str(), perm) != 0) {
    int code = errno;
    // Someone else may have made it meanwhile.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error();
    return PathErr("mkdir", path, code);
  }
  return Error();
}

Error Remove(const std::string& path) {
  if (unlink(path.c_str()) == 0) return Error();
  int e1 = errno;
  if (rmdir(path.c_str()) == 0) return Error();
  int e2 = errno;
  // Report the more telling failure, as Go does: rmdir's unless the path is not a directory.
  return PathErr("remove", path, e2 == ENOTDIR ? e1 : e2);
}

Error RemoveAll(const std::string& path) {
  if (path.empty()) return Error();
  if (path == "." || filepath::Base(path) == "." || filepath::Base(path) == "..") {
    return PathErr("RemoveAll", path, EINVAL);
  }
  if (Error err = Remove(path); !err || Is(err, ErrNotExist())) return Error();
  // The last element is removed through its parent; the parent's own path may hold links.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.rfind('/');
  std::string parentDir = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  int parent = retryEINTR([&] { return open(parentDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (parent < 0) {
    if (errno == ENOENT) return Error();
    return PathErr("open", parentDir, errno);
  }
  Error err = removeAllAt(parent, base, path);
  close(parent);
  return err;
}

Error Rename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return Error::Make<LinkError>("rename", from, to, FromErrno(errno));
  return Error();
}

Error Chmod(const std::string& path, uint32_t perm) {
  if (chmod(path.c_str(), perm) != 0) return PathErr("chmod", path, errno);
  return Error();
}

Error Symlink(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) return Error::Make<LinkError>("symlink", target, link, FromErrno(errno));
  return Error();
}

Result<std::string> ReadTextFile(const std::string& path) {
  auto f = File::Open(path);
  if (!f) return std::unexpected(f.error());
  return f->ReadAll();
}

Result<Bytes> ReadFile(const std::string& path) {
  auto text = ReadTextFile(path);
  if (!text) return std::unexpected(text.error());
  return Bytes(text->begin(), text->end());
}

Error WriteFile(const std::string& path, std::string_view data, uint32_t perm) {
  auto f = File::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, perm);
  if (!f) return f.error();
  Error err = f->Write(data);
  Error closeErr = f->Close();
  return err ? err : closeErr;
}

Error WriteFileAtomic(const std::string& path, std::string_view data, uint32_t perm) {
  std::string dir = filepath::Dir(path);
  auto tmp = CreateTemp(dir, "." + filepath::Base(path) + ".tmp-*");
  if (!tmp) return tmp.error();
  std::string tmpName = tmp->Name();
  Error err = tmp->Write(data);
  if (!err && fchmod(tmp->Fd(), perm) != 0) err = PathErr("chmod", tmpName, errno);
  if (!err) err = tmp->Sync();
  if (Error c = tmp->Close(); !err) err = c;
  if (!err) err = Rename(tmpName, path);
  if (err) unlink(tmpName.c_str());
  return err;
}

std::string TempDir() {
  const char* env = getenv("TMPDIR");
  if (env != nullptr && *env != '\0') return env;
  return "/tmp";
}

Result<std::string> Getwd() {
  std::string buf(PATH_MAX, '\0');
  if (getcwd(buf.data(), buf.size()) == nullptr) return std::unexpected(SyscallErr("getwd", errno));
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    name_ = std::move(o.name_);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) close(fd_);
}

Result<File> File::Open(const std::string& path) { return OpenFile(path, O_RDONLY, 0); }

Result<File> File::Create(const std::string& path) { return OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, 0666); }

Result<File> File::OpenFile(const std::string& path, int flags, uint32_t perm) {
  int fd = retryEINTR([&] { return open(path.c_str(), flags | O_CLOEXEC, perm); });
  if (fd < 0) return std::unexpected(PathErr("open", path, errno));
  return File(fd, path);
}

Error File::Write(std::string_view data) {
  if (fd_ < 0) return Error::Make<PathError>("write", name_, ErrClosed());
  while (!data.empty()) {
    ssize_t n = retryEINTR([&] { return write(fd_, data.data(), data.size()); });
    if (n < 0) return PathErr("write", name_, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

Result<size_t> File::Read(std::span<char> buf) {
  if (fd_ < 0) return std::unexpected(Error::Make<PathError>("read", name_, ErrClosed()));
  ssize_t n = retryEINTR([&] { return read(fd_, buf.data(), buf.size()); });
  if (n < 0) return std::unexpected(PathErr("read", name_, errno));
  return static_cast<size_t>(n);
}

Result<std::string> File::ReadAll() {
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

Error File::Sync() {
  if (fd_ < 0) return Error::Make<PathError>("sync", name_, ErrClosed());
  if (fsync(fd_) != 0) return PathErr("sync", name_, errno);
  return Error();
}

Result<FileInfo> File::Stat() const {
  if (fd_ < 0) return std::unexpected(Error::Make<PathError>("stat", name_, ErrClosed()));
  struct stat st;
  if (fstat(fd_, &st) != 0) return std::unexpected(PathErr("stat", name_, errno));
  return infoOf(st, name_);
}

Error File::Close() {
  if (fd_ < 0) return Error::Make<PathError>("close", name_, ErrClosed());
  int fd = std::exchange(fd_, -1);
  if (close(fd) != 0 && errno != EINTR) return PathErr("close", name_, errno);
  return Error();
}

Result<File> CreateTemp(const std::string& dir, std::string_view pattern) {
  std::string base = dir.empty() ? TempDir() : dir;
  auto parts = splitPattern("createtemp", pattern);
  if (!parts) return std::unexpected(parts.error());
  for (int tries = 0;; tries++) {
    std::string name = joinDir(base, parts->first + randomSuffix() + parts->second);
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return File(fd, name);
    if (errno == EEXIST && tries < 10000) continue;
    return std::unexpected(PathErr("open", joinDir(base, parts->first + "*" + parts->second), errno));
  }
}

Result<std::string> MkdirTemp(const std::string& dir, std::string_view pattern) {
  std::string base = dir.empty() ? TempDir() : dir;
  auto parts = splitPattern("mkdirtemp", pattern);
  if (!parts) return std::unexpected(parts.error());
  for (int tries = 0;; tries++) {
    std::string name = joinDir(base, parts->first + randomSuffix() + parts->second);
    if (mkdir(name.c_str(), 0700) == 0) return name;
    if (errno == EEXIST && tries < 10000) continue;
    return std::unexpected(PathErr("mkdirtemp", joinDir(base, parts->first + "*" + parts->second), errno));
  }
}

namespace {

int ofdLock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // the whole file, however long it grows
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
}

const char* lockOp(LockMode mode) { return mode == LockMode::kShared ? "RLock" : "Lock"; }
short lockType(LockMode mode) { return mode == LockMode::kShared ? F_RDLCK : F_WRLCK; }

}  // namespace

Result<bool> TryLock(const File& f, LockMode mode) {
  if (ofdLock(f.Fd(), lockType(mode), false) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  return std::unexpected(PathErr(lockOp(mode), f.Name(), errno));
}

Error Lock(const Context& ctx, const File& f, LockMode mode) {
  if (Error err = ctx.Err()) return err;
  if (!ctx.Node()->cancel) {
    // Nothing can interrupt the wait: let the kernel queue us.
    if (retryEINTR([&] { return ofdLock(f.Fd(), lockType(mode), true); }) != 0) {
      return PathErr(lockOp(mode), f.Name(), errno);
    }
    return Error();
  }
  // A wait the context can end: poll, backing off to 50 milliseconds between tries.
  Duration pause = std::chrono::milliseconds(1);
  for (;;) {
    auto got = TryLock(f, mode);
    if (!got) return got.error();
    if (*got) return Error();
    if (ctx.Done().WaitFor(pause)) return ctx.Err();
    pause = std::min<Duration>(pause * 2, std::chrono::milliseconds(50));
  }
}

Error Unlock(const File& f) {
  if (ofdLock(f.Fd(), F_UNLCK, false) != 0) return PathErr("Unlock", f.Name(), errno);
  return Error();
}

}  // namespace vorlane::os
