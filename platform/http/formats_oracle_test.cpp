// HTTP dates, status texts and media types against Go's own (URLs: platform/neturl).

#include <gtest/gtest.h>

#include "platform/http/date.h"
#include "platform/http/mime.h"
#include "platform/http/oracle_test.h"
#include "platform/http/status.h"

namespace vorlane::http {
namespace {

using testing::AskHTTPOracle;
using testing::OracleRequest;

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
