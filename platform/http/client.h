#pragma once

// The HTTP client on Go's round-tripper model: a Request goes through a RoundTripper (wrappers
// implement one over a `next`) and comes back as a Response whose body streams as it is read.
// Client adds an overall time limit and a replaceable redirect policy on top of a transport.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/header.h"
#include "platform/http/url.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::http {

// A response body: read it to its end or close it; closing early gives the connection up.
class ReadCloser : public os::Reader {
 public:
  virtual void Close() = 0;
};

// A fresh copy of a request body, for resending it (redirects, retries).
using BodyFactory = std::function<Result<std::shared_ptr<os::Reader>>()>;

// The distinct empty body: a request that says it has a body of no bytes.
const std::shared_ptr<os::Reader>& NoBody();

struct Request {
  os::Context Ctx;
  std::string Method = "GET";
  URL Url;
  std::string Host;  // overrides the URL's host in the Host header when set
  Header Headers;
  std::shared_ptr<os::Reader> Body;  // null: no body
  int64_t ContentLength = 0;         // -1 when unknown (sent chunked); 0 with a body means unknown too, unless NoBody
  BodyFactory GetBody;               // optional; required to resend a body

  bool HasBody() const { return Body != nullptr && Body != NoBody(); }
};

// A request for method and url (parsed), with no body or the given one.
Result<Request> NewRequest(const os::Context& ctx, std::string method, std::string_view url,
                           std::shared_ptr<os::Reader> body = nullptr);
// A body over bytes, with its length and a factory that gives the same bytes again.
void SetBytesBody(Request& req, std::string data);

struct Response {
  int StatusCode = 0;
  std::string Status;  // "200 OK"
  std::string Proto;   // "HTTP/1.1"
  Header Headers;
  int64_t ContentLength = -1;  // -1 when unknown
  std::unique_ptr<ReadCloser> Body;  // never null; empty for HEAD and no-content answers
  std::shared_ptr<const Request> Req;  // the request that was sent last (after redirects)
};

// Reads a body to its end, keeping at most maxBytes (a failure names the cap).
Result<std::string> ReadAll(os::Reader& body, uint64_t maxBytes);

class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  // Sends one request and returns once the response headers are in. The body streams from the
  // connection as it is read. A failure is typed (see errors.h).
  virtual Result<Response> RoundTrip(const Request& req) = 0;
};

// What a redirect policy is told: the request about to be sent and the ones before it.
using CheckRedirect = std::function<Error(const Request& next, const std::vector<std::shared_ptr<const Request>>& via)>;

// "stopped after 10 redirects" after ten; the default policy.
Error DefaultCheckRedirect(const Request& next, const std::vector<std::shared_ptr<const Request>>& via);
// A policy's answer that stops redirects and hands back the redirect response itself.
const Error& ErrUseLastResponse();

class Client {
 public:
  // Over the process-wide default transport.
  Client();
  explicit Client(std::shared_ptr<RoundTripper> transport);

  std::shared_ptr<RoundTripper> Transport;
  // The whole exchange, body reading included; zero means none.
  os::Duration Timeout{0};
  CheckRedirect Redirect;  // empty: DefaultCheckRedirect

  // Sends the request and follows redirects: 301, 302 and 303 as GET (HEAD stays HEAD) without
  // a body; 307 and 308 with the method and the body again (through GetBody), never from https
  // to http; Authorization and Cookie dropped when the host changes. Failures are wrapped as Go
  // does: `Get "url": cause`.
  Result<Response> Do(Request req);
  Result<Response> Get(const os::Context& ctx, std::string_view url);
};

}  // namespace vorlane::http
