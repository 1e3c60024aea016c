#include "platform/ocidist/registrytest/registrytest.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <csignal>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/base/strconv.h"
#include "platform/base/base64.h"
#include "platform/base/strings.h"
#include "platform/crypto/bcrypt.h"
#include "platform/crypto/certgen.h"
#include "platform/crypto/jws.h"
#include "platform/crypto/pem.h"
#include "platform/crypto/random.h"
#include "platform/http/httptest/httptest.h"
#include "platform/json/value.h"
#include "platform/http/client.h"
#include "platform/os/fs.h"

extern char** environ;

namespace vorlane::registrytest {

namespace {
constexpr const char* kProgram = "/usr/bin/docker-registry";
}

namespace {
// Binds a loopback socket to a port the system picks; the descriptor and the port, or -1 and 0.
std::pair<int, int> bindLoopback() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {-1, 0};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
  }
  return {fd, port};
}
}  // namespace

int FreePort() {
  auto [fd, port] = bindLoopback();
  if (fd >= 0) ::close(fd);
  return port;
}

RefusingPort::RefusingPort() { std::tie(fd_, port_) = bindLoopback(); }

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

// Signs what a token request asks for, for the users with the right password.
class tokenServer {
 public:
  static constexpr const char* kIssuer = "registrytest-issuer";
  static constexpr const char* kService = "registrytest";

  Error start(std::map<std::string, std::string> users, const std::string& dir) {
    users_ = std::move(users);
    auto caKey = crypto::GenerateECDSAP256Key();
    auto leafKey = crypto::GenerateECDSAP256Key();
    if (!caKey || !leafKey) return New("registrytest: key generation failed");
    crypto::CertificateRequest caReq;
    caReq.CommonName = "registrytest token root";
    caReq.DaysValid = 2;
    caReq.Key = *caKey;
    auto ca = crypto::GenerateCertificateAuthority(caReq);
    if (!ca) return ca.error();
    crypto::CertificateRequest leafReq;
    leafReq.CommonName = "registrytest token signer";
    leafReq.DaysValid = 2;
    leafReq.Key = *leafKey;
    auto leaf = crypto::GenerateSignedCertificate(leafReq, *ca);
    if (!leaf) return leaf.error();
    auto block = crypto::DecodePEM(leaf->Cert).Block;
    if (!block) return New("registrytest: no certificate block");
    x5c_ = base64::StdEncoding.EncodeToString(block->Data);
    key_ = *leafKey;
    if (Error err = os::WriteFile(dir + "/token-root.pem", ca->Cert, 0600)) return err;
    server_ = std::make_unique<httptest::LoopbackServer>(
        [this](http::ResponseWriter& w, const http::ServerRequest& r) { serve(w, r); });
    return server_->StartError();
  }
  std::string realm() const { return server_->URL() + "/token"; }
  int exchanges() const { return exchanges_.load(); }

