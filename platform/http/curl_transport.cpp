#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/http/curl_api.h"
#include "platform/http/errors.h"
#include "platform/http/status.h"
#include "platform/http/transport.h"
#include "platform/os/errors.h"

namespace vorlane::http {

namespace {
// libcurl's functions, once it is loaded: only code that runs on handles made from it calls this.
const CurlApi& curlLib() { return **Curl(); }
}  // namespace

const Error& ErrEmptyReply() {
  static const Error e = New("EOF");
  return e;
}

// What the transports built from one another share: libcurl's connection cache, name cache and
// TLS sessions, behind one lock per kind as libcurl asks. Made on the first request, so that a
// transport that never sends one never loads libcurl.
struct CurlTransport::Shared {
  std::once_flag once;
  Error loadErr;     // set once, under once
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::vector<std::string> resolve;

  explicit Shared(std::vector<std::string> r) : resolve(std::move(r)) {}
  ~Shared() {
    if (share != nullptr) curlLib().share_cleanup(share);
  }

  // libcurl and the share handle, from whichever request comes first.
  Error ready() {
    std::call_once(once, [this] {
      auto api = Curl();
      if (!api) {
        loadErr = api.error();
        return;
      }
      const CurlApi& c = **api;
      share = c.share_init();
      if (share == nullptr) {
        loadErr = New("http: libcurl share handle");
        return;
      }
      c.share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
      c.share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
      c.share_setopt(share, CURLSHOPT_USERDATA, this);
      c.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      c.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      c.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    });
    return loadErr;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<size_t>(data)].unlock();
  }
};

CurlTransport::CurlTransport(TransportOptions options)
    : opts_(std::move(options)), shared_(std::make_shared<Shared>(opts_.Resolve)) {}
CurlTransport::CurlTransport(TransportOptions options, std::shared_ptr<Shared> shared)
    : opts_(std::move(options)), shared_(std::move(shared)) {}
CurlTransport::~CurlTransport() = default;

std::shared_ptr<CurlTransport> CurlTransport::Default() {
  static std::once_flag once;
  static std::shared_ptr<CurlTransport>* t = nullptr;
  std::call_once(once, [] { t = new std::shared_ptr<CurlTransport>(std::make_shared<CurlTransport>()); });
  return *t;
}

std::shared_ptr<CurlTransport> CurlTransport::With(TransportOptions options) const {
  // Resolution overrides live in the shared name cache, so a different list needs its own.
  if (options.Resolve != shared_->resolve) return std::make_shared<CurlTransport>(std::move(options));
  return std::shared_ptr<CurlTransport>(new CurlTransport(std::move(options), shared_));
}

