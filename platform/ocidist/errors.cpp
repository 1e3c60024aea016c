#include "platform/ocidist/errors.h"

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/http/status.h"
#include "platform/json/value.h"

namespace vorlane::ocidist {

std::string APIError::Text() const {
  std::string code = strings::ToLower(strings::ReplaceAll(Code, "_", " "));
  if (Message.empty()) return code;
  return code + ": " + Message;
}

std::string ErrorResponse::Text() const {
  std::string what;
  if (Errors.empty()) {
    what = http::StatusText(StatusCode);
  } else {
    std::vector<std::string> parts;
    for (const APIError& e : Errors) parts.push_back(e.Text());
    what = strings::Join(parts, "; ");
  }
  return Sprintf("%s %q: response status code %d: %s", Method, URL.String(), StatusCode, what);
}

namespace {

std::vector<APIError> errorList(std::string_view body) {
  std::vector<APIError> out;
  auto doc = json::Value::Parse(body);
  if (!doc || doc->kind() != json::Value::Kind::kObject) return out;
  const json::Value* list = doc->Find("errors");
  if (list == nullptr || list->kind() != json::Value::Kind::kArray) return out;
  for (const json::Value& item : list->Items()) {
    if (item.kind() != json::Value::Kind::kObject) continue;
    APIError e;
    if (const json::Value* c = item.Find("code"); c != nullptr && c->kind() == json::Value::Kind::kString) {
      e.Code = c->StringValue();
    }
    if (const json::Value* m = item.Find("message"); m != nullptr && m->kind() == json::Value::Kind::kString) {
      e.Message = m->StringValue();
    }
    if (const json::Value* d = item.Find("detail"); d != nullptr && !d->IsNull()) e.Detail = d->JSON();
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

Error ParseErrorResponse(http::Response& resp) {
  std::string body;
  if (resp.Body != nullptr) {
    // Only the head of an error page is wanted; a longer body is cut, not refused.
    std::string chunk(4096, '\0');
    while (body.size() < kMaxErrorBodyBytes) {
      size_t want = std::min<size_t>(chunk.size(), kMaxErrorBodyBytes - body.size());
      auto n = resp.Body->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), want));
      if (!n || *n == 0) break;
      body.append(chunk.data(), *n);
    }
    resp.Body->Close();
  }
  std::string method = resp.Req != nullptr ? resp.Req->Method : std::string();
  http::URL url = resp.Req != nullptr ? resp.Req->Url : http::URL{};
  return Error::Make<ErrorResponse>(std::move(method), std::move(url), resp.StatusCode, errorList(body));
}

const Error& ErrBasicCredentialNotFound() {
  static const Error err = New("basic credential not found");
  return err;
}

}  // namespace vorlane::ocidist