 private:
  void serve(http::ResponseWriter& w, const http::ServerRequest& r) {
    ++exchanges_;
    std::string account;
    bool known = false;
    std::string auth = r.Headers.Get("Authorization");
    if (auto basic = strings::CutPrefix(auth, "Basic "); basic.found) {
      auto raw = base64::StdEncoding.DecodeString(basic.after);
      std::string text = raw ? std::string(raw->begin(), raw->end()) : std::string();
      auto cut = strings::Cut(text, ":");
      auto it = users_.find(std::string(cut.before));
      if (!cut.found || it == users_.end() || it->second != cut.after) {
        w.WriteHeader(401);
        w.Write(R"({"errors":[{"code":"UNAUTHORIZED","message":"bad credentials"}]})");
        return;
      }
      account = it->first;
      known = true;
    }
    // What the request asks for; all of it for a known user, nothing for anyone else.
    json::Value access = json::Value::MakeArray();
    auto query = http::ParseQuery(r.RawQuery).values;
    if (const auto* scopes = query.Find("scope"); scopes != nullptr && known) {
      for (const std::string& scope : *scopes) {
        for (const std::string& one : strings::Split(scope, " ")) {
          size_t first = one.find(':'), last = one.rfind(':');
          if (first == std::string::npos || first == last) continue;
          json::Value entry = json::Value::MakeObject();
          entry.Put("type", json::Value::String(one.substr(0, first)));
          entry.Put("name", json::Value::String(one.substr(first + 1, last - first - 1)));
          json::Value actions = json::Value::MakeArray();
          for (const std::string& a : strings::Split(one.substr(last + 1), ",")) actions.Items().push_back(json::Value::String(a));
          entry.Put("actions", std::move(actions));
          access.Items().push_back(std::move(entry));
        }
      }
    }
    const int64_t now = os::WallNow().Unix;
    json::Value claims = json::Value::MakeObject();
    claims.Put("iss", json::Value::String(kIssuer));
    claims.Put("sub", json::Value::String(account));
    claims.Put("aud", json::Value::String(kService));
    claims.Put("exp", json::Value::Int(now + 600));
    claims.Put("nbf", json::Value::Int(now - 60));
    claims.Put("iat", json::Value::Int(now));
    claims.Put("jti", json::Value::String(std::to_string(now) + "-" + std::to_string(exchanges_.load())));
    claims.Put("access", std::move(access));
    const std::string header = R"({"typ":"JWT","alg":"ES256","x5c":[")" + x5c_ + R"("]})";
    auto token = crypto::SignJWS(*key_, "ES256", header, claims.JSON());
    if (!token) {
      w.WriteHeader(500);
      return;
    }
    w.Headers().Set("Content-Type", "application/json");
    w.Write(R"({"token":")" + *token + R"(","expires_in":600})");
  }

  std::map<std::string, std::string> users_;
  std::string x5c_;
  std::optional<crypto::PrivateKey> key_;
  std::atomic<int> exchanges_{0};
  std::unique_ptr<httptest::LoopbackServer> server_;
};

int LocalRegistry::TokenExchanges() const { return tokens_ ? tokens_->exchanges() : 0; }

bool LocalRegistry::Available() { return ::access(kProgram, X_OK) == 0; }

LocalRegistry::LocalRegistry(Options options) { err_ = start(options); }

LocalRegistry::~LocalRegistry() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  if (!dir_.empty()) (void)os::RemoveAll(dir_);
}

Error LocalRegistry::start(const Options& options) {
  if (!Available()) return Errorf("%s is not installed", kProgram);
  auto dir = os::MkdirTemp(os::TempDir(), "registrytest-");
  if (!dir) return dir.error();
  dir_ = *dir;
  port_ = FreePort();
  if (port_ == 0) return New("no free port");
  std::string auth;
  if (options.Token) {
    tokens_ = std::make_shared<tokenServer>();
    if (Error err = tokens_->start(options.Users, dir_)) return err;
    auth = "auth:\n  token:\n    realm: " + tokens_->realm() + "\n    service: " + tokenServer::kService +
           "\n    issuer: " + tokenServer::kIssuer + "\n    rootcertbundle: " + dir_ + "/token-root.pem\n";
  } else if (!options.Users.empty()) {
    std::string lines;
    for (const auto& [user, password] : options.Users) {
      auto line = crypto::Htpasswd(user, password);
      if (!line) return line.error();
      lines += *line + "\n";
    }
    if (Error err = os::WriteFile(dir_ + "/htpasswd", lines, 0600)) return err;
    auth = "auth:\n  htpasswd:\n    realm: test-realm\n    path: " + dir_ + "/htpasswd\n";
  }
  std::string config = "version: 0.1\nlog:\n  level: error\n  accesslog:\n    disabled: true\nstorage:\n  filesystem:\n    rootdirectory: " +
                       dir_ + "/data\n  delete:\n    enabled: true\nhttp:\n  addr: 127.0.0.1:" + std::to_string(port_) +
                       "\n" + auth;
  if (Error err = os::WriteFile(dir_ + "/config.yml", config, 0600)) return err;

  std::string configPath = dir_ + "/config.yml";
  std::string logPath = dir_ + "/registry.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::string arg0 = kProgram, arg1 = "serve";
  char* argv[] = {arg0.data(), arg1.data(), configPath.data(), nullptr};
  int rc = posix_spawn(&pid_, kProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    return Errorf("start %s: error %d", kProgram, rc);
  }
  const std::string url = "http://" + Host() + "/v2/";
  for (int i = 0; i < 250; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      auto log = os::ReadTextFile(logPath);
      return Errorf("%s exited at start: %s", kProgram, log ? *log : std::string());
    }
    http::Client client;
    client.Timeout = std::chrono::seconds(2);
    // The probe of a test's own registry is bounded by the client's time limit.
    auto resp = client.Get(os::Background(), url);
    if (resp) {
      resp->Body->Close();
      if (resp->StatusCode == 200 || resp->StatusCode == 401) return Error();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return Errorf("%s did not answer on %s", kProgram, url);
}

}  // namespace vorlane::registrytest