namespace {

constexpr size_t kMaxBuffered = 256 * 1024;

struct MultiHolder {
  CURLM* m = curlLib().multi_init();
  ~MultiHolder() { curlLib().multi_cleanup(m); }
};

long millis(os::Duration d) {
  return static_cast<long>(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

std::string trimCRLF(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// One exchange: its libcurl handles, the state the callbacks fill, and the body buffer.
struct Transfer {
  CURL* easy = nullptr;
  std::shared_ptr<MultiHolder> multi = std::make_shared<MultiHolder>();
  bool attached = false;
  curl_slist* headerList = nullptr;
  curl_slist* resolveList = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};

  os::Context ctx;
  uint64_t ctxSub = 0;
  TransportOptions opts;
  std::string target;  // the URL as sent, for messages
  std::string hostForErrors;
  bool viaProxy = false;
  std::string proxyHost;

  // Request body.
  std::shared_ptr<os::Reader> reqBody;
  int64_t reqLength = -1;
  int64_t reqSent = 0;
  Error reqBodyErr;
  bool isHead = false;

  // Response headers.
  int status = 0;
  std::string proto, statusLine;
  Header headers;
  std::string lastKey;
  bool headersDone = false;
  uint64_t headerBytes = 0;
  bool headerTooLarge = false;
  // When the request has been written: the response-header clock starts there.
  std::optional<os::MonoTime> writtenAt;

  // Response body.
  std::string buf;
  size_t bufPos = 0;
  bool paused = false;
  bool finished = false;
  CURLcode result = CURLE_OK;

  ~Transfer() {
    if (ctxSub != 0) ctx.Done().Unsubscribe(ctxSub);
    if (attached) curlLib().multi_remove_handle(multi->m, easy);
    if (easy != nullptr) curlLib().easy_cleanup(easy);
    curlLib().slist_free_all(headerList);
    curlLib().slist_free_all(resolveList);
  }

  size_t buffered() const { return buf.size() - bufPos; }

  static size_t onHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t len = size * n;
    if (t->headersDone) return len;  // trailers
    t->headerBytes += len;
    if (t->headerBytes > t->opts.MaxResponseHeaderBytes) {
      t->headerTooLarge = true;
      return 0;
    }
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim answer before it is forgotten.
      t->headers = Header();
      t->lastKey.clear();
      t->statusLine = trimCRLF(line);
      size_t sp = t->statusLine.find(' ');
      t->proto = t->statusLine.substr(0, sp);
      t->status = 0;
      if (sp != std::string::npos) {
        std::string_view rest = std::string_view(t->statusLine).substr(sp + 1);
        for (size_t i = 0; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; i++) {
          t->status = t->status * 10 + (rest[i] - '0');
        }
      }
      return len;
    }
    if (line == "\r\n" || line == "\n") {
      if (t->status >= 100 && t->status < 200 && t->status != 101) return len;
      t->headersDone = true;
      return len;
    }
    std::string text = trimCRLF(line);
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) {
      // An old-style continuation of the previous field.
      if (auto* vs = const_cast<std::vector<std::string>*>(t->headers.Values(t->lastKey)); vs != nullptr && !vs->empty()) {
        vs->back() += " " + std::string(strings::TrimSpace(text));
      }
      return len;
    }
    size_t colon = text.find(':');
    if (colon == std::string::npos) return len;
    std::string key = CanonicalHeaderKey(strings::TrimSpace(std::string_view(text).substr(0, colon)));
    t->headers.Add(key, std::string(strings::TrimSpace(std::string_view(text).substr(colon + 1))));
    t->lastKey = key;
    return len;
  }

  static size_t onWrite(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t len = size * n;
    if (t->buffered() >= kMaxBuffered) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (t->bufPos > 0 && t->bufPos == t->buf.size()) {
      t->buf.clear();
      t->bufPos = 0;
    }
    t->buf.append(data, len);
    return len;
  }

  static size_t onRead(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t len = size * n;
    if (t->reqBody == nullptr) return 0;
    auto got = t->reqBody->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(data), len));
    if (!got) {
      t->reqBodyErr = got.error();
      return CURL_READFUNC_ABORT;
    }
    t->reqSent += static_cast<int64_t>(*got);
    if (*got == 0 || (t->reqLength >= 0 && t->reqSent >= t->reqLength)) {
      if (!t->writtenAt) t->writtenAt = os::MonoNow();
    }
    return *got;
  }

  static int onPrereq(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    // Without a body the request is written as soon as the connection is ready.
    if (t->reqBody == nullptr && !t->writtenAt) t->writtenAt = os::MonoNow();
    return CURL_PREREQFUNC_OK;
  }

  Error classify(CURLcode code);
  // Runs the transfer until pred holds or it ends; the context's error, a time-out of ours or
  // nothing.
  Error drive(const std::function<bool()>& pred);
};

std::string_view curlMessage(const Transfer& t, CURLcode code) {
  return t.errbuf[0] != 0 ? std::string_view(t.errbuf) : std::string_view(curlLib().easy_strerror(code));
}

bool mentions(std::string_view text, std::string_view what) {
  return strings::Contains(strings::ToLower(text), what);
}

