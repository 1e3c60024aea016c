#include "pkg/writescope/writescope.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/pathscope/scratch_test.h"

namespace vorlane::writescope {
namespace {

using pathscope::testing::Scratch;

std::string refusalText(std::string_view verb, const std::string& target, const std::string& root,
                        const std::string& link, const std::string& leadsTo) {
  return "a path this operation writes or deletes leads through a link out of the directory it must stay inside (" +
         std::string(verb) + " " + target + ", which must stay inside " + root + ", the link " + link +
         " leads to " + leadsTo +
         "). nothing was written to or removed from that path. Remove the link, or make it lead to a place inside " +
         root + ", and run the operation again";
}

// The composed message of a refusal (its text also names the link as the location).
std::string messageOf(const Error& err) {
  const auto* record = As<errors::CompilerError>(err);
  return record == nullptr ? err.Text() : record->Message();
}

TEST(WriteScopeTest, RefusesWritesAndRemovalsThroughALinkOut) {
  Scratch s;
  s.link(s.outside, "root/dist");
  Error err = CheckWrite(s.root, s.at("root/dist/a.yaml"));
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrWriteLeadsOutOfWorkspace()));
  EXPECT_EQ(errors::ShortCodeOf(err), "E0320");
  EXPECT_EQ(messageOf(err), refusalText("writing", s.at("root/dist/a.yaml"), s.root, s.at("root/dist"), s.outside));
  const auto* record = As<errors::CompilerError>(err);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Source().File, s.at("root/dist"));
  EXPECT_TRUE(record->Category().Empty());

  err = CheckDelete(s.root, s.at("root/dist"));
  EXPECT_EQ(messageOf(err), refusalText("removing", s.at("root/dist"), s.root, s.at("root/dist"), s.outside));
  // A relative target is made absolute in the message.
  EXPECT_TRUE(CheckWrite(s.root, s.at("root/./dist/../dist/b")));
}

TEST(WriteScopeTest, PathsThatNeverEnterTheRootAreTheCallersDecision) {
  Scratch s;
  s.dir("root/sub");
  s.link("sub", "root/in");
  for (std::string target : {s.at("outside/f"), s.at("root/sub/new/f"), s.at("root/in/f"), s.root}) {
    EXPECT_FALSE(CheckWrite(s.root, target)) << target;
    EXPECT_FALSE(CheckDelete(s.root, target)) << target;
  }
  EXPECT_FALSE(CheckWrite("", s.at("root/f")));
  EXPECT_FALSE(CheckWrite(s.root, ""));
}

TEST(WriteScopeTest, DanglingLinksAreJudgedByWhereTheyLand) {
  Scratch s;
  s.link(s.at("outside/gone/out.yaml"), "root/out.yaml");
  s.link(s.at("root/new.yaml"), "root/fresh.yaml");
  s.link("c2", "root/c1");  // a chain of dangling links that ends outside
  s.link("../outside/x", "root/c2");
  s.link("l2", "root/l1");  // a loop: the search stops after 40 links, inside the root
  s.link("l1", "root/l2");

  Error err = CheckWrite(s.root, s.at("root/out.yaml"));
  EXPECT_EQ(messageOf(err), refusalText("writing", s.at("root/out.yaml"), s.root, s.at("root/out.yaml"),
                                    s.at("outside/gone/out.yaml")));
  EXPECT_FALSE(CheckDelete(s.root, s.at("root/out.yaml")));  // removing a link removes the link itself
  EXPECT_FALSE(CheckWrite(s.root, s.at("root/fresh.yaml")));
  err = CheckWrite(s.root, s.at("root/c1"));
  EXPECT_EQ(messageOf(err), refusalText("writing", s.at("root/c1"), s.root, s.at("root/c1"), s.at("outside/x")));
  EXPECT_FALSE(CheckWrite(s.root, s.at("root/l1")));
}

// The guard judges the disk when it is called: a directory swapped for a link after a check passed
// is refused by the next check, and nothing protects the gap between a check and its write.
TEST(WriteScopeTest, ALinkSwappedAfterTheCheckIsSeenByTheNextCheck) {
  Scratch s;
  s.dir("root/dist");
  const std::string target = s.at("root/dist/a.yaml");
  EXPECT_FALSE(CheckWrite(s.root, target));
  ASSERT_FALSE(os::RemoveAll(s.at("root/dist")));
  s.link(s.outside, "root/dist");
  EXPECT_TRUE(Is(CheckWrite(s.root, target), ErrWriteLeadsOutOfWorkspace()));
}

TEST(WriteScopeTest, RootForAndRootForCache) {
  Scratch s;
  s.dir("root/cache");
  s.dir("root2");
  s.link(s.outside, "root2/cache");
  s.link(s.outside, "root/linked");
  EXPECT_EQ(RootFor(s.root, ""), s.root);
  EXPECT_EQ(RootFor(s.root, s.at("root/cache")), s.root);
  EXPECT_EQ(RootFor(s.root, s.at("root/linked")), s.at("root/linked"));
  EXPECT_EQ(RootFor(s.root, s.outside), s.outside);

  EXPECT_EQ(RootForCache(s.root, "cache"), s.at("root/cache"));
  EXPECT_EQ(RootForCache(s.root, "not-yet"), s.at("root/not-yet"));
  EXPECT_EQ(RootForCache(s.at("root2"), "cache"), s.at("root2"));  // every write into it is then refused
  EXPECT_TRUE(CheckWrite(RootForCache(s.at("root2"), "cache"), s.at("root2/cache/blob")));
  EXPECT_EQ(RootForCache(s.root, "../shared"), s.at("shared"));
  EXPECT_EQ(RootForCache("", "cache"), "");
}

}  // namespace
}  // namespace vorlane::writescope
