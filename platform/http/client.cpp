#include "platform/http/client.h"

#include <algorithm>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/http/errors.h"
#include "platform/http/transport.h"
#include "platform/os/errors.h"

namespace vorlane::http {

bool OpError::Timeout() const {
  if (const auto* n = dynamic_cast<const NetErrorNode*>(Err.Node())) return n->Timeout();
  return false;
}

std::string OpError::Text() const {
  std::string s = Op;
  if (!Net.empty()) s += " " + Net;
  if (!Addr.empty()) s += " " + Addr;
  return s + ": " + Err.Text();
}

bool IsTimeout(const Error& err) {
  if (Is(err, os::DeadlineExceeded())) return true;
  return detail::FindNode(err, [](const ErrorNode* n) {
           const auto* ne = dynamic_cast<const NetErrorNode*>(n);
           return ne != nullptr && ne->Timeout();
         }) != nullptr;
}

namespace {
class EmptyReader final : public os::Reader {
 public:
  Result<size_t> Read(std::span<uint8_t>) override { return size_t{0}; }
};

class StringBody final : public os::Reader {
 public:
  explicit StringBody(std::shared_ptr<const std::string> data) : data_(std::move(data)), r_(*data_) {}
  Result<size_t> Read(std::span<uint8_t> buf) override { return r_.Read(buf); }

 private:
  std::shared_ptr<const std::string> data_;
  os::BytesReader r_;
};
}  // namespace

const std::shared_ptr<os::Reader>& NoBody() {
  static const std::shared_ptr<os::Reader> body = std::make_shared<EmptyReader>();
  return body;
}

Result<Request> NewRequest(const os::Context& ctx, std::string method, std::string_view url,
                           std::shared_ptr<os::Reader> body) {
  auto u = ParseURL(url);
  if (!u) return std::unexpected(u.error());
  Request req;
  req.Ctx = ctx;
  req.Method = method.empty() ? "GET" : std::move(method);
  req.Url = *u;
  req.Body = std::move(body);
  req.ContentLength = req.Body == nullptr || req.Body == NoBody() ? 0 : -1;
  return req;
}

void SetBytesBody(Request& req, std::string data) {
  auto shared = std::make_shared<const std::string>(std::move(data));
  req.ContentLength = static_cast<int64_t>(shared->size());
  if (shared->empty()) {
    req.Body = NoBody();
    req.GetBody = [] { return Result<std::shared_ptr<os::Reader>>(NoBody()); };
    return;
  }
  req.Body = std::make_shared<StringBody>(shared);
  req.GetBody = [shared]() -> Result<std::shared_ptr<os::Reader>> { return std::make_shared<StringBody>(shared); };
}

Result<std::string> ReadAll(os::Reader& body, uint64_t maxBytes) {
  std::string out;
  uint8_t buf[32 * 1024];
  while (true) {
    auto n = body.Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    if (out.size() + *n > maxBytes) return std::unexpected(Errorf("http: body larger than %d bytes", maxBytes));
    out.append(reinterpret_cast<const char*>(buf), *n);
  }
}

Error DefaultCheckRedirect(const Request&, const std::vector<std::shared_ptr<const Request>>& via) {
  if (via.size() >= 10) return New("stopped after 10 redirects");
  return Error();
}

const Error& ErrUseLastResponse() {
  static const Error e = New("net/http: use last response");
  return e;
}

Client::Client() : Transport(CurlTransport::Default()) {}
Client::Client(std::shared_ptr<RoundTripper> transport) : Transport(std::move(transport)) {}

namespace {

std::string urlErrorOp(const std::string& method) {
  if (method.empty()) return "Get";
  std::string lower = strings::ToLower(method);
  if (lower == method) return method;
  return method.substr(0, 1) + lower.substr(1);
}

std::string canonicalHostPort(const URL& u) {
  std::string port = u.Port();
  if (port.empty()) port = u.Scheme == "https" ? "443" : "80";
  return strings::ToLower(u.Hostname()) + ":" + port;
}

// Gives a redirect answer's connection back: a little of the body is read so a short one can
// leave the connection reusable, then it is closed.
void discard(Response& resp) {
  if (resp.Body == nullptr) return;
  uint8_t buf[2048];
  (void)resp.Body->Read(buf);
  resp.Body->Close();
}

// Cancels the client's own deadline once the body is closed or dropped.
class DeadlineBody final : public ReadCloser {
 public:
  DeadlineBody(std::unique_ptr<ReadCloser> inner, os::CancelFunc cancel, os::Context ctx)
      : inner_(std::move(inner)), cancel_(std::move(cancel)), ctx_(std::move(ctx)) {}
  ~DeadlineBody() override { Close(); }
  Result<size_t> Read(std::span<uint8_t> buf) override {
    if (inner_ == nullptr) return std::unexpected(New("http: read on closed response body"));
    auto n = inner_->Read(buf);
    if (!n && Is(n.error(), os::DeadlineExceeded()) && ctx_.Err()) {
      // The client's own deadline (or an earlier one of the caller's) cut the body.
      return std::unexpected(Error::Make<TimeoutError>(
          n.error().Text() + " (Client.Timeout or context cancellation while reading body)", n.error()));
    }
    return n;
  }
  void Close() override {
    if (inner_ != nullptr) inner_->Close();
    inner_.reset();
    if (cancel_) cancel_();
    cancel_ = nullptr;
  }

