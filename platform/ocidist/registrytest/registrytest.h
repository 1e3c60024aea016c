#pragma once

// A real registry for tests: the docker-registry program started on 127.0.0.1 (a free port,
// filesystem storage in a temporary directory, deletion enabled), ready once GET /v2/ answers,
// stopped by its process id. Anonymous, or with htpasswd users.

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/base/error.h"

namespace vorlane::registrytest {

struct Options {
  // user -> password; empty: anonymous.
  std::map<std::string, std::string> Users;
};

class LocalRegistry {
 public:
  // Starts the registry; StartError tells when it could not.
  explicit LocalRegistry(Options options = {});
  ~LocalRegistry();
  LocalRegistry(const LocalRegistry&) = delete;
  LocalRegistry& operator=(const LocalRegistry&) = delete;

  const Error& StartError() const { return err_; }
  // "127.0.0.1:<port>".
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }

  // Whether the program is installed at all (a test skips otherwise).
  static bool Available();

 private:
  Error start(const Options& options);
  Error err_;
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A port nobody listens on at the time of asking.
int FreePort();

}  // namespace vorlane::registrytest
