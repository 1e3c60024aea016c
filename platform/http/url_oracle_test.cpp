// URLs, query strings, escapes, HTTP dates, status texts and media types against Go's own.

#include <gtest/gtest.h>

#include "platform/http/date.h"
#include "platform/http/mime.h"
#include "platform/http/oracle_test.h"
#include "platform/http/status.h"
#include "platform/http/url.h"

namespace vorlane::http {
namespace {

using testing::AskHTTPOracle;
using testing::OkFields;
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

TEST(DateOracleTest, ThreeFormsAgreeWithGo) {
  const std::vector<std::string> dates = {
      "Sun, 06 Nov 1994 08:49:37 GMT",
      "Sunday, 06-Nov-94 08:49:37 GMT",
      "Sun Nov  6 08:49:37 1994",
      "Sun Nov 16 08:49:37 1994",
      "sun, 06 nov 1994 08:49:37 GMT",
      "Mon, 06 Nov 1994 08:49:37 GMT",
      "Sun, 6 Nov 1994 08:49:37 GMT",
      "Sun, 06 Nov 1994 8:49:37 GMT",
      "Sun, 06 Nov 1994 08:49:37 UTC",
      "Sun, 06 Nov 1994 08:49:37.123 GMT",
      "Sun, 31 Feb 1994 08:49:37 GMT",
      "Thu, 29 Feb 2024 23:59:59 GMT",
      "Sunday, 06-Nov-69 08:49:37 GMT",
      "Sunday, 06-Nov-68 08:49:37 EST",
      "Sunday, 06-Nov-94 08:49:37 GMT+3",
      "Sun,  06 Nov 1994 08:49:37 GMT",
      "Sun, 06 Nov 1994 24:00:00 GMT",
      "Sun, 06 Nov 1994 08:49:37 GMT extra",
      "",
      "1994-11-06T08:49:37Z",
  };
  std::vector<std::string> requests, got;
  for (const auto& d : dates) {
    requests.push_back(OracleRequest("date", {d}));
    auto t = ParseHTTPDate(d);
    got.push_back(t ? "ok " + std::to_string(t->Unix) + " " + std::to_string(t->Nanos) : "error");
  }
  for (int64_t unix : {int64_t{0}, int64_t{784111777}, int64_t{1709251199}, int64_t{4102444800}, int64_t{-1}}) {
    requests.push_back(OracleRequest("fmtdate", {std::to_string(unix)}));
    got.push_back("ok " + hex::EncodeToString(FormatHTTPDate(os::Time{unix, 0, 0})));
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) {
    // Error texts are ours; the verdict and the instant must agree.
    std::string w = want[i].starts_with("error") ? "error" : want[i];
    EXPECT_EQ(got[i], w) << requests[i];
  }
}

TEST(StatusOracleTest, EveryCodeAgreesWithGo) {
  std::vector<std::string> requests, got;
  for (int code = 0; code < 600; code++) {
    requests.push_back(OracleRequest("status", {std::to_string(code)}));
    got.push_back("ok " + hex::EncodeToString(StatusText(code)));
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << "status " << i;
}

TEST(MediaTypeOracleTest, AgreesWithGo) {
  const std::vector<std::string> types = {
      "application/vnd.oci.image.manifest.v1+json",
      "Text/HTML; Charset=\"UTF-8\"",
      "text/plain; charset=utf-8;",
      "text/plain;;",
      "form-data; name=\"a\\\"b\"; filename=\"C:\\dir\\f.txt\"",
      "attachment; filename*=UTF-8''%e2%82%ac%20rates",
      "attachment; filename*0=\"foo.\"; filename*1=\"html\"",
      "attachment; filename*0*=UTF-8''a%20; filename*1=b",
      "text/plain; a=1; a=2",
      "text/plain; a=1; a=1",
      "text/plain; =x",
      "text/",
      "/plain",
      "",
      "text/plain garbage",
      "text/plain; charset",
      "message/external-body; access-type=URL; URL*0=\"ftp://\"; URL*1=\"cs.utk.edu/pub\"",
  };
  std::vector<std::string> requests, got;
  for (const auto& t : types) {
    requests.push_back(OracleRequest("mime", {t}));
    auto r = ParseMediaType(t);
    std::string joined = r.value.Type;
    for (const auto& [k, v] : r.value.Params) joined += std::string(1, '\0') + k + "=" + v;
    got.push_back("ok " + hex::EncodeToString(r.err ? r.err.Text() : "") + " " + hex::EncodeToString(joined));
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << types[i];
}

}  // namespace
}  // namespace vorlane::http