int socketErrno(const Transfer& t, CURLcode code) {
  long e = 0;
  curlLib().easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &e);
  if (e != 0) return static_cast<int>(e);
  std::string_view msg = curlMessage(t, code);
  if (mentions(msg, "connection reset")) return ECONNRESET;
  if (mentions(msg, "broken pipe")) return EPIPE;
  if (mentions(msg, "connection refused")) return ECONNREFUSED;
  return 0;
}

// The one table from libcurl's codes (with the socket's errno and TLS library's words where the
// code alone does not tell) to the typed failures.
Error Transfer::classify(CURLcode code) {
  std::string_view msg = curlMessage(*this, code);
  if (headerTooLarge) {
    return Errorf("net/http: server response headers exceeded %d bytes; aborted", opts.MaxResponseHeaderBytes);
  }
  if (code == CURLE_ABORTED_BY_CALLBACK && reqBodyErr) return Error::Make<BodyReadError>(reqBodyErr);
  if (viaProxy) {
    long connectCode = 0;
    curlLib().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode >= 300) {
      std::string text = StatusText(static_cast<int>(connectCode));
      return Error::Make<OpError>("proxyconnect", "tcp", proxyHost, New(text.empty() ? "unknown status code" : text));
    }
  }
  auto withProxy = [&](Error inner) {
    return viaProxy ? Error::Make<OpError>("proxyconnect", "tcp", proxyHost, inner) : inner;
  };
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return Error::Make<DNSError>(hostForErrors, "no such host");
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error::Make<OpError>("proxyconnect", "tcp", proxyHost, Error::Make<DNSError>(proxyHost, "no such host"));
    case CURLE_COULDNT_CONNECT: {
      long connectCode = 0;
      curlLib().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
      if (viaProxy && connectCode >= 300) {
        std::string text = StatusText(static_cast<int>(connectCode));
        return Error::Make<OpError>("proxyconnect", "tcp", proxyHost, New(text.empty() ? "unknown status code" : text));
      }
      int e = socketErrno(*this, code);
      Error cause = e != 0 ? Error::Make<os::SyscallError>("connect", os::FromErrno(e)) : New(std::string(msg));
      return viaProxy ? Error::Make<OpError>("proxyconnect", "tcp", proxyHost, cause)
                      : Error::Make<OpError>("dial", "tcp", hostForErrors, cause);
    }
    case CURLE_PROXY: {
      long connectCode = 0;
      curlLib().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
      std::string text = connectCode > 0 ? StatusText(static_cast<int>(connectCode)) : std::string(msg);
      return Error::Make<OpError>("proxyconnect", "tcp", proxyHost, New(text.empty() ? "unknown status code" : text));
    }
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curlLib().easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
      if (connected == 0) {
        return withProxy(Error::Make<OpError>("dial", "tcp", hostForErrors, Error::Make<TimeoutError>("i/o timeout")));
      }
      return Error::Make<TimeoutError>("net/http: TLS handshake timeout");
    }
    case CURLE_PEER_FAILED_VERIFICATION:
      return Error::Make<CertificateVerificationError>("x509: " + std::string(msg));
    case CURLE_SSL_CONNECT_ERROR: {
      if (mentions(msg, "wrong version number") || mentions(msg, "packet length too long") ||
          mentions(msg, "record layer failure")) {
        return withProxy(Error::Make<RecordHeaderError>("tls: first record does not look like a TLS handshake"));
      }
      if (size_t at = std::string_view(msg).find("alert "); at != std::string_view::npos) {
        return withProxy(Error::Make<OpError>("remote error", "", "", Error::Make<TLSAlertError>(std::string(msg.substr(at + 6)))));
      }
      if (int e = socketErrno(*this, code); e == ECONNRESET) {
        return Error::Make<OpError>("read", "tcp", hostForErrors, os::FromErrno(e));
      }
      if (mentions(msg, "unexpected eof") || mentions(msg, "syscall")) return ErrEmptyReply();
      return New("tls: " + std::string(msg));
    }
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return New("tls: " + std::string(msg));
    case CURLE_GOT_NOTHING:
      return ErrEmptyReply();
    case CURLE_PARTIAL_FILE:
      return os::ErrUnexpectedEOF();
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: {
      int e = socketErrno(*this, code);
      const char* op = code == CURLE_RECV_ERROR ? "read" : "write";
      if (e != 0) return Error::Make<OpError>(op, "tcp", hostForErrors, os::FromErrno(e));
      return Error::Make<OpError>(op, "tcp", hostForErrors, New(std::string(msg)));
    }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_CONTENT_ENCODING:
      return New("net/http: " + std::string(msg));
    default:
      return New("net/http: " + std::string(msg));
  }
}

