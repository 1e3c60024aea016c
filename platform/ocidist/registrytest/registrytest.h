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
  // Token authentication instead of htpasswd: the registry names a token server the fixture
  // runs, which signs ES256 tokens with an x5c chain to a certificate in the registry's root
  // bundle, granting what was asked to the users above (with the right password) and nothing to
  // anyone else.
  bool Token = false;
};

class tokenServer;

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

  // Token mode: the token requests answered so far.
  int TokenExchanges() const;

 private:
  Error start(const Options& options);
  std::shared_ptr<tokenServer> tokens_;
  Error err_;
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A port nobody listens on at the time of asking.
int FreePort();

// A loopback port bound but never listened on, held while the value lives: connecting is refused,
// and no other server started meanwhile can take the port.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vorlane::registrytest

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/http/httptest/httptest.h"

namespace vorlane::registrytest {

// What the fault proxy does to the requests a cue matches.
enum class Fault {
  kStatus,   // answers with the status (and Retry-After, when the cue has one), without asking the registry
  kLonger,   // the registry's body with one byte more (the length follows the body)
  kShorter,  // the registry's body with one byte fewer
  // Redirected (307, as registries send blob reads to their storage) to a peer that misbehaves:
  kCut,      // a body shorter than its Content-Length, then the connection closed
  kStall,    // part of the body, then silence
  kReset,    // part of the body, then a connection reset
  kCutOnce,  // kCut the first time the peer is asked for the target; asked again, it sends the request back here
             // (cue it with Times 1: the request sent back matches the cue again)
};

struct Cue {
  std::string Method;        // empty: any
  std::string PathContains;  // a part of the path
  Fault What = Fault::kStatus;
  int Status = 500;
  int Times = 1;             // how many matching requests it spoils; -1: all
  std::string RetryAfter;    // kStatus: sent as the Retry-After header when not empty
};

// What the proxy adds to the registry's answers, each off until switched on. The registry sends
// no ETag on tag listings, has no referrers API and ignores "n" on tag listings.
struct Additions {
  // Tag listings carry an ETag, a digest of the body; a matching If-None-Match is answered 304.
  bool TagValidators = false;
  // The referrers API, answered from the registry's own fallback index (the "sha256-<hex>" tag;
  // none: an empty index) with the same validators. Off, the registry answers 404.
  bool Referrers = false;
  // Tag listings in pages of at most this many tags ("n" may ask for fewer), in byte order, each
  // linked to the next with a Link header; 0: the whole listing.
  int TagPage = 0;
};

// The kinds of registry paths the proxy counts requests for.
enum class PathKind { kManifest, kTagList, kReferrers, kBlob, kCatalog };

// A proxy on 127.0.0.1 in front of a registry, for what the registry itself never does: a status
// on cue, a body one byte longer or shorter or cut short, and the Additions. It counts the
// requests per "METHOD path".
class FaultProxy {
 public:
  explicit FaultProxy(std::string upstreamHost);
  const Error& StartError() const { return server_->StartError(); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }

  void Add(Cue cue);
  void Set(Additions additions);
  // Requests seen whose "METHOD path" contains the text.
  int Count(std::string_view methodAndPathPart) const;
  // Requests seen of the method (empty: any) on paths of the kind.
  int Count(std::string_view method, PathKind kind) const;
  void ResetCounts();

 private:
  void serve(http::ResponseWriter& w, const http::ServerRequest& r);
  void serveTags(http::ResponseWriter& w, const http::ServerRequest& r, const Additions& add);
  void serveReferrers(http::ResponseWriter& w, const http::ServerRequest& r);
  std::string upstream_;
  mutable std::mutex mu_;
  std::vector<Cue> cues_;                 // guarded by mu_
  std::map<std::string, int> counts_;     // guarded by mu_
  Additions additions_;                   // guarded by mu_
  std::unique_ptr<httptest::LoopbackServer> server_;
  std::unique_ptr<httptest::RawServer> cut_, stall_, reset_, cutOnce_;
};

}  // namespace vorlane::registrytest