 private:
  std::unique_ptr<ReadCloser> inner_;
  os::CancelFunc cancel_;
  os::Context ctx_;
};

}  // namespace

Result<Response> Client::Get(const os::Context& ctx, std::string_view url) {
  auto req = NewRequest(ctx, "GET", url);
  if (!req) return std::unexpected(req.error());
  return Do(std::move(*req));
}

Result<Response> Client::Do(Request req) {
  std::shared_ptr<RoundTripper> transport = Transport ? Transport : CurlTransport::Default();
  os::CancelFunc cancel;
  const os::Context parentCtx = req.Ctx;
  os::Context clientCtx = req.Ctx;
  bool ownDeadline = false;
  if (Timeout.count() > 0) {
    auto c = os::WithTimeout(req.Ctx, Timeout);
    clientCtx = c.ctx;
    cancel = c.cancel;
    ownDeadline = true;
  }
  auto finishCancel = [&] {
    if (cancel) cancel();
  };
  const Header initialHeaders = req.Headers;
  const URL initialURL = req.Url;
  std::vector<std::shared_ptr<const Request>> via;
  std::string op = urlErrorOp(req.Method);
  auto wrap = [&](const std::string& url, Error err) {
    if (ownDeadline && Is(err, os::DeadlineExceeded()) && !parentCtx.Err()) {
      err = Error::Make<TimeoutError>(err.Text() + " (Client.Timeout exceeded while awaiting headers)", err);
    }
    finishCancel();
    return std::unexpected(Error::Make<URLError>(op, url, err));
  };

  req.Ctx = clientCtx;
  while (true) {
    auto sent = std::make_shared<const Request>(req);
    auto resp = transport->RoundTrip(req);
    if (!resp) return wrap(req.Url.Redacted(), resp.error());
    resp->Req = sent;

    int code = resp->StatusCode;
    bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    std::string loc = resp->Headers.Get("Location");
    if (!redirect || loc.empty()) {
      if (ownDeadline) resp->Body = std::make_unique<DeadlineBody>(std::move(resp->Body), cancel, clientCtx);
      return resp;
    }
    bool includeBody = code == 307 || code == 308;
    // A body that cannot be made again stops a 307/308 here, with the answer as it came.
    if (includeBody && req.HasBody() && !req.GetBody) {
      if (ownDeadline) resp->Body = std::make_unique<DeadlineBody>(std::move(resp->Body), cancel, clientCtx);
      return resp;
    }
    auto next = req.Url.Parse(loc);
    if (!next) {
      discard(*resp);
      return wrap(req.Url.Redacted(), Errorf("failed to parse Location header %q: %v", loc, next.error()));
    }
    if (req.Url.Scheme == "https" && next->Scheme == "http") {
      discard(*resp);
      return wrap(loc, New("refusing to follow a redirect from https to http"));
    }
    Request nreq;
    nreq.Ctx = clientCtx;
    nreq.Url = *next;
    nreq.Method = req.Method;
    if (!includeBody) {
      if (req.Method != "GET" && req.Method != "HEAD") nreq.Method = "GET";
      nreq.ContentLength = 0;
    } else {
      nreq.ContentLength = req.ContentLength;
      nreq.GetBody = req.GetBody;
      if (req.GetBody) {
        auto body = req.GetBody();
        if (!body) {
          discard(*resp);
          return wrap(req.Url.Redacted(), body.error());
        }
        nreq.Body = *body;
      } else {
        nreq.Body = req.Body;  // none or the empty body
      }
    }
    // The Host override only holds while the redirect stays on the same host.
    if (!req.Host.empty() && next->Host == req.Url.Host) nreq.Host = req.Host;
    nreq.Headers = initialHeaders;
    if (canonicalHostPort(*next) != canonicalHostPort(initialURL)) {
      for (const char* k : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) nreq.Headers.Del(k);
    }
    if (!includeBody) {
      nreq.Headers.Del("Content-Type");
      nreq.Headers.Del("Content-Length");
    }
    via.push_back(sent);
    CheckRedirect check = Redirect ? Redirect : CheckRedirect(&DefaultCheckRedirect);
    if (Error e = check(nreq, via)) {
      if (e == ErrUseLastResponse()) {
        if (ownDeadline) resp->Body = std::make_unique<DeadlineBody>(std::move(resp->Body), cancel, clientCtx);
        return resp;
      }
      discard(*resp);
      return wrap(loc, e);
    }
    discard(*resp);
    req = std::move(nreq);
  }
}

}  // namespace vorlane::http
