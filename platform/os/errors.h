#pragma once

// Operating-system failures as Go words them: an errno with Go's lower-case text, wrapped in a
// path error ("open a.yaml: no such file or directory") or a syscall error ("pipe: too many open
// files"), matching the not-exist, exist and permission conditions with Is.

#include <string>

#include "platform/base/error.h"

namespace vorlane::os {

// The conditions a failure can be matched against with Is.
const Error& ErrNotExist();    // "file does not exist"
const Error& ErrExist();       // "file already exists"
const Error& ErrPermission();  // "permission denied"
const Error& ErrClosed();      // "file already closed"

// An errno value. Its text is Go's ("no such file or directory").
class Errno final : public ErrorNode {
 public:
  explicit Errno(int code) : code_(code) {}
  int Code() const { return code_; }
  std::string Text() const override;
  bool Is(const Error& target) const override;

 private:
  int code_;
};

// Go's text for an errno value.
std::string ErrnoText(int code);
Error FromErrno(int code);

// "op path: err".
class PathError final : public ErrorNode {
 public:
  PathError(std::string op, std::string path, Error err)
      : Op(std::move(op)), Path(std::move(path)), Err(std::move(err)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }

  std::string Op, Path;
  Error Err;
};

// "op old new: err", for rename and link.
class LinkError final : public ErrorNode {
 public:
  LinkError(std::string op, std::string oldPath, std::string newPath, Error err)
      : Op(std::move(op)), Old(std::move(oldPath)), New(std::move(newPath)), Err(std::move(err)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }

  std::string Op, Old, New;
  Error Err;
};

// "syscall: err", for calls that concern no path.
class SyscallError final : public ErrorNode {
 public:
  SyscallError(std::string syscall, Error err) : Syscall(std::move(syscall)), Err(std::move(err)) {}
  std::string Text() const override { return Syscall + ": " + Err.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }

  std::string Syscall;
  Error Err;
};

// A path error for op on path from errno code.
Error PathErr(std::string op, std::string path, int code);
Error SyscallErr(std::string syscall, int code);

}  // namespace vorlane::os
