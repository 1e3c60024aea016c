// The JSON Patch conformance suite (npm json-patch-test-suite 1.1.0, installed by scripts/setup.sh
// into .node/) through the stock applier: every enabled case whose document is an object. A
// result compares with the expected document as a JSON value; a case that expects an error must
// fail. Where the applier departs from the suite by design, testdata/json-patch-suite-departures.txt
// names the case and the reason; an unlisted difference fails, and so does a listed case that no
// longer differs. A case over a document that is not an object is not run and must be listed.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "internal/compiler/featurerecipe_pipeline/apply.h"
#include "internal/compiler/jsonpatch/value.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "pkg/types/untyped.h"

namespace vorlane::compiler::featurerecipe_pipeline {
namespace suite_test {

namespace fs = std::filesystem;

const std::string kSuite = std::string(VORLANE_SOURCE_DIR) + "/.node/node_modules/json-patch-test-suite";

// "<file>#<index>" to the reason.
std::map<std::string, std::string> departures() {
  std::map<std::string, std::string> out;
  auto text = os::ReadFile(std::string(VORLANE_SOURCE_DIR) +
                           "/internal/compiler/featurerecipe_pipeline/testdata/json-patch-suite-departures.txt");
  EXPECT_TRUE(text);
  if (!text) return out;
  for (const std::string& line : strings::Split(std::string(text->begin(), text->end()), "\n")) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

types::Any valueOf(std::string_view json) {
  types::OrderedMap<types::Any> wrapper;
  Error err = wrapper.UnmarshalJSON("{\"v\":" + std::string(json) + "}");
  EXPECT_FALSE(err) << json;
  const types::Any* v = wrapper.Find("v");
  return v == nullptr ? types::Any() : *v;
}

// The outcome of one case, or why it differs from what the suite expects.
std::string differs(const types::PlainMap& c) {
  auto find = [&](const char* name) -> const types::Any* {
    auto it = c.find(name);
    return it == c.end() ? nullptr : &it->second;
  };
  auto doc = types::MarshalJSONAny(*find("doc"));
  if (!doc) return "doc: " + doc.error().Text();
  std::vector<JSONPatchOp> ops;
  if (const types::List* patch = find("patch")->As<types::List>()) {
    for (const types::Any& p : *patch) {
      auto text = types::MarshalJSONAny(p);
      JSONPatchOp op;
      if (!text) return "patch: " + text.error().Text();
      if (Error err = abi::UnmarshalJSON(*text, op)) return "patch op: " + err.Text();
      ops.push_back(std::move(op));
    }
  }
  auto got = StockApplier{}.Apply(*doc, ops);
  if (find("error") != nullptr) return got ? "applied, the suite expects an error: " + *got : "";
  if (!got) return "failed: " + got.error().Text();
  if (const types::Any* expected = find("expected")) {
    if (!jsonpatch::deepEqual(valueOf(*got), *expected)) {
      return "got " + *got + ", want " + types::MarshalJSONAny(*expected).value_or("?");
    }
  }
  return "";
}

TEST(JSONPatchSuite, StockApplierAgainstTheConformanceSuite) {
  ASSERT_TRUE(fs::is_directory(kSuite)) << "json-patch-test-suite is not installed: scripts/setup.sh installs it "
                                           "with npm into .node/";
  const std::map<std::string, std::string> listed = departures();
  std::set<std::string> seen;
  int run = 0;
  for (const char* file : {"tests.json", "spec_tests.json"}) {
    auto text = os::ReadFile(kSuite + "/" + file);
    ASSERT_TRUE(text) << file;
    // Read leniently: a disabled case writes a member twice.
    auto cases = types::DecodePlainJSONNumberText(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    ASSERT_TRUE(cases) << cases.error().Text();
    const types::List* list = cases->As<types::List>();
    ASSERT_NE(list, nullptr) << file;
    for (size_t i = 0; i < list->size(); ++i) {
      const types::PlainMap* c = (*list)[i].As<types::PlainMap>();
      ASSERT_NE(c, nullptr);
      const std::string key = std::string(file) + "#" + std::to_string(i);
      auto member = [&](const char* name) -> const types::Any* {
        auto it = c->find(name);
        return it == c->end() ? nullptr : &it->second;
      };
      const types::Any* disabled = member("disabled");
      if (disabled != nullptr && disabled->Is<bool>() && *disabled->As<bool>()) continue;
      // The applier's documents are objects: a case over any other document is a departure.
      const bool object = member("doc")->Is<types::PlainMap>();
      if (object) ++run;
      const std::string diff = object ? differs(*c) : "the document is not an object";
      const bool isListed = listed.contains(key);
      if (isListed) seen.insert(key);
      const types::Any* comment = member("comment");
      const std::string label = key + " (" + (comment != nullptr && comment->Is<std::string>() ? *comment->As<std::string>() : "") + ")";
      if (!diff.empty() && !isListed) ADD_FAILURE() << label << ": " << diff;
      if (diff.empty() && isListed) ADD_FAILURE() << label << " is listed as a departure but no longer differs";
    }
  }
  for (const auto& [key, reason] : listed) EXPECT_TRUE(seen.contains(key)) << key << " is listed but was not run";
  EXPECT_GT(run, 50);
}

}  // namespace suite_test
}  // namespace vorlane::compiler::featurerecipe_pipeline
