#include <gtest/gtest.h>

#include <string>

#include "platform/http/client.h"
#include "platform/http/httptest/httptest.h"
#include "platform/ocidist/errors.h"
#include "platform/ocidist/reference.h"

namespace vorlane::ocidist {
namespace {

TEST(OcidistGrammar, RepositoryNames) {
  const struct {
    std::string_view name;
    bool ok;
  } cases[] = {
      {"a", true},
      {"library/nginx", true},
      {"a.b_c__d---e/f0", true},
      {"team/sub/deep/repo", true},
      {"", false},
      {"Upper", false},
      {"a/", false},
      {"/a", false},
      {"a//b", false},
      {"a___b", false},  // three underscores are no separator
      {"a..b", false},
      {"-a", false},
      {"a-", false},
      {"a.", false},
      {"a_/b", false},
      {"a:b", false},
      {"a@b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRepositoryName(c.name), c.ok) << c.name;
}

TEST(OcidistGrammar, Tags) {
  const struct {
    std::string tag;
    bool ok;
  } cases[] = {
      {"v1.2.3", true},
      {"_x", true},
      {"1.0.0-rc.1", true},
      {"Latest", true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {".x", false},
      {"-x", false},
      {"a+b", false},
      {"a/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTag(c.tag), c.ok) << c.tag;
}

TEST(OcidistGrammar, RegistryAuthority) {
  const struct {
    std::string_view host;
    bool ok;
  } cases[] = {
      {"registry.example.com", true},
      {"localhost:5000", true},
      {"127.0.0.1:5000", true},
      {"[::1]:5000", true},
      {"Example.com", true},  // case is the host rule's business, not the authority's
      {"", false},
      {"user@host", false},
      {"host:port", false},
      {"ex ample.com", false},
      {"a?b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRegistryAuthority(c.host), c.ok) << c.host;
}

TEST(OcidistErrorResponse, Text) {
  auto u = http::ParseURL("https://r.example.com/v2/a/manifests/1");
  ASSERT_TRUE(u);
  ErrorResponse none("GET", *u, 404);
  EXPECT_EQ(none.Text(), "GET \"https://r.example.com/v2/a/manifests/1\": response status code 404: Not Found");
  ErrorResponse two("PUT", *u, 400, {{"MANIFEST_INVALID", "bad layer", ""}, {"NAME_UNKNOWN", "", ""}});
  EXPECT_EQ(two.Text(),
            "PUT \"https://r.example.com/v2/a/manifests/1\": response status code 400: manifest invalid: bad layer; "
            "name unknown");
}

TEST(OcidistErrorResponse, ParsedFromAnAnswer) {
  httptest::LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest& r) {
    if (r.Path == "/list") {
      w.WriteHeader(503);
      w.Write(R"({"errors":[{"code":"UNAVAILABLE","message":"try later","detail":{"retry":true}}]})");
    } else if (r.Path == "/page") {
      w.WriteHeader(500);
      w.Write("<html>" + std::string(100000, 'x') + "</html>");
    }
  });
  ASSERT_FALSE(server.StartError()) << server.StartError().Text();
  http::Client client;

  auto resp = client.Get(os::Background(), server.URL() + "/list");
  ASSERT_TRUE(resp) << resp.error().Text();
  Error err = ParseErrorResponse(*resp);
  const auto* answer = As<ErrorResponse>(err);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->Method, "GET");
  EXPECT_EQ(answer->StatusCode, 503);
  ASSERT_EQ(answer->Errors.size(), 1u);
  EXPECT_EQ(answer->Errors[0], (APIError{"UNAVAILABLE", "try later", R"({"retry":true})"}));
  EXPECT_EQ(answer->URL.Path, "/list");

  // A large page that is no error list: the head is read, the list stays empty.
  auto page = client.Get(os::Background(), server.URL() + "/page");
  ASSERT_TRUE(page) << page.error().Text();
  Error pageErr = ParseErrorResponse(*page);
  ASSERT_NE(As<ErrorResponse>(pageErr), nullptr);
  EXPECT_TRUE(As<ErrorResponse>(pageErr)->Errors.empty());
  EXPECT_TRUE(pageErr.Text().ends_with("response status code 500: Internal Server Error")) << pageErr.Text();
}

}  // namespace
}  // namespace vorlane::ocidist
