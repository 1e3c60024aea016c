#pragma once

// Loopback peers for tests of HTTP clients: a server for handlers (plain or TLS under a test CA),
// a raw TCP server that misbehaves on cue, and a forward proxy (absolute-form and CONNECT). All
// listen on 127.0.0.1 only, on ports of their own choosing, and stop when destroyed.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/crypto/certgen.h"
#include "platform/http/server/server.h"

namespace vorlane::httptest {

// A CA and a server certificate it signed for the names and addresses given.
struct TestPKI {
  crypto::CertificateAndKey CA;
  crypto::CertificateAndKey Leaf;
};
Result<TestPKI> MakeTestPKI(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips = {"127.0.0.1"});

// An http::Server on 127.0.0.1 with one handler for every path.
class LoopbackServer {
 public:
  explicit LoopbackServer(http::Handler handler, http::ServerOptions options = {});
  // Started at construction; empty when it started.
  const Error& StartError() const { return err_; }
  int Port() const { return server_.Port(); }
  std::string URL() const { return server_.URL(); }
  http::Server& Raw() { return server_; }

 private:
  http::Server server_;
  Error err_;
};

// What a raw server does with each connection it accepts.
enum class Misbehaviour {
  kSilent,          // accepts and never answers
  kReset,           // reads the request, then resets the connection (linger 0)
  kShortBody,       // answers with a Content-Length and sends fewer bytes, then closes
  kStallMidBody,    // sends the headers and part of the body, then waits until stopped
  kPlainHTTP,       // answers whatever comes (a TLS hello too) with plain HTTP, then closes
  kResetMidBody,    // sends the headers and part of the body, then resets the connection
  kSlowSteady,      // sends the headers at once, then the body a byte every few milliseconds
  kSlowHeaders,     // waits before sending the headers
  kTLSAlert,        // answers a TLS hello with a fatal handshake-failure alert
  // The first request for each target is answered as kShortBody; a later one for the same target
  // is redirected (307) to the SendBack address followed by the target, so a retried read succeeds.
  kShortBodyOnce,
};

class RawServer {
 public:
  explicit RawServer(Misbehaviour how);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const { return port_; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Accepted() const { return accepted_.load(); }
  // kSlowSteady: body length and the pause between bytes; kSlowHeaders: the wait.
  size_t BodyBytes = 200;
  int PauseMs = 5;
  // kShortBodyOnce: where later requests are sent ("http://127.0.0.1:port").
  void SendBack(std::string base);

 private:
  void serve(int fd);
  Misbehaviour how_;
  std::string back_;                 // guarded by mu_
  std::map<std::string, int> cut_;   // targets cut so far; guarded by mu_
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mu_;
  std::vector<int> conns_;          // guarded by mu_
  std::vector<std::thread> threads_;  // guarded by mu_
  std::thread acceptor_;
};

// A forward proxy on 127.0.0.1. Targets are reached only through its own table (a name and port
// to a loopback port) or when they are loopback addresses already; anything else is answered
// 502, so no test reaches off the machine.
class ForwardProxy {
 public:
  ForwardProxy();
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  // "name:port" -> loopback port.
  void Route(const std::string& hostPort, int loopbackPort);
  // Answers every CONNECT with this status instead of opening the tunnel.
  std::atomic<int> RefuseConnect{0};

  int Port() const { return port_; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request lines seen ("GET http://a/x HTTP/1.1", "CONNECT a:443 HTTP/1.1").
  std::vector<std::string> Seen() const;

 private:
  void serve(int fd);
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::map<std::string, int> routes_;   // guarded by mu_
  std::vector<std::string> seen_;       // guarded by mu_
  std::vector<int> conns_;              // guarded by mu_
  std::vector<std::thread> threads_;    // guarded by mu_
  std::thread acceptor_;
};

}  // namespace vorlane::httptest
