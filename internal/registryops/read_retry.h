#pragma once

// The HTTP client of the index walk: reads the registry fails or drops in passing (a server
// error, a reset, an answer cut short) are asked again a few times before a repository is given
// up. Bodies of successful reads are read through inside the retries, so a body cut short is
// retried too; writes are never retried here.

#include <memory>

#include "internal/retry/retry.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/os/time.h"

namespace vorlane::registryops {

// Bodies up to this size are held in memory; the read takes one byte more to learn whether the
// body is longer.
inline constexpr size_t kReadThroughBytes = 4 * 1024 * 1024;

// pause: the wait before a read is first asked again (each later wait doubles it).
class readRetryingTransport final : public http::RoundTripper {
 public:
  explicit readRetryingTransport(std::shared_ptr<http::RoundTripper> base, os::Duration pause = retry::BaseDelay)
      : base(std::move(base)), pause(pause) {}
  Result<http::Response> RoundTrip(const http::Request& req) override;
  std::shared_ptr<http::RoundTripper> base;
  os::Duration pause;
};

// The egress client of the configuration over a readRetryingTransport pausing pause; refused
// with the offline condition itself when the configuration is offline.
Result<std::shared_ptr<http::Client>> retryingReadClient(const workspaceconfig::Config& config,
                                                         os::Duration pause = retry::BaseDelay);

}  // namespace vorlane::registryops