namespace vorlane::registrytest {

namespace {

constexpr std::string_view kIndexMediaType = "application/vnd.oci.image.index.v1+json";

// What the registry answered the proxy.
struct answer {
  int status = 0;
  http::Header headers;
  std::string body;
};

// Asks the registry, redirects not followed; nothing on a transport failure.
std::optional<answer> ask(const std::string& upstream, const std::string& method, const std::string& target,
                          const http::Header& headers, const std::string* body) {
  http::Request req;
  req.Method = method;
  auto url = http::ParseURL("http://" + upstream + target);
  if (!url) return std::nullopt;
  req.Url = *url;
  for (const auto& [key, values] : headers.All()) {
    if (key == "Host" || key == "Content-Length" || key == "Connection") continue;
    for (const auto& v : values) req.Headers.Add(key, v);
  }
  if (body != nullptr) http::SetBytesBody(req, *body);
  http::Client client;
  client.Redirect = [](const http::Request&, const std::vector<std::shared_ptr<const http::Request>>&) {
    return http::ErrUseLastResponse();
  };
  auto resp = client.Do(std::move(req));
  if (!resp) return std::nullopt;
  auto read = http::ReadAll(*resp->Body, 1 << 30);
  resp->Body->Close();
  return answer{resp->StatusCode, resp->Headers, read ? *read : std::string()};
}

std::string etagOf(std::string_view body) { return "\"sha256:" + sha256::HexOf(body) + "\""; }

// Answers body with its validator, or 304 when the request already holds it.
void withValidator(http::ResponseWriter& w, const http::ServerRequest& r, std::string_view contentType,
                   const std::string& body) {
  const std::string etag = etagOf(body);
  w.Headers().Set("ETag", etag);
  if (r.Headers.Get("If-None-Match") == etag) {
    w.WriteHeader(304);
    return;
  }
  w.Headers().Set("Content-Type", std::string(contentType));
  w.WriteHeader(200);
  w.Write(body);
}

void relay(http::ResponseWriter& w, const answer& a) {
  for (const auto& [key, values] : a.headers.All()) {
    if (key == "Transfer-Encoding" || key == "Connection" || key == "Content-Length") continue;
    for (const auto& v : values) w.Headers().Add(key, v);
  }
  w.WriteHeader(a.status);
  w.Write(a.body);
}

bool kindOf(std::string_view path, PathKind kind) {
  switch (kind) {
    case PathKind::kManifest:
      return path.find("/manifests/") != std::string_view::npos;
    case PathKind::kTagList:
      return path.ends_with("/tags/list");
    case PathKind::kReferrers:
      return path.find("/referrers/") != std::string_view::npos;
    case PathKind::kBlob:
      return path.find("/blobs/") != std::string_view::npos;
    case PathKind::kCatalog:
      return path == "/v2/_catalog";
  }
  return false;
}

}  // namespace

FaultProxy::FaultProxy(std::string upstreamHost) : upstream_(std::move(upstreamHost)) {
  cut_ = std::make_unique<httptest::RawServer>(httptest::Misbehaviour::kShortBody);
  stall_ = std::make_unique<httptest::RawServer>(httptest::Misbehaviour::kStallMidBody);
  reset_ = std::make_unique<httptest::RawServer>(httptest::Misbehaviour::kResetMidBody);
  cutOnce_ = std::make_unique<httptest::RawServer>(httptest::Misbehaviour::kShortBodyOnce);
  server_ = std::make_unique<httptest::LoopbackServer>(
      [this](http::ResponseWriter& w, const http::ServerRequest& r) { serve(w, r); });
  cutOnce_->SendBack("http://" + Host());
}

void FaultProxy::Add(Cue cue) {
  std::lock_guard lock(mu_);
  cues_.push_back(std::move(cue));
}

void FaultProxy::Set(Additions additions) {
  std::lock_guard lock(mu_);
  additions_ = additions;
}

int FaultProxy::Count(std::string_view part) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& [key, count] : counts_) {
    if (key.find(part) != std::string::npos) n += count;
  }
  return n;
}

