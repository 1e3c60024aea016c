#include "platform/http/server/server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::http {

// Named, not anonymous: Server::Impl holds routes.
namespace serverroute {

struct Route {
  std::string method, path;
  Handler handler;
};

}  // namespace serverroute

using serverroute::Route;

namespace {

time_t wholeSeconds(os::Duration d) {
  return static_cast<time_t>(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(d).count()));
}

// Loads a certificate chain and key from PEM into a TLS context.
bool loadPEM(SSL_CTX& ctx, const std::string& certPEM, const std::string& keyPEM) {
  BIO* cb = BIO_new_mem_buf(certPEM.data(), static_cast<int>(certPEM.size()));
  X509* leaf = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  bool ok = leaf != nullptr && SSL_CTX_use_certificate(&ctx, leaf) == 1;
  X509_free(leaf);
  while (ok) {
    X509* extra = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    if (extra == nullptr) break;
    if (SSL_CTX_add_extra_chain_cert(&ctx, extra) != 1) {  // takes ownership on success
      X509_free(extra);
      ok = false;
    }
  }
  BIO_free(cb);
  ERR_clear_error();
  if (!ok) return false;
  BIO* kb = BIO_new_mem_buf(keyPEM.data(), static_cast<int>(keyPEM.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO_free(kb);
  ok = key != nullptr && SSL_CTX_use_PrivateKey(&ctx, key) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
  EVP_PKEY_free(key);
  ERR_clear_error();
  if (ok) SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
  return ok;
}

class SinkWriter final : public StreamWriter {
 public:
  SinkWriter(httplib::DataSink& sink, os::Context ctx, os::CancelFunc cancel)
      : sink_(sink), ctx_(std::move(ctx)), cancel_(std::move(cancel)) {}
  Error Write(std::string_view data) override {
    if (Error e = ctx_.Err()) return e;
    pending_.append(data);
    return Error();
  }
  Error Flush() override {
    if (Error e = ctx_.Err()) return e;
    if (pending_.empty()) return Error();
    if (!sink_.is_writable() || !sink_.write(pending_.data(), pending_.size())) {
      cancel_();
      return New("http: the client went away");
    }
    pending_.clear();
    return Error();
  }
  const os::Context& Ctx() const override { return ctx_; }

 private:
  httplib::DataSink& sink_;
  os::Context ctx_;
  os::CancelFunc cancel_;
  std::string pending_;
};

}  // namespace

struct Server::Impl {
  ServerOptions opts;
  std::unique_ptr<httplib::Server> svr;
  bool tls = false;
  std::thread thread;
  std::atomic<bool> serving{false};
  std::atomic<bool> done{false};
  int port = 0;
  bool stopped = false;
  // The server's own lifetime, parent of every request's context; Stop ends it.
  os::CancelableContext base = os::WithCancel(os::Background());

  std::mutex routesMu;
  std::vector<Route> routes;  // guarded by routesMu

  std::atomic<int> inflight{0};
  std::mutex activeMu;
  std::multiset<std::pair<std::string, int>> activePeers;  // guarded by activeMu

  const Route* match(const std::string& method, const std::string& path) {
    std::lock_guard lock(routesMu);
    const Route* best = nullptr;
    for (const Route& r : routes) {
      if (!r.method.empty() && r.method != method && !(r.method == "GET" && method == "HEAD")) continue;
      bool hit = r.path == path || (r.path.ends_with('/') && path.starts_with(r.path));
      if (hit && (best == nullptr || r.path.size() > best->path.size())) best = &r;
    }
    return best;
  }

  // Shuts the connections to this server down that no request is using.
  void closeIdle() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return;
    std::vector<int> fds;
    while (dirent* e = readdir(d)) {
      int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != dirfd(d)) fds.push_back(fd);
    }
    closedir(d);
    for (int fd : fds) {
      struct stat st {};
      if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      sockaddr_storage local{}, peer{};
      socklen_t ll = sizeof local, pl = sizeof peer;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
      if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
      auto portOf = [](const sockaddr_storage& s) {
        if (s.ss_family == AF_INET) return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in&>(s).sin_port));
        if (s.ss_family == AF_INET6) return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in6&>(s).sin6_port));
        return -1;
      };
      if (portOf(local) != port) continue;
      char ip[INET6_ADDRSTRLEN] = {};
      if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, ip, sizeof ip);
      } else {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, ip, sizeof ip);
      }
      {
        std::lock_guard lock(activeMu);
        if (activePeers.count({ip, portOf(peer)}) > 0) continue;
      }
      shutdown(fd, SHUT_RDWR);
    }
  }

  // A whole answer is written by cpp-httplib after the handler returns; until then its connection is
  // not idle, or a stop could shut it down under the answer. The release waits here, on the
  // connection's own thread, for the logger that runs once the answer is written.
  static inline thread_local std::function<void()> pendingRelease;
  static void runPendingRelease() {
    if (pendingRelease) std::exchange(pendingRelease, nullptr)();
  }

  void dispatch(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    runPendingRelease();  // one left by an answer that was never written
    if (inflight.fetch_add(1) >= opts.MaxConcurrentRequests) {
      inflight.fetch_sub(1);
      res.status = 503;
      res.set_content("too many concurrent requests\n", "text/plain; charset=utf-8");
      return;
    }
    // The body is read here, held to the cap whatever its framing (cpp-httplib leaves a chunked
    // body unbounded).
    std::string body = req.body;
    if (reader != nullptr) {
      bool tooLarge = false;
      bool ok = (*reader)([&](const char* data, size_t len) {
        if (body.size() + len > opts.MaxBodyBytes) {
          tooLarge = true;
          return false;
        }
        body.append(data, len);
        return true;
      });
      if (!ok || tooLarge) {
        inflight.fetch_sub(1);
        res.status = tooLarge || res.status == 413 ? 413 : 400;
        res.set_content(res.status == 413 ? "request body too large\n" : "bad request body\n", "text/plain; charset=utf-8");
        res.set_header("Connection", "close");
        return;
      }
    }
    std::pair<std::string, int> peer{req.remote_addr, req.remote_port};
    {
      std::lock_guard lock(activeMu);
      activePeers.insert(peer);
    }
    auto release = [this, peer] {
      {
        std::lock_guard lock(activeMu);
        if (auto it = activePeers.find(peer); it != activePeers.end()) activePeers.erase(it);
      }
      inflight.fetch_sub(1);
    };

    auto reqCtx = os::WithCancel(base.ctx);
    ServerRequest r;
    r.Ctx = reqCtx.ctx;
    r.Method = req.method;
    r.Target = req.target;
    size_t q = req.target.find('?');
    r.Path = req.target.substr(0, q);
    if (q != std::string::npos) r.RawQuery = req.target.substr(q + 1);
    r.Host = req.get_header_value("Host");
    for (const auto& [k, v] : req.headers) r.Headers.Add(k, v);
    r.Body = std::move(body);
    r.RemoteAddr = (req.remote_addr.find(':') != std::string::npos ? "[" + req.remote_addr + "]" : req.remote_addr) +
                   ":" + std::to_string(req.remote_port);

    ResponseWriter w;
    const Route* route = match(r.Method, r.Path);
    if (route == nullptr) {
      w.WriteHeader(404);
      w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
      w.Write("404 page not found\n");
    } else {
      route->handler(w, r);
    }
    res.status = w.status_;
    std::string contentType = w.headers_.Get("Content-Type");
    for (const auto& [k, vs] : w.headers_.All()) {
      if (k == "Content-Type" || k == "Content-Length") continue;
      for (const auto& v : vs) res.set_header(k, v);
    }
    if (!w.stream_) {
      res.set_content(w.body_, contentType.empty() ? "text/plain; charset=utf-8" : contentType);
      reqCtx.cancel();
      pendingRelease = release;
      return;
    }
    auto fn = std::make_shared<std::function<void(StreamWriter&)>>(std::move(w.stream_));
    auto head = std::make_shared<std::string>(std::move(w.body_));
    res.set_chunked_content_provider(
        contentType.empty() ? "application/octet-stream" : contentType,
        [fn, head, reqCtx](size_t, httplib::DataSink& sink) {
          SinkWriter sw(sink, reqCtx.ctx, reqCtx.cancel);
          if (!head->empty()) {
            (void)sw.Write(*head);
            (void)sw.Flush();
          }
          (*fn)(sw);
          (void)sw.Flush();
          sink.done();
          return true;
        },
        [reqCtx, release](bool) {
          reqCtx.cancel();
          release();
        });
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) { impl_->opts = std::move(options); }

