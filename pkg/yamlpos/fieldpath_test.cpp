#include <gtest/gtest.h>

#include "pkg/yamlpos/yamlpos.h"
#include "platform/yaml/parse.h"

namespace vorlane::yamlpos {
namespace {

struct doc {
  explicit doc(std::string text) : content(std::move(text)), root(yaml::Parse(content).value()) {
    index = BuildLineIndex(content);
  }
  std::string content;
  yaml::NodePtr root;
  LineIndex index;
};

TEST(YamlposFieldTest, FieldNodeAnswersKeysEntriesOrTheDeepestMatch) {
  doc d(
      "spec:\n"
      "  name: web\n"
      "  items:\n"
      "    - [a, b, c]\n"
      "  \"odd[0]\": literal\n"
      "  [0]: x\n");  // a flow-sequence key: no text "[0]" to match
  struct {
    std::string path;
    int line, column;  // of the answer; 0 for absent
    std::string value;
  } cases[] = {
      {"spec.name", 2, 3, "name"},
      {".spec.name", 2, 3, "name"},
      {"spec.items[0][2]", 4, 14, "c"},
      {"spec.items[0]", 4, 7, ""},
      {"spec.items[1]", 3, 3, "items"},
      {"spec.items[0][9]", 4, 7, ""},
      {"spec.missing.deeper", 1, 1, "spec"},
      {"spec.name[0]", 2, 3, "name"},
      {"spec.odd[0]", 5, 3, "odd[0]"},
      {"spec.items[]", 1, 1, "spec"},
      {"spec.[0]", 1, 1, "spec"},
      {"items[]", 0, 0, ""},
      {"[0]", 0, 0, ""},
      {"missing", 0, 0, ""},
      {"", 0, 0, ""},
      {".", 0, 0, ""},
  };
  for (const auto& c : cases) {
    const yaml::Node* n = FieldNode(d.root.get(), c.path);
    if (c.line == 0) {
      EXPECT_EQ(n, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(n, nullptr) << c.path;
    EXPECT_EQ(n->line, c.line) << c.path;
    EXPECT_EQ(n->column, c.column) << c.path;
    EXPECT_EQ(n->value, c.value) << c.path;
  }
}

TEST(YamlposFieldTest, SpansEndOnlyOnOneLineScalars) {
  doc d(
      "spec:\n"
      "  name: \"w\xC3\xA9\xF0\x9F\x98\x80\"\n"
      "  list:\n"
      "    - |\n"
      "      one\n"
      "      two\n"
      "    - k: v\n");
  EXPECT_EQ(FieldRange(d.root.get(), d.index, "spec.name"), (FieldSpan{2, 3, 2, 7}));
  EXPECT_EQ(FieldRange(d.root.get(), d.index, ".spec.name"), FieldRange(d.root.get(), d.index, "spec.name"));
  EXPECT_EQ(FieldRange(d.root.get(), d.index, "spec.list[0]"), (FieldSpan{4, 7, 0, 0}));
  EXPECT_EQ(FieldRange(d.root.get(), d.index, "spec.list[1]"), (FieldSpan{7, 7, 0, 0}));
  EXPECT_EQ(FieldRange(d.root.get(), d.index, "nothing"), std::nullopt);

  // The quoted value: UTF-16 counts the emoji as two, UTF-32 as one.
  auto value = d.root->content[0]->content[1]->content[1].get();
  const std::string text = d.content;
  LineIndex u32 = BuildLineIndexWithEncoding(text, std::string(kUTF32));
  EXPECT_EQ(d.index.ScalarEnd(value).Character, 14);
  EXPECT_EQ(u32.ScalarEnd(value).Character, 13);
  EXPECT_EQ(FieldRange(d.root.get(), u32, "spec.name"), (FieldSpan{2, 3, 2, 7}));
}

TEST(YamlposFieldTest, KeyRangeFollowsMappingKeysOnly) {
  doc d("spec:\n  list:\n    - a: 1\n  web:\n    type: x\n");
  EXPECT_EQ(KeyRange(d.root.get(), d.index, {"spec", "web", "type"}), (FieldSpan{5, 5, 5, 9}));
  EXPECT_EQ(KeyRange(d.root.get(), d.index, {"spec", "list", "0"}), std::nullopt);
  EXPECT_EQ(KeyRange(d.root.get(), d.index, {"spec", "nope"}), std::nullopt);
  EXPECT_EQ(KeyRange(d.root.get(), d.index, {}), std::nullopt);
}

TEST(YamlposEntryTest, EntryRangeCoversTheBlock) {
  doc d(
      "spec:\n"            // 0
      "  deps:\n"          // 1
      "  - a\n"            // 2
      "    # note\n"       // 3
      "  - b\n"            // 4
      "  other: 1\n"       // 5
      "  nested:\n"        // 6
      "    x: 1\n"         // 7
      "\n"                 // 8
      "    y: 2\n"         // 9
      "\n"                 // 10
      "  list:\n"          // 11
      "    - p: 1\n"       // 12
      "      q: 2\n"       // 13
      "    - r\n"          // 14
      "---\n"              // 15
      "    z: 3\n");
  auto root = d.root.get();
  struct {
    std::vector<std::string> segs;
    std::optional<Range> want;
  } cases[] = {
      {{"spec", "deps"}, Range{{1, 2}, {4, 5}}},
      {{"spec", "other"}, Range{{5, 2}, {5, 10}}},
      {{"spec", "nested"}, Range{{6, 2}, {9, 8}}},
      {{"spec", "list", "0"}, Range{{12, 4}, {13, 10}}},
      {{"spec", "list", "1"}, Range{{14, 4}, {14, 7}}},
      {{"spec"}, Range{{0, 0}, {14, 7}}},
      {{"spec", "list", "2"}, std::nullopt},
      {{"spec", "other", "x"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryRange(root, d.index, c.segs), c.want) << c.segs.back();

  doc flow("a: {b: 1}\n");
  EXPECT_EQ(EntryRange(flow.root.get(), flow.index, {"a", "b"}), std::nullopt);
}

}  // namespace
}  // namespace vorlane::yamlpos
