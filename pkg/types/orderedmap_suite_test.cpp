#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

namespace fs = std::filesystem;

std::string orderedmapSuiteReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Whether the tree is plain authored content: no tag written, no anchor or alias, no comment,
// and every mapping key a scalar that reads as text.
bool plainContent(const yaml::Node& n) {
  if (yaml::Has(n.style, yaml::Style::kTagged) || !n.anchor.empty() || n.kind == yaml::Kind::kAlias) return false;
  if (!n.headComment.empty() || !n.lineComment.empty() || !n.footComment.empty()) return false;
  for (size_t i = 0; i < n.content.size(); ++i) {
    const yaml::Node& c = *n.content[i];
    if (n.kind == yaml::Kind::kMapping && i % 2 == 0 &&
        (c.kind != yaml::Kind::kScalar || c.ShortTag() != yaml::kStrTag)) {
      return false;
    }
    if (!plainContent(c)) return false;
  }
  return true;
}

// Known departure: the YAML writer, like the reference's, puts a text that begins with a line
// break into a literal block whose first line break reads back as nothing, so these cases lose
// it on the way back (texts "\n", "\n\n", "\n  more indented\n..."). They are still read here.
const char* const kWriterLosesLeadingBreak[] = {"F6MC", "K858", "NAT4"};

std::string encode(const OrderedMap<Any>& m) {
  auto node = m.MarshalYAML();
  if (!node) return "encoding failed: " + node.error().Text();
  auto text = yaml::Encode(**node);
  return text ? *text : "writing failed: " + text.error().Text();
}

// Every suite case whose one document is such a mapping reads into an ordered map with the keys
// in written order, and what it writes reads back to the same map and writes the same text.
TEST(OrderedMapYAMLSuite, MappingsRoundTrip) {
  const fs::path suite = fs::path(VORLANE_TESTDATA_DIR) / "yaml-test-suite";
  ASSERT_TRUE(fs::exists(suite)) << suite;
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::recursive_directory_iterator(suite)) {
    if (entry.path().filename() != "in.yaml") continue;
    fs::path dir = entry.path().parent_path();
    std::string rel = fs::relative(dir, suite).generic_string();
    if (rel.starts_with("name/") || rel.starts_with("tags/") || fs::exists(dir / "error")) continue;
    dirs.push_back(dir);
  }
  std::sort(dirs.begin(), dirs.end());
  int tried = 0;
  for (const fs::path& dir : dirs) {
    const std::string name = fs::relative(dir, suite).generic_string();
    auto docs = yaml::ParseStream(orderedmapSuiteReadFile(dir / "in.yaml"));
    if (!docs || docs->size() != 1) continue;
    const yaml::Node& doc = *(*docs)[0];
    if (doc.content.size() != 1 || doc.content[0]->kind != yaml::Kind::kMapping) continue;
    if (!plainContent(doc)) continue;
    const yaml::Node& top = *doc.content[0];
    ++tried;

    OrderedMap<Any> m;
    if (Error err = m.UnmarshalYAML(top)) {
      ADD_FAILURE() << name << ": " << err.Text();
      continue;
    }
    std::vector<std::string> written;
    for (size_t i = 0; i < top.content.size(); i += 2) written.push_back(top.content[i]->value);
    EXPECT_EQ(m.Keys(), written) << name;

    if (std::find(std::begin(kWriterLosesLeadingBreak), std::end(kWriterLosesLeadingBreak), name) !=
        std::end(kWriterLosesLeadingBreak)) {
      continue;
    }
    const std::string text = encode(m);
    OrderedMap<Any> back;
    auto reread = yaml::Parse(text);
    ASSERT_TRUE(reread) << name << ":\n" << text;
    if (Error err = back.UnmarshalYAML(*(*reread)->content.at(0))) {
      ADD_FAILURE() << name << ": reading back: " << err.Text() << "\n" << text;
      continue;
    }
    EXPECT_EQ(back, m) << name << ":\n" << text;
    EXPECT_EQ(encode(back), text) << name;
  }
  std::printf("yaml-test-suite: %d mapping cases round-tripped\n", tried);
  EXPECT_GT(tried, 20);
}

}  // namespace
}  // namespace vorlane::types