int FaultProxy::Count(std::string_view method, PathKind kind) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& [key, count] : counts_) {
    const size_t space = key.find(' ');
    if (!method.empty() && std::string_view(key).substr(0, space) != method) continue;
    if (kindOf(std::string_view(key).substr(space + 1), kind)) n += count;
  }
  return n;
}

void FaultProxy::ResetCounts() {
  std::lock_guard lock(mu_);
  counts_.clear();
}

void FaultProxy::serve(http::ResponseWriter& w, const http::ServerRequest& r) {
  std::optional<Cue> hit;
  Additions add;
  {
    std::lock_guard lock(mu_);
    counts_[r.Method + " " + r.Path]++;
    add = additions_;
    for (Cue& c : cues_) {
      if (c.Times == 0) continue;
      if (!c.Method.empty() && c.Method != r.Method) continue;
      if (r.Path.find(c.PathContains) == std::string::npos) continue;
      if (c.Times > 0) --c.Times;
      hit = c;
      break;
    }
  }
  if (hit && hit->What == Fault::kStatus) {
    if (!hit->RetryAfter.empty()) w.Headers().Set("Retry-After", hit->RetryAfter);
    w.WriteHeader(hit->Status);
    w.Write(R"({"errors":[{"code":"UNKNOWN","message":"fault on cue"}]})");
    return;
  }
  if (hit && (hit->What == Fault::kCut || hit->What == Fault::kStall || hit->What == Fault::kReset ||
              hit->What == Fault::kCutOnce)) {
    const httptest::RawServer& peer = hit->What == Fault::kCut     ? *cut_
                                      : hit->What == Fault::kStall ? *stall_
                                      : hit->What == Fault::kReset ? *reset_
                                                                   : *cutOnce_;
    w.Headers().Set("Location", peer.URL() + r.Target);
    w.WriteHeader(307);
    return;
  }
  if (r.Method == "GET" && kindOf(r.Path, PathKind::kTagList) && (add.TagValidators || add.TagPage > 0)) {
    return serveTags(w, r, add);
  }
  if (r.Method == "GET" && kindOf(r.Path, PathKind::kReferrers) && add.Referrers) {
    return serveReferrers(w, r);
  }
  const bool withBody = !r.Body.empty() || r.Method == "PUT" || r.Method == "POST" || r.Method == "PATCH";
  auto got = ask(upstream_, r.Method, r.Target, r.Headers, withBody ? &r.Body : nullptr);
  if (!got) {
    w.WriteHeader(502);
    return;
  }
  std::string out = std::move(got->body);
  if (hit && hit->What == Fault::kLonger) out += " ";
  if (hit && hit->What == Fault::kShorter && !out.empty()) out.pop_back();
  for (const auto& [key, values] : got->headers.All()) {
    if (key == "Transfer-Encoding" || key == "Connection") continue;
    // A HEAD answer keeps the registry's length; a body's length follows the body.
    if (key == "Content-Length" && r.Method != "HEAD") continue;
    for (const auto& v : values) {
      // Upload locations name the registry; the client must come back through the proxy.
      std::string value = v;
      if (key == "Location") {
        size_t at = value.find(upstream_);
        if (at != std::string::npos) value.replace(at, upstream_.size(), Host());
      }
      w.Headers().Add(key, value);
    }
  }
  w.WriteHeader(got->status);
  w.Write(out);
}

