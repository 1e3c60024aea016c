#include "platform/os/errors.h"

#include <cerrno>
#include <cstring>

namespace vorlane::os {

const Error& ErrNotExist() {
  static const Error e = New("file does not exist");
  return e;
}
const Error& ErrExist() {
  static const Error e = New("file already exists");
  return e;
}
const Error& ErrPermission() {
  static const Error e = New("permission denied");
  return e;
}
const Error& ErrClosed() {
  static const Error e = New("file already closed");
  return e;
}

std::string ErrnoText(int code) {
  // Go's own table differs from glibc's strerror in case and in a few words; the common ones are
  // spelled out, the rest follow glibc with a lower-case first letter as Go's table does.
  switch (code) {
    case 0: return "errno 0";
    case EPERM: return "operation not permitted";
    case ENOENT: return "no such file or directory";
    case EINTR: return "interrupted system call";
    case EIO: return "input/output error";
    case EBADF: return "bad file descriptor";
    case EAGAIN: return "resource temporarily unavailable";
    case ENOMEM: return "cannot allocate memory";
    case EACCES: return "permission denied";
    case EBUSY: return "device or resource busy";
    case EEXIST: return "file exists";
    case EXDEV: return "invalid cross-device link";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case EINVAL: return "invalid argument";
    case EMFILE: return "too many open files";
    case ENOSPC: return "no space left on device";
    case EROFS: return "read-only file system";
    case EPIPE: return "broken pipe";
    case ENAMETOOLONG: return "file name too long";
    case ENOTEMPTY: return "directory not empty";
    case ELOOP: return "too many levels of symbolic links";
    case ENOSYS: return "function not implemented";
    case ETXTBSY: return "text file busy";
    case ENOEXEC: return "exec format error";
    case ECHILD: return "no child processes";
    case ESRCH: return "no such process";
    case ENOTTY: return "inappropriate ioctl for device";
    default: break;
  }
  std::string text = std::strerror(code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string Errno::Text() const { return ErrnoText(code_); }

bool Errno::Is(const Error& target) const {
  if (target == ErrNotExist()) return code_ == ENOENT;
  if (target == ErrExist()) return code_ == EEXIST || code_ == ENOTEMPTY;
  if (target == ErrPermission()) return code_ == EACCES || code_ == EPERM;
  return false;
}

Error FromErrno(int code) { return Error::Make<Errno>(code); }

std::string PathError::Text() const { return Op + " " + Path + ": " + Err.Text(); }

std::string LinkError::Text() const { return Op + " " + Old + " " + New + ": " + Err.Text(); }

Error PathErr(std::string op, std::string path, int code) {
  return Error::Make<PathError>(std::move(op), std::move(path), FromErrno(code));
}

Error SyscallErr(std::string syscall, int code) {
  return Error::Make<SyscallError>(std::move(syscall), FromErrno(code));
}

}  // namespace vorlane::os
