#pragma once

// Go's net/url, ported once for the host and the guests: parsing into parts, escaping per part,
// writing back, resolving references, and query values encoded in sorted key order, with Go's
// checks and messages.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::neturl {

// `op "url": err`, as Go's *url.Error.
class URLError final : public ErrorNode {
 public:
  URLError(std::string op, std::string url, Error err) : Op(std::move(op)), URL(std::move(url)), Err(std::move(err)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }
  std::string Op, URL;
  Error Err;
};

struct Userinfo {
  std::string Username;
  std::string Password;
  bool PasswordSet = false;
  std::string String() const;  // escaped, "user:pass"
  friend bool operator==(const Userinfo&, const Userinfo&) = default;
};

struct URL {
  std::string Scheme;
  std::string Opaque;
  std::optional<Userinfo> User;
  std::string Host;  // host or host:port
  bool OmitHost = false;  // "scheme:/path": written back without "//"
  std::string Path;  // unescaped
  std::string RawPath;
  bool ForceQuery = false;
  std::string RawQuery;  // without the '?'
  std::string Fragment;  // unescaped
  std::string RawFragment;

  std::string String() const;
  // The URL with the password replaced by "xxxxx".
  std::string Redacted() const;
  std::string EscapedPath() const;
  std::string EscapedFragment() const;
  std::string Hostname() const;
  std::string Port() const;
  // The path and query as sent in a request line.
  std::string RequestURI() const;
  bool IsAbs() const { return !Scheme.empty(); }
  URL ResolveReference(const URL& ref) const;
  Result<URL> Parse(std::string_view ref) const;  // ref resolved against this URL

  friend bool operator==(const URL&, const URL&) = default;
};

Result<URL> ParseURL(std::string_view raw);

// Query parameters: keys in sorted order, each with its values in the order given.
class Values {
 public:
  std::string Get(std::string_view key) const;
  void Set(std::string key, std::string value);
  void Add(std::string key, std::string value);
  void Del(std::string_view key);
  bool Has(std::string_view key) const;
  const std::vector<std::string>* Find(std::string_view key) const;
  const std::map<std::string, std::vector<std::string>, std::less<>>& All() const { return m_; }
  // "a=1&b=2&b=3": keys sorted, query-escaped.
  std::string Encode() const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> m_;
};

// The pairs that parse and the first failure, as Go's ParseQuery.
struct ParsedQuery {
  Values values;
  Error err;
};
ParsedQuery ParseQuery(std::string_view query);
// The query of u, ignoring malformed pairs.
Values QueryOf(const URL& u);

std::string QueryEscape(std::string_view s);
Result<std::string> QueryUnescape(std::string_view s);
std::string PathEscape(std::string_view s);
Result<std::string> PathUnescape(std::string_view s);

}  // namespace vorlane::neturl
