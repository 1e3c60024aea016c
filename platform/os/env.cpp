#include "platform/os/env.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/errors.h"

extern char** environ;

namespace vorlane::os {

std::string Getenv(const std::string& key) { return LookupEnv(key).value_or(""); }

std::optional<std::string> LookupEnv(const std::string& key) {
  const char* v = getenv(key.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Error Setenv(const std::string& key, const std::string& value) {
  if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos ||
      value.find('\0') != std::string::npos) {
    return Error::Make<SyscallError>("setenv", FromErrno(EINVAL));
  }
  if (setenv(key.c_str(), value.c_str(), 1) != 0) return SyscallErr("setenv", errno);
  return Error();
}

Error Unsetenv(const std::string& key) {
  if (unsetenv(key.c_str()) != 0) return SyscallErr("unsetenv", errno);
  return Error();
}

std::vector<std::string> Environ() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; e++) out.emplace_back(*e);
  return out;
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

Result<int> TerminalWidth(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::unexpected(SyscallErr("ioctl", errno));
  if (ws.ws_col == 0) return std::unexpected(SyscallErr("ioctl", ENOTTY));
  return static_cast<int>(ws.ws_col);
}

}  // namespace vorlane::os
