#pragma once

// The HTTP server over cpp-httplib: routes by method and path (a path ending in "/" also takes
// everything below it), one listener on an address given as "host:port" (port 0 picks one and
// Port() tells it), TLS from PEM in memory, limits on request bodies, concurrent requests and
// time-outs, responses written whole or streamed with each flush sent at once, and a graceful
// stop under a deadline.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/error.h"
#include "platform/http/header.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::http {

struct ServerRequest {
  os::Context Ctx;  // ends when the server is stopped past its grace
  std::string Method;
  std::string Target;  // as sent: path and query
  std::string Path;    // without the query
  std::string RawQuery;
  std::string Host;
  Header Headers;
  std::string Body;  // read whole, within the body cap
  std::string RemoteAddr;  // "ip:port"
};

// A response in progress, streamed: each Flush sends what was written since.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  virtual Error Write(std::string_view data) = 0;
  virtual Error Flush() = 0;
  // Ends when the client has gone away or the server is stopped.
  virtual const os::Context& Ctx() const = 0;
};

class ResponseWriter {
 public:
  Header& Headers() { return headers_; }
  void WriteHeader(int status) { status_ = status; }
  void Write(std::string_view data) { body_.append(data); }
  // Answers with the status and headers set so far, then runs fn to write the body as a stream
  // (chunked). fn runs after the handler has returned, so it must own what it uses.
  void Stream(std::function<void(StreamWriter&)> fn) { stream_ = std::move(fn); }

  int status_ = 200;
  Header headers_;
  std::string body_;
  std::function<void(StreamWriter&)> stream_;
};

using Handler = std::function<void(ResponseWriter& w, const ServerRequest& r)>;

struct ServerOptions {
  std::string Addr = "127.0.0.1:0";
  // TLS when both are set: PEM texts of the certificate (chain) and its private key.
  std::string CertPEM, KeyPEM;
  uint64_t MaxBodyBytes = 4 << 20;  // a larger request body is answered 413
  int MaxConcurrentRequests = 64;   // a request past it is answered 503 at once, never queued
  os::Duration ReadHeaderTimeout = std::chrono::seconds(5);
  os::Duration IdleTimeout = std::chrono::seconds(60);
  os::Duration WriteTimeout{0};  // zero: none
};

class Server {
 public:
  explicit Server(ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // method empty: any method. Routes are matched longest path first.
  void Handle(std::string method, std::string path, Handler handler);

  // Binds and starts serving on a thread of its own.
  Error Start();
  int Port() const;
  // "http://127.0.0.1:PORT" (or https).
  std::string URL() const;

  // Stops accepting, closes idle connections and lets running requests finish; past the
  // deadline their contexts end and the wait is abandoned with an error. Idempotent.
  Error Stop(os::Duration grace);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorlane::http
