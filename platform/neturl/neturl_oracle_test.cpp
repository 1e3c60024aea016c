// URLs, query strings and escapes against Go's own net/url (the oracle the HTTP layer's tests
// share).

#include <gtest/gtest.h>

#include "platform/base/hex.h"
#include "platform/http/oracle_test.h"
#include "platform/neturl/neturl.h"

namespace vorlane::neturl {
namespace {

using testing::AskHTTPOracle;
using testing::OracleRequest;

std::string urlFields(const URL& u) {
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  std::vector<std::string> f = {u.Scheme,
                                u.Opaque,
                                b(u.User.has_value()),
                                u.User ? u.User->Username : "",
                                u.User ? u.User->Password : "",
                                b(u.User && u.User->PasswordSet),
                                u.Host,
                                u.Path,
                                u.RawPath,
                                b(u.ForceQuery),
                                u.RawQuery,
                                u.Fragment,
                                u.RawFragment,
                                u.String(),
                                u.Hostname(),
                                u.Port(),
                                u.RequestURI(),
                                u.EscapedPath()};
  std::string out = "ok";
  for (size_t i = 0; i < f.size(); i++) out += (i == 0 ? " " : " ") + hex::EncodeToString(f[i]);
  return out;
}

const std::vector<std::string> kURLs = {
    "http://example.com/a/b?x=1&y=2#frag",
    "https://user:p%40ss@host.example:8443/path%2Fwith%2Fslashes?q#f%20g",
    "http://[::1]:8080/v2/",
    "http://[fe80::1%25en0]:80/",
    "http://[::1",
    "http://host:port/",
    "http://host:/",
    "mailto:someone@example.com",
    "//host.only/path",
    "/just/a/path?x",
    "relative/path",
    "a:b",
    "1a:b/c",
    ":missing",
    "./a:b",
    "HTTP://UPPER.example/X",
    "http://a/%zz",
    "http://a/%4",
    "http://a/b c",
    "http://a\x7f/",
    "http://us er@host/",
    "http://a/?",
    "http://a/??",
    "http://a/p;q?x=%20+y#",
    "http://ex%41mple.com/",
    "http://host/%2e%2E/x",
    "http://a/\xc3\xa9t\xc3\xa9?\xc3\xa9=1",
    "*",
    "",
    "http://a#%zz",
    "http://a/b#c#d",
    "https://registry.vorlane.dev/v2/org/repo/manifests/sha256:abc",
    "http://user@/path",
    "http:///triple",
    "file:///etc/hosts",
    "file:/etc/hosts",
    "FILE:/",
};

TEST(URLOracleTest, ParseAndPartsAgreeWithGo) {
  std::vector<std::string> requests;
  std::vector<std::string> got;
  for (const auto& raw : kURLs) {
    requests.push_back(OracleRequest("url", {raw}));
    auto u = ParseURL(raw);
    got.push_back(u ? urlFields(*u) : "error: " + u.error().Text());
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << kURLs[i];
}

TEST(URLOracleTest, ResolveReferenceAgreesWithGo) {
  const std::string base = "http://a/b/c/d;p?q";
  const std::vector<std::string> refs = {
      "g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x", "", ".", "./",
      "..", "../", "../g", "../..", "../../", "../../g", "../../../g", "/./g", "/../g", "g.", ".g", "g..",
      "..g", "./../g", "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "https://other/x", "%2e%2e/x",
  };
  std::vector<std::string> requests, got;
  auto b = ParseURL(base);
  ASSERT_TRUE(b);
  for (const auto& r : refs) {
    requests.push_back(OracleRequest("resolve", {base, r}));
    auto u = b->Parse(r);
    got.push_back(u ? "ok " + hex::EncodeToString(u->String()) : "error: " + u.error().Text());
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << refs[i];
}

TEST(URLOracleTest, QueriesAndEscapesAgreeWithGo) {
  const std::vector<std::string> queries = {
      "b=2&a=1&a=0", "x=%20+y&z", "k=v;w=1", "=empty", "a=%zz&b=ok", "&&a=1&", "z=1&y=2&x=3&x=1", "%41=%42",
  };
  const std::vector<std::string> texts = {
      "", "plain", "a b+c", "a/b?c#d", "100%", "%41%4", "\xc3\xa9", "~-._!*'()", "a%2Fb", "&=;,:@$",
  };
  std::vector<std::string> requests, got;
  for (const auto& q : queries) {
    requests.push_back(OracleRequest("query", {q}));
    auto p = ParseQuery(q);
    got.push_back("ok " + hex::EncodeToString(p.values.Encode()) + " " + hex::EncodeToString(p.err ? p.err.Text() : ""));
  }
  for (const auto& t : texts) {
    requests.push_back(OracleRequest("escape", {t}));
    auto qu = QueryUnescape(t);
    auto pu = PathUnescape(t);
    got.push_back("ok " + hex::EncodeToString(QueryEscape(t)) + " " + hex::EncodeToString(PathEscape(t)) + " " +
                  hex::EncodeToString(qu ? *qu : "error: " + qu.error().Text()) + " " +
                  hex::EncodeToString(pu ? *pu : "error: " + pu.error().Text()));
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << requests[i];
}

TEST(URLOracleTest, ValuesEncodeInSortedKeyOrder) {
  Values v;
  v.Add("zeta", "1");
  v.Add("alpha", "two words");
  v.Add("alpha", "&");
  v.Set("mid", "x/y");
  EXPECT_EQ(v.Encode(), "alpha=two+words&alpha=%26&mid=x%2Fy&zeta=1");
  EXPECT_EQ(v.Get("alpha"), "two words");
  v.Del("alpha");
  EXPECT_FALSE(v.Has("alpha"));
}

}  // namespace
}  // namespace vorlane::neturl
