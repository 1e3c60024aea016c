#include "pkg/anchorcycle/anchorcycle.h"

#include <gtest/gtest.h>

#include "platform/yaml/parse.h"

namespace vorlane::anchorcycle {
namespace {

yaml::NodePtr parse(std::string_view text) {
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc.has_value() ? *doc : nullptr;
}

yaml::NodePtr make(yaml::Kind kind, std::string anchor = "", std::string value = "") {
  auto n = std::make_shared<yaml::Node>();
  n->kind = kind;
  n->anchor = std::move(anchor);
  n->value = std::move(value);
  return n;
}

yaml::NodePtr aliasOf(yaml::Node* target) {
  auto n = make(yaml::Kind::kAlias, "", target->anchor);
  n->alias = target;
  return n;
}

TEST(AnchorcycleTest, AnchorsAliasedInsideTheirOwnContent) {
  struct Case {
    std::string doc;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"&a [*a]\n", "a"},
      {"&outer {inner: {x: *outer}}\n", "outer"},
      {"list: &l\n  - 1\n  - nested: [*l]\n", "l"},
      {"- &p [*p]\n- &q [*q]\n", "p"},  // the first cycle in document order
      {"a: &x [1, 2]\nb: *x\nc: [*x, *x, *x]\n", std::nullopt},
      {"base: &b {k: v}\nover:\n  <<: *b\n  k: w\n", std::nullopt},
      {"plain: text\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    yaml::NodePtr root = parse(c.doc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Find(root.get()), c.want) << c.doc;
  }
  EXPECT_EQ(Find(nullptr), std::nullopt);
}

TEST(AnchorcycleTest, AliasTargetIsWalkedBeforeChildrenAndNamesFallBackToValues) {
  // A node carrying both an alias target and children, as a hand-built tree may.
  auto first = make(yaml::Kind::kSequence, "first");
  first->content.push_back(aliasOf(first.get()));
  auto second = make(yaml::Kind::kSequence, "second");
  second->content.push_back(aliasOf(second.get()));
  auto root = make(yaml::Kind::kSequence);
  root->alias = first.get();
  root->content.push_back(second);
  EXPECT_EQ(Find(root.get()), "first");

  // Reached again without an anchor of its own: named by its value text.
  auto unnamed = make(yaml::Kind::kMapping, "", "the value");
  unnamed->content.push_back(make(yaml::Kind::kScalar, "", "k"));
  unnamed->content.push_back(aliasOf(unnamed.get()));
  EXPECT_EQ(Find(unnamed.get()), "the value");

  // Equal content is not the same node.
  auto a = make(yaml::Kind::kSequence, "same");
  auto b = make(yaml::Kind::kSequence, "same");
  a->content.push_back(aliasOf(b.get()));
  EXPECT_EQ(Find(a.get()), std::nullopt);
}

// Hand-built trees reach nodes again in ways a parsed document does not: an alias naming a node
// without an anchor, and one node held in the content of several parents.
TEST(AnchorcycleTest, NodesWithoutAnchorsReachedAgain) {
  // An alias to an unanchored node inside that node's own content.
  auto inner = make(yaml::Kind::kSequence, "", "inner text");
  inner->content.push_back(make(yaml::Kind::kScalar, "", "x"));
  inner->content.push_back(aliasOf(inner.get()));
  auto root = make(yaml::Kind::kMapping);
  root->content.push_back(make(yaml::Kind::kScalar, "", "k"));
  root->content.push_back(inner);
  EXPECT_EQ(Find(root.get()), "inner text");

  // An alias to an unanchored node outside it: no cycle.
  auto target = make(yaml::Kind::kSequence, "", "target");
  target->content.push_back(make(yaml::Kind::kScalar, "", "x"));
  auto list = make(yaml::Kind::kSequence);
  list->content.push_back(target);
  list->content.push_back(aliasOf(target.get()));
  EXPECT_EQ(Find(list.get()), std::nullopt);

  // A node among its own children through a shared handle.
  auto loop = make(yaml::Kind::kSequence, "", "loop");
  auto top = make(yaml::Kind::kSequence);
  top->content.push_back(loop);
  loop->content.push_back(make(yaml::Kind::kScalar, "", "x"));
  loop->content.push_back(loop);
  EXPECT_EQ(Find(top.get()), "loop");
  loop->content.clear();  // the handle cycle would keep the nodes alive

  // Shared children walked once: ten levels of ten handles each would be 10^10 visits.
  yaml::NodePtr level = make(yaml::Kind::kScalar, "", "leaf");
  for (int i = 0; i < 10; ++i) {
    auto next = make(yaml::Kind::kSequence);
    for (int j = 0; j < 10; ++j) next->content.push_back(level);
    level = next;
  }
  EXPECT_EQ(Find(level.get()), std::nullopt);
}

TEST(AnchorcycleTest, EachAnchorIsWalkedOnceHoweverOftenItIsAliased) {
  // Ten levels of ten aliases each would expand to 10^10 nodes.
  std::vector<yaml::NodePtr> levels;
  auto seq = yaml::Parse("- &l0 [x, y]\n").value()->content.at(0);
  levels.push_back(seq->content.at(0));
  for (int i = 1; i <= 10; ++i) {
    auto level = make(yaml::Kind::kSequence, "l" + std::to_string(i));
    for (int j = 0; j < 10; ++j) level->content.push_back(aliasOf(levels.back().get()));
    seq->content.push_back(level);
    levels.push_back(level);
  }
  EXPECT_EQ(Find(seq.get()), std::nullopt);

  // A deep hand-built chain stays off the call stack.
  auto top = make(yaml::Kind::kSequence, "top");
  yaml::Node* at = top.get();
  for (int i = 0; i < 200000; ++i) {
    at->content.push_back(make(yaml::Kind::kSequence));
    at = at->content.back().get();
  }
  at->content.push_back(aliasOf(top.get()));
  EXPECT_EQ(Find(top.get()), "top");
}

}  // namespace
}  // namespace vorlane::anchorcycle
