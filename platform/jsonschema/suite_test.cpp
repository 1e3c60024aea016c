// The JSON-Schema-Test-Suite for draft 2020-12: every required case, and the optional ones we
// support. Remote references are served from the suite's remotes/ through the loader hook.

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/strings.h"
#include "platform/jsonschema/jsonschema.h"

namespace vorlane::jsonschema {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(VORLANE_TESTDATA_DIR) / "json-schema-test-suite";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Result<json::Value> loadRemote(std::string_view uri) {
  constexpr std::string_view kPrefix = "http://localhost:1234/";
  if (!strings::HasPrefix(uri, kPrefix)) return std::unexpected(Errorf("unknown remote %q", uri));
  const fs::path p = kSuite / "remotes" / std::string(uri.substr(kPrefix.size()));
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::unexpected(Errorf("no remote %q", uri));
  return json::Value::Parse(readFile(p));
}

// Runs every case of the files under dir (not below); returns "file: group: test" of each
// case whose outcome differs from the suite's.
std::vector<std::string> runDir(const fs::path& dir, const std::string& label, bool assertFormats, int& cases) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> failures;
  for (const auto& f : files) {
    auto doc = json::Value::Parse(readFile(f));
    EXPECT_TRUE(doc.has_value()) << f;
    if (!doc) continue;
    for (const json::Value& group : doc->Items()) {
      const std::string gname = group.Find("description")->StringValue();
      const std::string prefix = label + f.filename().string() + ": " + gname + ": ";
      Options opt;
      opt.Loader = loadRemote;
      opt.AssertFormats = assertFormats;
      auto s = Read(*group.Find("schema"));
      Result<Resolved> r = s ? Resolve(*s, opt) : std::unexpected(s.error());
      for (const json::Value& t : group.Find("tests")->Items()) {
        ++cases;
        const std::string name = prefix + t.Find("description")->StringValue();
        if (!r) {
          failures.push_back(name + " (schema: " + r.error().Text() + ")");
          continue;
        }
        const bool want = t.Find("valid")->BoolValue();
        Error fast = r->Validate(*t.Find("data"));
        Error tree = r->ValidateTree(*t.Find("data"));
        if (fast && As<ValidationError>(fast) == nullptr) {
          failures.push_back(name + " (error: " + fast.Text() + ")");
          continue;
        }
        // The two result forms always agree.
        EXPECT_EQ(!fast, !tree) << name << ": " << fast.Text() << " / " << tree.Text();
        if (want != !fast) failures.push_back(name);
      }
    }
  }
  return failures;
}

TEST(Suite, Required) {
  int cases = 0;
  auto failures = runDir(kSuite / "tests" / "draft2020-12", "", false, cases);
  EXPECT_GT(cases, 1000);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

// The optional cases we do not pass, by name: each is a feature left out on purpose.
const std::set<std::string>& unsupported() {
  static const std::set<std::string> s = [] {
    std::set<std::string> out;
    std::istringstream in(readFile(fs::path(VORLANE_SOURCE_DIR) / "platform/jsonschema/testdata/suite_unsupported.txt"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] != '#') out.insert(line);
    }
    return out;
  }();
  return s;
}

void checkOptional(const std::string& label, bool assertFormats) {
  const fs::path dir = kSuite / "tests" / "draft2020-12" / label;
  int cases = 0;
  std::set<std::string> got;
  for (std::string f : runDir(dir, label, assertFormats, cases)) {
    for (const char* why : {" (error: ", " (schema: "}) {
      if (auto at = f.find(why); at != std::string::npos) f.resize(at);
    }
    got.insert(f);
  }
  for (const auto& f : got) {
    if (!unsupported().count(f)) ADD_FAILURE() << "fails: " << f;
  }
  for (const auto& f : unsupported()) {
    // A listed case of this directory that passes now belongs out of the list.
    const std::string file = f.substr(0, f.find(':'));
    if (file.rfind('/') + 1 == label.size() && file.substr(0, label.size()) == label && !got.count(f)) {
      ADD_FAILURE() << "passes now: " << f;
    }
  }
}

TEST(Suite, Optional) { checkOptional("optional/", false); }
TEST(Suite, OptionalFormats) { checkOptional("optional/format/", true); }

}  // namespace
}  // namespace vorlane::jsonschema
