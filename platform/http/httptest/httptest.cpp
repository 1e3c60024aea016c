#include "platform/http/httptest/httptest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::httptest {

Result<TestPKI> MakeTestPKI(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips) {
  crypto::CertificateRequest caReq;
  caReq.CommonName = "vorlane test CA";
  caReq.DaysValid = 2;
  auto ca = crypto::GenerateCertificateAuthority(caReq);
  if (!ca) return std::unexpected(ca.error());
  crypto::CertificateRequest leafReq;
  leafReq.CommonName = dnsNames.empty() ? "127.0.0.1" : dnsNames.front();
  leafReq.DNSNames = dnsNames;
  leafReq.IPs = ips;
  leafReq.DaysValid = 2;
  auto leaf = crypto::GenerateSignedCertificate(leafReq, *ca);
  if (!leaf) return std::unexpected(leaf.error());
  return TestPKI{*ca, *leaf};
}

LoopbackServer::LoopbackServer(http::Handler handler, http::ServerOptions options) : server_(std::move(options)) {
  server_.Handle("", "/", std::move(handler));
  err_ = server_.Start();
}

namespace {

// A listening socket on 127.0.0.1 with a port of its own; the port through port.
int listenLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

int connectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Waits up to ms for fd to be readable, checking stop every 50 ms.
bool waitReadable(int fd, int ms, const std::atomic<bool>& stop) {
  for (int waited = 0; waited < ms && !stop; waited += 50) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

// Reads until the end of a request's headers (or the peer stops sending); what was read.
std::string readHead(int fd, const std::atomic<bool>& stop) {
  std::string got;
  char buf[4096];
  while (got.find("\r\n\r\n") == std::string::npos && got.size() < (1 << 20)) {
    if (!waitReadable(fd, 10000, stop)) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The close that follows sends a reset instead of an orderly end.
void lingerZero(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void sleepUnlessStopped(int ms, const std::atomic<bool>& stop) {
  for (int waited = 0; waited < ms && !stop; waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Accepts connections and runs serve on a thread each, until stop.
template <class Serve>
void acceptLoop(int listenFd, const std::atomic<bool>& stop, std::mutex& mu, std::vector<int>& conns,
                std::vector<std::thread>& threads, std::atomic<int>* accepted, Serve serve) {
  while (!stop) {
    pollfd p{listenFd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (accepted != nullptr) accepted->fetch_add(1);
    std::lock_guard lock(mu);
    conns.push_back(fd);
    // The connection is closed here, under the lock, so that stopping never touches a reused
    // descriptor.
    threads.emplace_back([serve, fd, &mu, &conns] {
      serve(fd);
      std::lock_guard lock(mu);
      std::erase(conns, fd);
      close(fd);
    });
  }
}

void stopAll(int listenFd, std::atomic<bool>& stop, std::mutex& mu, std::vector<int>& conns,
             std::vector<std::thread>& threads, std::thread& acceptor) {
  stop = true;
  if (acceptor.joinable()) acceptor.join();
  std::vector<std::thread> ts;
  {
    std::lock_guard lock(mu);
    for (int fd : conns) shutdown(fd, SHUT_RDWR);
    ts = std::move(threads);
  }
  for (auto& t : ts) t.join();
  if (listenFd >= 0) close(listenFd);
}

}  // namespace

RawServer::RawServer(Misbehaviour how) : how_(how) {
  listenFd_ = listenLoopback(port_);
  if (listenFd_ < 0) Fatal("httptest: cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] {
    acceptLoop(listenFd_, stop_, mu_, conns_, threads_, &accepted_, [this](int fd) { serve(fd); });
  });
}

RawServer::~RawServer() { stopAll(listenFd_, stop_, mu_, conns_, threads_, acceptor_); }

void RawServer::SendBack(std::string base) {
  std::lock_guard lock(mu_);
  back_ = std::move(base);
}

void RawServer::serve(int fd) {
  auto head = [](size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  switch (how_) {
    case Misbehaviour::kSilent:
      while (!stop_) {
        char buf[4096];
        if (waitReadable(fd, 100, stop_) && recv(fd, buf, sizeof buf, 0) <= 0) break;
      }
      break;
    case Misbehaviour::kReset:
      readHead(fd, stop_);
      lingerZero(fd);
      return;
    case Misbehaviour::kShortBody:
      readHead(fd, stop_);
      sendAll(fd, head(100) + std::string(40, 'x'));
      break;
    case Misbehaviour::kStallMidBody:
      readHead(fd, stop_);
      sendAll(fd, head(100) + std::string(40, 'x'));
      while (!stop_) sleepUnlessStopped(50, stop_);
      break;
    case Misbehaviour::kResetMidBody:
      readHead(fd, stop_);
      sendAll(fd, head(100000) + std::string(40, 'x'));
      // Data left unread makes the close a reset, as does linger 0.
      sleepUnlessStopped(50, stop_);
      lingerZero(fd);
      return;
    case Misbehaviour::kPlainHTTP: {
      char buf[4096];
      if (waitReadable(fd, 10000, stop_)) (void)recv(fd, buf, sizeof buf, 0);
      sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    }
    case Misbehaviour::kSlowSteady:
      readHead(fd, stop_);
      if (!sendAll(fd, head(BodyBytes))) break;
      for (size_t i = 0; i < BodyBytes && !stop_; i++) {
        if (!sendAll(fd, "s")) break;
        sleepUnlessStopped(PauseMs, stop_);
      }
      break;
    case Misbehaviour::kTLSAlert: {
      char buf[4096];
      if (waitReadable(fd, 10000, stop_)) (void)recv(fd, buf, sizeof buf, 0);
      // An alert record: level fatal (2), handshake_failure (40).
      static constexpr char kAlert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};
      sendAll(fd, std::string_view(kAlert, sizeof kAlert));
      break;
    }
    case Misbehaviour::kSlowHeaders:
      readHead(fd, stop_);
      sleepUnlessStopped(PauseMs, stop_);
      sendAll(fd, head(2) + "ok");
      break;
    case Misbehaviour::kShortBodyOnce: {
      const std::string got = readHead(fd, stop_);
      // "GET /target HTTP/1.1"
      const size_t from = got.find(' ');
      const size_t to = from == std::string::npos ? from : got.find(' ', from + 1);
      const std::string target = to == std::string::npos ? "/" : got.substr(from + 1, to - from - 1);
      std::string back;
      bool first = false;
      {
        std::lock_guard lock(mu_);
        first = cut_[target]++ == 0;
        back = back_;
      }
      if (first) {
        sendAll(fd, head(100) + std::string(40, 'x'));
      } else {
        sendAll(fd, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + back + target +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      }
      break;
    }
  }
  shutdown(fd, SHUT_WR);
  // Let the peer read what was sent before the socket goes.
  char buf[256];
  while (waitReadable(fd, 200, stop_) && recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

ForwardProxy::ForwardProxy() {
  listenFd_ = listenLoopback(port_);
  if (listenFd_ < 0) Fatal("httptest: cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] {
    acceptLoop(listenFd_, stop_, mu_, conns_, threads_, nullptr, [this](int fd) { serve(fd); });
  });
}

ForwardProxy::~ForwardProxy() { stopAll(listenFd_, stop_, mu_, conns_, threads_, acceptor_); }

void ForwardProxy::Route(const std::string& hostPort, int loopbackPort) {
  std::lock_guard lock(mu_);
  routes_[strings::ToLower(hostPort)] = loopbackPort;
}

std::vector<std::string> ForwardProxy::Seen() const {
  std::lock_guard lock(mu_);
  return seen_;
}

void ForwardProxy::serve(int fd) {
  std::string head = readHead(fd, stop_);
  size_t end = head.find("\r\n\r\n");
  size_t lineEnd = head.find("\r\n");
  if (end == std::string::npos || lineEnd == std::string::npos) {
    return;
  }
  std::string line = head.substr(0, lineEnd);
  {
    std::lock_guard lock(mu_);
    seen_.push_back(line);
  }
  auto parts = strings::Split(line, " ");
  if (parts.size() != 3) {
    sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  bool isConnect = parts[0] == "CONNECT";
  std::string hostPort, path;
  if (isConnect) {
    hostPort = parts[1];
  } else {
    std::string_view t = parts[1];
    if (!t.starts_with("http://")) {
      sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    t.remove_prefix(7);
    size_t slash = t.find('/');
    hostPort = std::string(t.substr(0, slash));
    path = slash == std::string_view::npos ? "/" : std::string(t.substr(slash));
    if (hostPort.find(':') == std::string::npos) hostPort += ":80";
  }
  int target = -1;
  {
    std::lock_guard lock(mu_);
    if (auto it = routes_.find(strings::ToLower(hostPort)); it != routes_.end()) target = it->second;
  }
  if (target < 0 && hostPort.starts_with("127.0.0.1:")) target = std::atoi(hostPort.c_str() + 10);
  if (isConnect && RefuseConnect.load() != 0) {
    sendAll(fd, Sprintf("HTTP/1.1 %d Refused\r\nContent-Length: 0\r\n\r\n", RefuseConnect.load()));
    shutdown(fd, SHUT_WR);
    return;
  }
  int up = target > 0 ? connectLoopback(target) : -1;
  if (up < 0) {
    sendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (isConnect) {
    sendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
    if (end + 4 < head.size()) sendAll(up, std::string_view(head).substr(end + 4));
  } else {
    // Origin form upstream, one request per connection.
    std::string out = parts[0] + " " + path + " " + parts[2] + "\r\n";
    for (const std::string& h : strings::Split(head.substr(lineEnd + 2, end - lineEnd - 2), "\r\n")) {
      std::string lower = strings::ToLower(h);
      if (lower.starts_with("connection:") || lower.starts_with("proxy-connection:")) continue;
      out += h + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    out += head.substr(end + 4);
    sendAll(up, out);
  }
  // Relay both ways until either side ends.
  char buf[16384];
  while (!stop_) {
    pollfd ps[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
    if (poll(ps, 2, 50) <= 0) continue;
    bool ended = false;
    for (int i = 0; i < 2; i++) {
      if ((ps[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = recv(ps[i].fd, buf, sizeof buf, 0);
      if (n <= 0 || !sendAll(ps[1 - i].fd, std::string_view(buf, static_cast<size_t>(n)))) ended = true;
    }
    if (ended) break;
  }
  close(up);
}

}  // namespace vorlane::httptest