void FaultProxy::serveTags(http::ResponseWriter& w, const http::ServerRequest& r, const Additions& add) {
  http::Header headers = r.Headers;
  headers.Del("If-None-Match");
  // The whole listing; the registry's own paging is not relied on.
  auto got = ask(upstream_, "GET", r.Path, headers, nullptr);
  if (!got) {
    w.WriteHeader(502);
    return;
  }
  if (got->status != 200) return relay(w, *got);
  auto parsed = json::Value::Parse(got->body);
  if (!parsed || parsed->kind() != json::Value::Kind::kObject) return relay(w, *got);
  std::string name;
  if (const json::Value* n = parsed->Find("name"); n != nullptr && n->kind() == json::Value::Kind::kString) {
    name = n->StringValue();
  }
  std::vector<std::string> tags;
  if (const json::Value* t = parsed->Find("tags"); t != nullptr && t->kind() == json::Value::Kind::kArray) {
    for (const json::Value& v : t->Items()) {
      if (v.kind() == json::Value::Kind::kString) tags.push_back(v.StringValue());
    }
  }
  std::sort(tags.begin(), tags.end());
  std::string link;
  if (add.TagPage > 0) {
    const http::Values query = http::ParseQuery(r.RawQuery).values;
    size_t size = static_cast<size_t>(add.TagPage);
    if (auto n = strconv::Atoi(query.Get("n")); n && *n > 0 && static_cast<size_t>(*n) < size) size = static_cast<size_t>(*n);
    const std::string last = query.Get("last");
    auto from = last.empty() ? tags.begin() : std::upper_bound(tags.begin(), tags.end(), last);
    auto to = static_cast<size_t>(tags.end() - from) > size ? from + static_cast<std::ptrdiff_t>(size) : tags.end();
    std::vector<std::string> page(from, to);
    if (to != tags.end()) {
      link = "<" + r.Path + "?n=" + std::to_string(size) + "&last=" + http::QueryEscape(page.back()) + ">; rel=\"next\"";
    }
    tags = std::move(page);
  }
  json::Value body = json::Value::MakeObject();
  body.Put("name", json::Value::String(name));
  json::Value list = json::Value::MakeArray();
  for (std::string& t : tags) list.Items().push_back(json::Value::String(std::move(t)));
  body.Put("tags", std::move(list));
  if (!link.empty()) w.Headers().Set("Link", link);
  if (!add.TagValidators) {
    w.Headers().Set("Content-Type", "application/json");
    w.WriteHeader(200);
    w.Write(body.JSON());
    return;
  }
  withValidator(w, r, "application/json", body.JSON());
}

void FaultProxy::serveReferrers(http::ResponseWriter& w, const http::ServerRequest& r) {
  const size_t at = r.Path.find("/referrers/");
  const std::string digest = r.Path.substr(at + std::string_view("/referrers/").size());
  if (!r.Path.starts_with("/v2/") || at < 4 || !digest.starts_with("sha256:")) {
    w.WriteHeader(400);
    return;
  }
  const std::string repository = r.Path.substr(4, at - 4);
  http::Header headers;
  if (std::string auth = r.Headers.Get("Authorization"); !auth.empty()) headers.Set("Authorization", auth);
  headers.Set("Accept", std::string(kIndexMediaType));
  auto got = ask(upstream_, "GET", "/v2/" + repository + "/manifests/sha256-" + digest.substr(7), headers, nullptr);
  if (!got) {
    w.WriteHeader(502);
    return;
  }
  std::string body;
  if (got->status == 404) {
    body = R"({"schemaVersion":2,"mediaType":"application/vnd.oci.image.index.v1+json","manifests":[]})";
  } else if (got->status == 200) {
    body = std::move(got->body);
  } else {
    return relay(w, *got);
  }
  withValidator(w, r, kIndexMediaType, body);
}

}  // namespace vorlane::registrytest
