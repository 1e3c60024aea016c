// Conformance: every required case of the JSON-Schema-Test-Suite for draft 2020-12 built with New
// and validated with Validate, no findings meaning valid. Where the validator decides otherwise
// on purpose, the case is listed with its reason in testdata/suite_departures.tsv; an unlisted
// mismatch fails, and so does a listed case that now agrees.

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/support_test.h"
#include "platform/base/strings.h"

namespace vorlane::validator::jsonschema {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ConformanceTest, JSONSchemaTestSuiteRequired) {
  const fs::path dir = fs::path(VORLANE_TESTDATA_DIR) / "json-schema-test-suite" / "tests" / "draft2020-12";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::map<std::string, std::string> departures;  // "file: group: test" -> reason
  {
    const fs::path list = fs::path(VORLANE_SOURCE_DIR) / "pkg/validator/jsonschema/testdata/suite_departures.tsv";
    ASSERT_TRUE(fs::is_regular_file(list)) << list;
    std::istringstream lines(readFile(list));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::vector<std::string> cols = strings::Split(line, "\t");
      ASSERT_EQ(cols.size(), 2u) << line;
      departures[cols[0]] = cols[1];
    }
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  int cases = 0;
  std::set<std::string> seen;
  for (const fs::path& f : files) {
    auto doc = json::Value::Parse(readFile(f));
    ASSERT_TRUE(doc.has_value()) << f;
    for (const json::Value& group : doc->Items()) {
      const std::string prefix = f.filename().string() + ": " + group.Find("description")->StringValue() + ": ";
      auto schema = lib::Read(*group.Find("schema"));
      Result<std::shared_ptr<const Validator>> v =
          schema ? New(&*schema) : Result<std::shared_ptr<const Validator>>(std::unexpected(schema.error()));
      for (const json::Value& t : group.Find("tests")->Items()) {
        ++cases;
        const std::string name = prefix + t.Find("description")->StringValue();
        seen.insert(name);
        const bool want = t.Find("valid")->BoolValue();
        std::string got;
        bool valid = false;
        if (!v) {
          got = "not built: " + v.error().Text();
        } else {
          auto instance = types::detail::decodeJSONAny(t.Find("data")->JSON(), 0);
          ASSERT_TRUE(instance.has_value()) << name;
          auto report = (*v)->Validate(*instance, nullptr);
          if (!report) {
            got = "error: " + report.error().Text();
          } else {
            valid = report->Findings.empty();
            for (const std::string& l : testsupport::lines(*report)) got += "\n    " + l;
          }
        }
        const bool agrees = v && valid == want;
        const bool listed = departures.contains(name);
        if (!agrees && !listed) ADD_FAILURE() << "unlisted mismatch: " << name << " (want valid=" << want << ")" << got;
        if (agrees && listed) ADD_FAILURE() << "listed but agrees now: " << name;
      }
    }
  }
  EXPECT_GT(cases, 1000);
  for (const auto& [name, why] : departures) EXPECT_TRUE(seen.contains(name)) << "listed but not in the suite: " << name;
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
