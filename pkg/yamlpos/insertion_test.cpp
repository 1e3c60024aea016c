#include <gtest/gtest.h>

#include "pkg/yamlpos/yamlpos.h"
#include "platform/record/json.h"
#include "platform/yaml/parse.h"

namespace vorlane::yamlpos {
namespace {

struct insertionDoc {
  explicit insertionDoc(std::string text) : content(std::move(text)), root(yaml::Parse(content).value()) {
    index = BuildLineIndex(content);
  }
  std::string content;
  yaml::NodePtr root;
  LineIndex index;
};

using Keys = std::optional<std::vector<std::string>>;

TEST(YamlposInsertionTest, WhereTheNewEntryGoes) {
  const std::string component =
      "kind: Component\n"   // 0
      "spec:\n"             // 1
      "    image: web\n"    // 2
      "    ports:\n"        // 3
      "    - 80\n"          // 4
      "    - 443\n"         // 5
      "    env:\n"          // 6
      "        A: 1\n"      // 7
      "    empty:\n"        // 8
      "\n"                  // 9
      "metadata:\n"         // 10
      "  name: web\n";      // 11
  struct {
    std::string name;
    std::vector<std::string> path;
    Insertion want;
  } cases[] = {
      {"missing key under spec", {"spec", "components"}, {{8, 10}, true, Keys({"components"}), 8, 4, true, "unknown"}},
      {"existing mapping", {"spec", "env"}, {{7, 12}, true, std::nullopt, 8, 4, true, "mapping"}},
      {"sequence at the key's indentation", {"spec", "ports"}, {{5, 9}, true, std::nullopt, 4, 4, true, "sequence"}},
      {"empty container key", {"spec", "empty"}, {{8, 10}, true, std::nullopt, 8, 4, true, "unknown"}},
      {"two missing keys", {"spec", "a", "b"}, {{8, 10}, true, Keys({"a", "b"}), 12, 4, true, "unknown"}},
      {"root mapping", {"metadata"}, {{11, 11}, true, std::nullopt, 2, 4, true, "mapping"}},
  };
  insertionDoc d(component);
  for (const auto& c : cases) {
    auto [ins, refusal] = InsertionPointIn(d.root.get(), d.index, c.path);
    EXPECT_EQ(refusal, "") << c.name;
    EXPECT_EQ(ins, c.want) << c.name << ": " << record::MarshalJSON(ins).value();
  }
}

TEST(YamlposInsertionTest, EmptyDocumentsAndEmptyKeys) {
  insertionDoc empty("");
  auto [ins, refusal] = InsertionPointIn(empty.root.get(), empty.index, {"spec"});
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(ins, (Insertion{{0, 0}, false, Keys({"spec"}), 2, 2, false, "unknown"}));
  EXPECT_EQ(record::MarshalJSON(ins).value(),
            R"({"position":{"line":0,"character":0},"precededByLineBreak":false,"missingContainerKeys":["spec"],)"
            R"("entryIndent":2,"indentStep":2,"indentStepMeasured":false,"entryShape":"unknown"})");

  // A key with nothing after it: its block runs over lines at least one step deeper, never
  // past a document marker and never onto trailing blank lines.
  insertionDoc key("spec:\n  components:\n     # later\n\n---\n");
  auto [k, r] = InsertionPointIn(key.root.get(), key.index, {"spec", "components"});
  EXPECT_EQ(r, "");
  EXPECT_EQ(k, (Insertion{{2, 12}, true, std::nullopt, 4, 2, true, "unknown"}));
  EXPECT_EQ(record::MarshalJSON(k).value().find(R"("missingContainerKeys":null)") != std::string::npos, true);
}

TEST(YamlposInsertionTest, Refusals) {
  insertionDoc d("spec:\n  flow: {a: 1}\n  list: [1]\n  seq:\n    - a\n  text: hello\n  alias: &x y\n");
  struct {
    std::vector<std::string> path;
    std::string refusal;
  } cases[] = {
      {{}, "empty-container-path"},
      {{"spec", ""}, "empty-container-path"},
      {{"spec", "flow"}, "flow-collection"},
      {{"spec", "flow", "a"}, "flow-collection"},
      {{"spec", "list"}, "flow-collection"},
      {{"spec", "seq", "1"}, "sequence-index-out-of-range"},
      {{"spec", "seq", "-1"}, "sequence-index-out-of-range"},
      {{"spec", "seq", "x"}, "sequence-index-out-of-range"},
      {{"spec", "text"}, "path-is-not-a-container"},
      {{"spec", "text", "deeper"}, "path-is-not-a-container"},
  };
  for (const auto& c : cases) {
    auto [ins, refusal] = InsertionPointIn(d.root.get(), d.index, c.path);
    EXPECT_EQ(refusal, c.refusal) << testing::PrintToString(c.path);
    EXPECT_EQ(ins, Insertion{});
    EXPECT_FALSE(Reason(refusal).empty());
  }
  EXPECT_EQ(Reason("flow-collection"),
            "the container path reaches a collection written in flow style, and appending an entry to one rewrites "
            "bytes the author already wrote rather than adding a line");
  EXPECT_EQ(Reason("other"), "");
}

TEST(YamlposInsertionTest, IndentStepVotes) {
  struct {
    std::string text;
    int step;
    bool measured;
  } cases[] = {
      // Four blanks three times, two blanks twice.
      {"a:\n    b:\n        c:\n            d: 1\nx:\n  y:\n    z: 1\n", 4, true},
      // Two and four blanks in equal numbers.
      {"a:\n  b: 1\nc:\n    d: 1\n", 2, true},
      {"a:\n    b: 1\nc:\n      d: 1\n", 4, true},
      // A sequence at its key's indentation casts no vote; flow collections neither.
      {"a:\n- 1\nb: {c: 1}\n", 2, false},
      {"a: 1\n", 2, false},
  };
  for (const auto& c : cases) {
    insertionDoc d(c.text);
    auto [ins, refusal] = InsertionPointIn(d.root.get(), d.index, {"zz"});
    EXPECT_EQ(ins.IndentStep, c.step) << c.text;
    EXPECT_EQ(ins.IndentStepMeasured, c.measured) << c.text;
  }
}

}  // namespace
}  // namespace vorlane::yamlpos