Error Transfer::drive(const std::function<bool()>& pred) {
  while (true) {
    if (Error e = ctx.Err()) return e;
    int running = 0;
    CURLMcode mc = curlLib().multi_perform(multi->m, &running);
    if (mc != CURLM_OK) return New(std::string("net/http: ") + curlLib().multi_strerror(mc));
    int left = 0;
    while (CURLMsg* m = curlLib().multi_info_read(multi->m, &left)) {
      if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
        finished = true;
        result = m->data.result;
      }
    }
    if (finished || pred()) return Error();
    // Our own clocks: the response-header limit and the context's deadline.
    std::optional<os::MonoTime> wake = ctx.Deadline();
    if (!headersDone && opts.ResponseHeaderTimeout.count() > 0 && writtenAt) {
      os::MonoTime limit = *writtenAt + opts.ResponseHeaderTimeout;
      if (os::MonoNow() >= limit) return Error::Make<TimeoutError>("net/http: timeout awaiting response headers");
      wake = wake ? std::min(*wake, limit) : limit;
    }
    int timeoutMs = 1000;
    if (wake) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - os::MonoNow()).count() + 1;
      timeoutMs = static_cast<int>(std::clamp<int64_t>(ms, 0, 1000));
    }
    curlLib().multi_poll(multi->m, nullptr, 0, timeoutMs, nullptr);
  }
}

class CurlBody final : public ReadCloser {
 public:
  explicit CurlBody(std::unique_ptr<Transfer> t) : t_(std::move(t)) {}

  Result<size_t> Read(std::span<uint8_t> out) override {
    if (t_ == nullptr) return std::unexpected(New("http: read on closed response body"));
    if (err_) return std::unexpected(err_);
    if (out.empty()) return size_t{0};
    if (t_->buffered() == 0 && !t_->finished) {
      if (t_->paused) {
        t_->paused = false;
        curlLib().easy_pause(t_->easy, CURLPAUSE_CONT);
      }
      Error e = t_->drive([this] { return t_->buffered() > 0 || t_->paused; });
      if (e) return fail(e);
    }
    if (t_->buffered() > 0) {
      size_t n = std::min(out.size(), t_->buffered());
      std::memcpy(out.data(), t_->buf.data() + t_->bufPos, n);
      t_->bufPos += n;
      return n;
    }
    if (t_->finished) {
      if (t_->result != CURLE_OK) return fail(t_->classify(t_->result));
      return size_t{0};
    }
    return size_t{0};
  }

  void Close() override { t_.reset(); }

 private:
  Result<size_t> fail(Error e) {
    err_ = e;
    return std::unexpected(e);
  }
  std::unique_ptr<Transfer> t_;
  Error err_;
};

}  // namespace

