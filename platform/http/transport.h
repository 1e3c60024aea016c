#pragma once

// The libcurl transport: HTTP/1.1, connections kept and reused across requests and threads, TLS
// always verified (against the system store, or only the CAs given as PEM), proxies chosen per
// request, no transparent decompression. RoundTrip returns once the headers are in; the body is
// pulled from the connection as the caller reads it, a bounded amount at a time. The request's
// context ends it at any stage.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/client.h"

namespace vorlane::http {

// Opens and starts libcurl now, which the transport otherwise does on its first request; an
// error when it cannot be loaded. Later calls give the same answer.
Error Init();

// The proxy for a request's URL, or none for a direct connection.
using ProxyFunc = std::function<Result<std::optional<URL>>(const URL& target)>;

struct TransportOptions {
  os::Duration DialTimeout = std::chrono::seconds(30);
  os::Duration TLSHandshakeTimeout = std::chrono::seconds(10);
  // From the request being written to the status line; zero means no limit.
  os::Duration ResponseHeaderTimeout{0};
  os::Duration IdleConnTimeout = std::chrono::seconds(90);
  uint64_t MaxResponseHeaderBytes = 1 << 20;
  // PEM certificates that replace the system store; empty: the system store.
  std::string RootCAsPEM;
  // Name resolution overrides: "host:port:address" (libcurl's resolve list), so that a test
  // reaches 127.0.0.1 under a name that is not loopback.
  std::vector<std::string> Resolve;
  // Empty: ProxyFromEnvironment.
  ProxyFunc Proxy;
};

class CurlTransport final : public RoundTripper, public std::enable_shared_from_this<CurlTransport> {
 public:
  explicit CurlTransport(TransportOptions options = {});
  ~CurlTransport() override;

  // The process-wide transport with the default options.
  static std::shared_ptr<CurlTransport> Default();
  // A transport with other options that shares this one's connections (name resolution
  // overrides of its own keep theirs apart).
  std::shared_ptr<CurlTransport> With(TransportOptions options) const;
  const TransportOptions& Options() const { return opts_; }

  Result<Response> RoundTrip(const Request& req) override;

  struct Shared;

 private:
  CurlTransport(TransportOptions options, std::shared_ptr<Shared> shared);
  TransportOptions opts_;
  std::shared_ptr<Shared> shared_;
};

// "EOF": the server closed the connection without answering.
const Error& ErrEmptyReply();

// Go's rules for HTTP_PROXY, HTTPS_PROXY and NO_PROXY (either letter case, upper first): https
// URLs use HTTPS_PROXY, http URLs HTTP_PROXY; "localhost", loopback addresses and NO_PROXY
// matches (names with their subdomains, addresses, CIDR ranges, optional ports, "*") go direct.
struct ProxyConfig {
  std::string HTTPProxy, HTTPSProxy, NoProxy;
  bool CGI = false;  // REQUEST_METHOD set: HTTP_PROXY is refused
};
ProxyConfig ProxyConfigFromEnvironment();
ProxyFunc ProxyFuncFor(const ProxyConfig& config);
// The environment's proxy rules, read once per process.
Result<std::optional<URL>> ProxyFromEnvironment(const URL& target);

}  // namespace vorlane::http