Server::~Server() {
  (void)Stop(std::chrono::seconds(2));
  // Past the grace the handlers were told to end; their threads are waited for here.
  while (impl_->serving && !impl_->done) {
    impl_->closeIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (impl_->thread.joinable()) impl_->thread.join();
}

void Server::Handle(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->routesMu);
  impl_->routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

Error Server::Start() {
  Impl& s = *impl_;
  if (s.svr != nullptr) return New("http: server already started");
  size_t colon = s.opts.Addr.rfind(':');
  if (colon == std::string::npos) return Errorf("http: listen address %q has no port", s.opts.Addr);
  std::string host = s.opts.Addr.substr(0, colon);
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "0.0.0.0";
  int wantPort = std::atoi(s.opts.Addr.c_str() + colon + 1);

  if (!s.opts.CertPEM.empty() || !s.opts.KeyPEM.empty()) {
    std::string cert = s.opts.CertPEM, key = s.opts.KeyPEM;
    bool loaded = false;
    auto tlsSvr = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
      loaded = loadPEM(ctx, cert, key);
      return loaded;
    });
    if (!loaded || !tlsSvr->is_valid()) return New("http: the TLS certificate or key does not load");
    s.svr = std::move(tlsSvr);
    s.tls = true;
  } else {
    s.svr = std::make_unique<httplib::Server>();
  }
  httplib::Server& svr = *s.svr;
  int workers = s.opts.MaxConcurrentRequests + 32;
  svr.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
  svr.set_payload_max_length(s.opts.MaxBodyBytes);
  auto rt = std::chrono::duration_cast<std::chrono::microseconds>(s.opts.ReadHeaderTimeout).count();
  if (rt > 0) svr.set_read_timeout(rt / 1000000, rt % 1000000);
  auto wt = std::chrono::duration_cast<std::chrono::microseconds>(s.opts.WriteTimeout).count();
  if (wt > 0) svr.set_write_timeout(wt / 1000000, wt % 1000000);
  svr.set_keep_alive_timeout(wholeSeconds(s.opts.IdleTimeout));
  // cpp-httplib would close a connection after five requests; an idle limit is the only one.
  svr.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  httplib::Server::Handler plain = [&s](const httplib::Request& req, httplib::Response& res) {
    s.dispatch(req, res, nullptr);
  };
  httplib::Server::HandlerWithContentReader withBody = [&s](const httplib::Request& req, httplib::Response& res,
                                                            const httplib::ContentReader& reader) {
    s.dispatch(req, res, &reader);
  };
  svr.Get(".*", plain);
  svr.Options(".*", plain);
  svr.Post(".*", withBody);
  svr.Put(".*", withBody);
  svr.Patch(".*", withBody);
  svr.Delete(".*", withBody);
  svr.set_logger([](const httplib::Request&, const httplib::Response&) { Impl::runPendingRelease(); });
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 413) res.set_content("request body too large\n", "text/plain; charset=utf-8");
  });

  int got = wantPort == 0 ? svr.bind_to_any_port(host) : (svr.bind_to_port(host, wantPort) ? wantPort : -1);
  if (got <= 0) return Errorf("http: listen tcp %s: cannot bind", s.opts.Addr);
  s.port = got;
  s.serving = true;
  s.thread = std::thread([&s] {
    s.svr->listen_after_bind();
    s.done = true;
  });
  // cpp-httplib's stop does nothing until its loop runs: a stop that came first would leave the
  // loop waiting in accept for ever.
  for (int i = 0; i < 5000 && !s.svr->is_running() && !s.done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Error();
}

int Server::Port() const { return impl_->port; }

std::string Server::URL() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

Error Server::Stop(os::Duration grace) {
  Impl& s = *impl_;
  if (!s.serving || s.stopped) return Error();
  s.stopped = true;
  s.svr->stop();
  os::MonoTime deadline = os::MonoNow() + grace;
  while (!s.done) {
    s.svr->stop();
    s.closeIdle();
    if (os::MonoNow() >= deadline) {
      // Past the grace: running requests are told through their contexts.
      s.base.cancel();
      return Errorf("http: server stop: requests still running after %s", os::FormatDuration(grace));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  s.base.cancel();
  if (s.thread.joinable()) s.thread.join();
  return Error();
}

}  // namespace vorlane::http
