#pragma once

// What the package's registry tests share: an empty credential store for the test's duration (so
// no developer's ~/.docker leaks in), the egress client, and byte views.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pkg/egress/egress.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/http/client.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"

namespace vorlane::oci::peertest {

inline std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string textOf(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

class emptyCredentials {
 public:
  emptyCredentials() {
    dir_ = *os::MkdirTemp(os::TempDir(), "oci-creds-");
    old_ = os::LookupEnv("DOCKER_CONFIG");
    (void)os::Setenv("DOCKER_CONFIG", dir_);
  }
  ~emptyCredentials() {
    if (old_) {
      (void)os::Setenv("DOCKER_CONFIG", *old_);
    } else {
      (void)os::Unsetenv("DOCKER_CONFIG");
    }
    (void)os::RemoveAll(dir_);
  }
  emptyCredentials(const emptyCredentials&) = delete;
  emptyCredentials& operator=(const emptyCredentials&) = delete;

 private:
  std::string dir_;
  std::optional<std::string> old_;
};

inline std::shared_ptr<http::Client> egressClient() { return *egress::HTTPClient(workspaceconfig::Config{}); }

}  // namespace vorlane::oci::peertest
