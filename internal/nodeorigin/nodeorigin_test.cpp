#include "internal/nodeorigin/nodeorigin.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "internal/nodeorigin/nodeorigin_internal.h"
#include "platform/yaml/parse.h"

namespace vorlane::nodeorigin {
namespace {

yaml::NodePtr parse(std::string_view text) { return yaml::Parse(text).value(); }

yaml::Node* child(yaml::Node* n, std::initializer_list<size_t> path) {
  yaml::Node* at = n;
  for (size_t i : path) at = at->content.at(i).get();
  return at;
}
yaml::Node* child(const yaml::NodePtr& n, std::initializer_list<size_t> path) { return child(n.get(), path); }

size_t countNodes(const yaml::Node& n) {
  size_t total = 1;
  for (const auto& c : n.content) total += countNodes(*c);
  return total;
}

TEST(NodeoriginTest, RecordCoversEveryNodeUnderItThroughChildren) {
  yaml::NodePtr doc = parse(
      "defs: &d {x: 1}\n"
      "imported:\n"
      "  ref: *d\n"
      "  list: [a, {b: c}]\n");
  yaml::Node* imported = child(doc, {0, 3});
  Record(imported, "schemas/imported.yaml");

  for (yaml::Node* n : {imported, child(imported, {0}), child(imported, {1}), child(imported, {3, 1, 0}),
                        child(imported, {3, 1, 1})}) {
    EXPECT_EQ(Document(n), "schemas/imported.yaml");
  }
  EXPECT_EQ(Document(child(doc, {0, 1})), std::nullopt) << "reached only through an alias target";
  EXPECT_EQ(Document(child(doc, {0, 1, 0})), std::nullopt);
  EXPECT_EQ(Document(doc.get()), std::nullopt) << "no fallback to children of a document";
  EXPECT_EQ(Document(child(doc, {0})), std::nullopt) << "the root mapping's first key is not recorded";
  EXPECT_EQ(Document(nullptr), std::nullopt);
  Record(nullptr, "ignored");

  Record(imported, "schemas/second.yaml");
  EXPECT_EQ(Document(child(imported, {3, 1, 1})), "schemas/second.yaml") << "the latest call wins";

  yaml::Node copy = *child(imported, {3});  // a copy is another node; it shares the children
  EXPECT_EQ(Document(&copy), std::nullopt);
  yaml::Node mappingCopy = *imported;  // a mapping answers for its first key, shared or not
  EXPECT_EQ(Document(&mappingCopy), "schemas/second.yaml");
}

TEST(NodeoriginTest, OnlyAMappingFallsBackAndOnlyToItsFirstKey) {
  yaml::NodePtr doc = parse("m1: {k: v, k2: v2}\nm2: {k: v, k2: v2}\nm3: {}\ns: [a, b]\n");
  yaml::Node* root = child(doc, {0});
  yaml::Node* m1 = child(root, {1});
  yaml::Node* m2 = child(root, {3});
  yaml::Node* m3 = child(root, {5});
  yaml::Node* s = child(root, {7});

  Record(child(m1, {0}), "first-key.yaml");
  EXPECT_EQ(Document(m1), "first-key.yaml");

  Record(child(m2, {2}), "later-key.yaml");
  Record(child(m2, {1}), "value.yaml");
  EXPECT_EQ(Document(m2), std::nullopt);

  EXPECT_EQ(Document(m3), std::nullopt);

  Record(child(s, {0}), "item.yaml");
  EXPECT_EQ(Document(s), std::nullopt);
  Record(child(root, {6}), "key.yaml");
  EXPECT_EQ(Document(child(root, {6})), "key.yaml");

  // The fallback looks at the first key's own entry only, not below it.
  yaml::NodePtr complexKey = parse("? {inner: 1}\n: v\n");
  yaml::Node* outer = child(complexKey, {0});
  Record(child(outer, {0, 0}), "deep.yaml");
  EXPECT_EQ(Document(outer), std::nullopt);
}

TEST(NodeoriginTest, EntriesGoAwayWithTheirNodes) {
  const size_t before = entryCount();
  {
    yaml::NodePtr doc = parse("a: {b: [1, 2, 3]}\nc: d\n");
    Record(doc.get(), "gone.yaml");
    Record(doc.get(), "gone-again.yaml");  // one clean-up per node however often it is recorded
    EXPECT_EQ(entryCount(), before + countNodes(*doc));
    yaml::NodePtr kept = doc->content.at(0)->content.at(1);  // a subtree that outlives the document
    doc.reset();
    EXPECT_EQ(entryCount(), before + countNodes(*kept));
    EXPECT_EQ(Document(kept->content.at(1).get()), "gone-again.yaml");
  }
  EXPECT_EQ(entryCount(), before);

  // Newly read nodes, likely in the same memory, answer nothing until recorded.
  yaml::NodePtr fresh = parse("a: {b: [1, 2, 3]}\nc: d\n");
  EXPECT_EQ(Document(fresh.get()), std::nullopt);
  EXPECT_EQ(Document(child(fresh, {0, 1, 1, 0})), std::nullopt);
}

TEST(NodeoriginTest, RecordingAndLookingUpFromSeveralTasks) {
  const size_t before = entryCount();
  yaml::NodePtr shared = parse("x: [1, 2, 3]\n");
  std::vector<std::jthread> tasks;
  for (int t = 0; t < 4; ++t) {
    tasks.emplace_back([t, &shared] {
      const std::string name = "task" + std::to_string(t) + ".yaml";
      for (int i = 0; i < 50; ++i) {
        yaml::NodePtr doc = parse("a: [b, {c: d}]\n");
        Record(doc.get(), name);
        EXPECT_EQ(Document(doc->content.at(0)->content.at(1)->content.at(1).get()), name);
        Record(shared.get(), name);
        EXPECT_TRUE(Document(shared->content.at(0).get()).has_value());
      }
    });
  }
  tasks.clear();
  shared.reset();
  EXPECT_EQ(entryCount(), before);
}

}  // namespace
}  // namespace vorlane::nodeorigin