Result<Response> CurlTransport::RoundTrip(const Request& req) {
  if (Error e = req.Ctx.Err()) return std::unexpected(e);
  if (req.Url.Scheme != "http" && req.Url.Scheme != "https") {
    return std::unexpected(Errorf("unsupported protocol scheme %q", req.Url.Scheme));
  }
  if (req.Url.Host.empty()) return std::unexpected(New("http: no Host in request URL"));
  if (Error err = shared_->ready()) return std::unexpected(err);

  auto t = std::make_unique<Transfer>();
  t->ctx = req.Ctx;
  t->opts = opts_;
  t->easy = curlLib().easy_init();
  if (t->easy == nullptr || t->multi->m == nullptr) return std::unexpected(New("http: libcurl handle"));
  CURL* e = t->easy;
  URL target = req.Url;
  target.Fragment.clear();
  target.RawFragment.clear();
  t->target = target.String();
  std::string port = target.Port().empty() ? (target.Scheme == "https" ? "443" : "80") : target.Port();
  t->hostForErrors = target.Hostname();

  curlLib().easy_setopt(e, CURLOPT_SHARE, shared_->share);
  curlLib().easy_setopt(e, CURLOPT_URL, t->target.c_str());
  curlLib().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curlLib().easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curlLib().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curlLib().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curlLib().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curlLib().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curlLib().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curlLib().easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curlLib().easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  curl_blob ca{};
  if (!opts_.RootCAsPEM.empty()) {
    ca.data = const_cast<char*>(opts_.RootCAsPEM.data());
    ca.len = opts_.RootCAsPEM.size();
    ca.flags = CURL_BLOB_COPY;
    curlLib().easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca);
    curlLib().easy_setopt(e, CURLOPT_PROXY_CAINFO_BLOB, &ca);
    // Only the given CAs: no directory of system certificates beside them.
    curlLib().easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curlLib().easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr);
  }
  os::Duration connectLimit = opts_.DialTimeout + (target.Scheme == "https" ? opts_.TLSHandshakeTimeout : os::Duration(0));
  if (connectLimit.count() > 0) curlLib().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, millis(connectLimit));
  if (opts_.IdleConnTimeout.count() > 0) {
    curlLib().easy_setopt(e, CURLOPT_MAXAGE_CONN,
                     static_cast<long>(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(opts_.IdleConnTimeout).count())));
  }
  for (const std::string& r : opts_.Resolve) t->resolveList = curlLib().slist_append(t->resolveList, r.c_str());
  if (t->resolveList != nullptr) curlLib().easy_setopt(e, CURLOPT_RESOLVE, t->resolveList);

  // The proxy is chosen here, never by libcurl from the environment (it ignores upper-case
  // HTTP_PROXY, and its NO_PROXY rules are not Go's).
  ProxyFunc proxyFn = opts_.Proxy ? opts_.Proxy : ProxyFunc(&ProxyFromEnvironment);
  auto proxy = proxyFn(target);
  if (!proxy) return std::unexpected(proxy.error());
  std::string proxyText;
  if (*proxy) {
    proxyText = (*proxy)->String();
    t->viaProxy = true;
    t->proxyHost = (*proxy)->Host;
    curlLib().easy_setopt(e, CURLOPT_PROXY, proxyText.c_str());
    curlLib().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  } else {
    curlLib().easy_setopt(e, CURLOPT_PROXY, "");
  }

  // Method and body.
  const std::string& method = req.Method.empty() ? std::string("GET") : req.Method;
  t->isHead = method == "HEAD";
  bool sendsBody = req.HasBody();
  bool emptyBody = !sendsBody && (req.Body == NoBody() || method == "POST" || method == "PUT" || method == "PATCH");
  if (sendsBody) {
    t->reqBody = req.Body;
    t->reqLength = req.ContentLength > 0 ? req.ContentLength : -1;
    curlLib().easy_setopt(e, CURLOPT_POST, 1L);
    curlLib().easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::onRead);
    curlLib().easy_setopt(e, CURLOPT_READDATA, t.get());
    curlLib().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->reqLength));
  } else if (emptyBody && method != "GET" && method != "HEAD") {
    curlLib().easy_setopt(e, CURLOPT_POST, 1L);
    curlLib().easy_setopt(e, CURLOPT_POSTFIELDS, "");
    curlLib().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  } else if (t->isHead) {
    curlLib().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curlLib().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  if (method != "GET" && method != "HEAD" && method != "POST") {
    curlLib().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "POST" || method == "GET") {
    curlLib().easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  }

  // Headers: the caller's, nothing of libcurl's own beyond Host and the length.
  auto addHeader = [&](const std::string& line) { t->headerList = curlLib().slist_append(t->headerList, line.c_str()); };
  addHeader("Accept:");
  addHeader("Expect:");
  // libcurl would call every body a form; the caller names its own type or none.
  if (!req.Headers.Has("Content-Type")) addHeader("Content-Type:");
  if (!req.Host.empty()) addHeader("Host: " + req.Host);
  for (const auto& [key, values] : req.Headers.All()) {
    if (key == "Host" || key == "Content-Length" || key == "Transfer-Encoding") continue;
    bool validKey = !key.empty() && std::all_of(key.begin(), key.end(), [](char ch) {
      auto u = static_cast<unsigned char>(ch);
      return u > 0x20 && u < 0x7f && std::string_view("\"(),/:;<=>?@[\\]{}").find(ch) == std::string_view::npos;
    });
    if (!validKey) return std::unexpected(Errorf("net/http: invalid header field name %q", key));
    for (const auto& v : values) {
      if (v.find_first_of("\r\n") != std::string::npos) {
        return std::unexpected(Errorf("net/http: invalid header field value for %q", key));
      }
      addHeader(v.empty() ? key + ";" : key + ": " + v);
    }
  }
  curlLib().easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
  curlLib().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curlLib().easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curlLib().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  curlLib().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curlLib().easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::onPrereq);
  curlLib().easy_setopt(e, CURLOPT_PREREQDATA, t.get());

  // The shared cache keeps this many idle connections; libcurl's default, four per handle of
  // the multi, would close them as soon as a few requests run at once.
  curlLib().multi_setopt(t->multi->m, CURLMOPT_MAXCONNECTS, 64L);
  if (curlLib().multi_add_handle(t->multi->m, e) != CURLM_OK) return std::unexpected(New("http: libcurl multi handle"));
  t->attached = true;
  // The context ending wakes the poll at once, from whatever thread ends it.
  std::weak_ptr<MultiHolder> weak = t->multi;
  t->ctxSub = req.Ctx.Done().Subscribe([weak] {
    if (auto m = weak.lock()) curlLib().multi_wakeup(m->m);
  });

  Transfer* tp = t.get();
  if (Error err = tp->drive([tp] { return tp->headersDone; })) return std::unexpected(err);
  if (!tp->headersDone) {
    if (tp->result == CURLE_OK) return std::unexpected(ErrEmptyReply());
    return std::unexpected(tp->classify(tp->result));
  }

  Response resp;
  resp.StatusCode = tp->status;
  resp.Proto = tp->proto;
  size_t sp = tp->statusLine.find(' ');
  resp.Status = sp == std::string::npos ? std::to_string(tp->status) : tp->statusLine.substr(sp + 1);
  resp.Headers = tp->headers;
  std::string cl = tp->headers.Get("Content-Length");
  std::string te = strings::ToLower(tp->headers.Get("Transfer-Encoding"));
  if (!cl.empty() && te.find("chunked") == std::string::npos) {
    int64_t n = 0;
    bool ok = cl.size() <= 18;
    for (char c : cl) ok = ok && c >= '0' && c <= '9', n = n * 10 + (c - '0');
    resp.ContentLength = ok ? n : -1;
  }
  if (tp->status == 204 || tp->status == 304) resp.ContentLength = 0;
  resp.Body = std::make_unique<CurlBody>(std::move(t));
  resp.Req = std::make_shared<const Request>(req);
  return resp;
}

}  // namespace vorlane::http
