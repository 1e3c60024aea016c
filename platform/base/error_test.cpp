#include "platform/base/error.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

// A node with a single cause, like a wrapping layer.
class WrapNode final : public ErrorNode {
 public:
  WrapNode(std::string text, Error cause) : text_(std::move(text)), cause_(std::move(cause)) {}
  std::string Text() const override { return text_; }
  Unwrapped Unwrap() const override { return Unwrapped::One(cause_); }

 private:
  std::string text_;
  Error cause_;
};

// A node that claims to be another error through its hook, and offers a stand-in for "as".
class HookNode final : public ErrorNode {
 public:
  HookNode(Error claims, Error standIn) : claims_(std::move(claims)), standIn_(std::move(standIn)) {}
  std::string Text() const override { return "hook"; }
  bool Is(const Error& target) const override { return target == claims_; }
  const ErrorNode* AsStandIn() const override { return standIn_.Node(); }

 private:
  Error claims_, standIn_;
};

class Marker final : public ErrorNode {
 public:
  explicit Marker(int id) : id(id) {}
  std::string Text() const override { return "marker"; }
  int id;
};

TEST(ErrorTest, EmptyAndText) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "<nil>");
  Error e = New("boom");
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Text(), "boom");
  EXPECT_NE(e, New("boom")) << "errors compare by identity, not text";
}

TEST(ErrorTest, JoinSkipsEmptyAndJoinsWithLineFeeds) {
  EXPECT_FALSE(Join({Error(), Error()}));
  Error a = New("a"), b = New("b");
  Error j = Join({a, Error(), b});
  EXPECT_EQ(j.Text(), "a\nb");
  EXPECT_TRUE(Is(j, a));
  EXPECT_TRUE(Is(j, b));
  EXPECT_FALSE(Unwrap(j)) << "a list of causes is not a single cause";
}

TEST(ErrorTest, IsWalksSingleAndListCausesAndHooks) {
  Error base = New("base");
  Error other = New("other");
  Error wrapped = Error::Make<WrapNode>("outer: base", base);
  EXPECT_EQ(Unwrap(wrapped), base);
  EXPECT_TRUE(Is(wrapped, base));
  EXPECT_FALSE(Is(wrapped, other));
  Error tree = Join({New("x"), Error::Make<WrapNode>("y", wrapped)});
  EXPECT_TRUE(Is(tree, base));
  Error hooked = Error::Make<HookNode>(other, Error());
  EXPECT_TRUE(Is(Error::Make<WrapNode>("w", hooked), other));
  EXPECT_TRUE(Is(Error(), Error()));
  EXPECT_FALSE(Is(base, Error()));
}

TEST(ErrorTest, AsFindsFirstDepthFirstAndAsksStandIns) {
  Error m1 = Error::Make<Marker>(1), m2 = Error::Make<Marker>(2);
  Error tree = Join({Error::Make<WrapNode>("a", New("plain")), Error::Make<WrapNode>("b", m1), m2});
  const Marker* got = As<Marker>(tree);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->id, 1);
  EXPECT_EQ(As<Marker>(New("none")), nullptr);
  Error viaStandIn = Error::Make<HookNode>(Error(), m2);
  got = As<Marker>(viaStandIn);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->id, 2);
}

TEST(ErrorDeathTest, FatalPrintsAndAborts) {
  EXPECT_DEATH(Fatal("errors: broken invariant"), "errors: broken invariant");
}

}  // namespace
}  // namespace vorlane
