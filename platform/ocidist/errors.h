#pragma once

// What the OCI distribution client reports of a registry's refusals: the error answer of the
// registry (the request's method and URL, the status and the distribution API's error list) and
// the failure of a sign-in that has no basic credential to offer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/http/url.h"

namespace vorlane::ocidist {

// One entry of the error list a registry answers with ({"errors": [{"code", "message", "detail"}]}).
struct APIError {
  std::string Code;     // "MANIFEST_UNKNOWN"
  std::string Message;  // may be empty
  std::string Detail;   // the detail member's JSON as written; empty when absent

  // The code in lower case with blanks for underscores, then ": " and the message when there is one.
  std::string Text() const;
  friend bool operator==(const APIError&, const APIError&) = default;
};

// An answer of the registry with a status the request did not expect.
class ErrorResponse final : public ErrorNode {
 public:
  ErrorResponse(std::string method, http::URL url, int status, std::vector<APIError> errors = {})
      : Method(std::move(method)), URL(std::move(url)), StatusCode(status), Errors(std::move(errors)) {}
  // `GET "https://r/v2/a/manifests/1": response status code 404: manifest unknown: ...`; the
  // status text stands in for an empty error list.
  std::string Text() const override;

  std::string Method;
  http::URL URL;
  int StatusCode;
  std::vector<APIError> Errors;
};

// How much of an error answer's body is read for its error list.
inline constexpr uint64_t kMaxErrorBodyBytes = 8 * 1024;

// The error answer for resp (method and URL from the request it answers): at most
// kMaxErrorBodyBytes of the body are read and the body is closed; a body that is not the API's
// error object leaves the list empty.
Error ParseErrorResponse(http::Response& resp);

// "basic credential not found": the registry asked for basic authentication and the credential
// holds no username and password.
const Error& ErrBasicCredentialNotFound();

}  // namespace vorlane::ocidist
