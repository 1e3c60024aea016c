#include "pkg/readscope/readscope.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/pathscope/scratch_test.h"

namespace vorlane::readscope {
namespace {

using pathscope::testing::Scratch;

const errors::CompilerError& recordOf(const Error& err) {
  const auto* record = As<errors::CompilerError>(err);
  if (record == nullptr) ADD_FAILURE() << "not a located record: " << err.Text();
  static const errors::CompilerError* none = nullptr;
  return record != nullptr ? *record : *none;
}

constexpr std::string_view kReadMessage =
    "a file this operation reads leads through a link out of the directory it must stay inside";
constexpr std::string_view kOpening = "nothing was read through that link. Remove the link, or make it lead to a place inside ";

TEST(ReadScopeTest, EveryReadNamesItsOwnRemedy) {
  Scratch s;
  s.file("outside/locks/app.lock");
  s.dir("root/rel");
  s.link(s.at("outside/locks/app.lock"), "root/rel/app.lock");
  struct {
    Error (*check)(std::string_view, std::string_view);
    std::string_view tail;  // the remedy after the opening and the place
  } cases[] = {
      {CheckRead, ". To read what is kept outside, list the directory holding it as a catalog directory"},
      {CheckConfigurationRead, ": a workspace's configuration files are read only from inside the workspace"},
      {CheckLockfileRead, ": a Release's lockfile is read only from beside the Release, where a pull writes it. With "
                          "the link removed, pulling the Release again writes a fresh lockfile there"},
      {CheckBesideEntityRead, ". A file beside an entity \u2014 another document in its directory"},
      {CheckCacheRead, ": the artifact cache is read only from inside the directory it is kept in"},
      {CheckOverlayRead, ". Overlays are read from beneath the overlay directory"},
      {CheckImportDirectoryRead, ". A directory you import is read only from inside itself"},
  };
  const std::string target = s.at("root/rel/app.lock");
  const std::string head = std::string(kReadMessage) + " (reading " + target + ", which must stay inside " + s.root +
                           ", the link " + target + " leads to " + s.at("outside/locks/app.lock") + "). " +
                           std::string(kOpening) + s.root;
  for (const auto& c : cases) {
    Error err = c.check(s.root, target);
    ASSERT_TRUE(err) << c.tail;
    EXPECT_TRUE(Is(err, ErrReadLeadsOutOfWorkspace()));
    EXPECT_EQ(errors::ShortCodeOf(err), "E0321");
    const errors::CompilerError& r = recordOf(err);
    EXPECT_EQ(r.Message().substr(0, head.size() + c.tail.size()), head + std::string(c.tail));
    EXPECT_EQ(r.Source().File, target);
    EXPECT_TRUE(r.Category().Empty());
  }
  Error lockfile = CheckLockfileRead(s.root, target);
  EXPECT_TRUE(recordOf(lockfile).Message().ends_with("writes a fresh lockfile there"));
  // Reads that stay inside, or never enter the root, go ahead.
  s.file("root/rel/ok.yaml");
  s.link("ok.yaml", "root/rel/alias.yaml");
  for (std::string t : {s.at("root/rel/ok.yaml"), s.at("root/rel/alias.yaml"), s.at("outside/locks/app.lock"),
                        s.at("root/missing/x")}) {
    EXPECT_FALSE(CheckRead(s.root, t)) << t;
  }
  EXPECT_FALSE(CheckRead("", target));
}

TEST(ReadScopeTest, FetchedReadsNamePathsWithinTheCheckout) {
  Scratch s;
  s.dir("outside/me");
  s.link(s.at("outside/me"), "root/docs");
  Error err = CheckFetchedRead(s.root, "the repository R at commit C", s.at("root/docs/a.md"));
  const errors::CompilerError& r = recordOf(err);
  EXPECT_EQ(r.Message(),
            std::string(kReadMessage) + " (reading docs/a.md, which must stay inside the repository R at commit C, "
            "the link docs leads to " + s.at("outside/me") +
            "). nothing was read through that link, and nothing was cached. The link is committed in the repository "
            "the source names, which is read only from inside its own checkout: a link there is archived as the "
            "file or directory it leads to only where that lies inside the repository too. Make the link lead to a "
            "place inside the repository, or commit the file itself in its place, and name the revision that "
            "carries the change");
  EXPECT_EQ(r.Source().File, "docs");
}

TEST(ReadScopeTest, ReferencesMustResolveInsideTheirDirectory) {
  Scratch s;
  s.file("root/app/release.yaml");
  s.file("elsewhere/manifest.yaml");
  s.file("outside/release.yaml");
  Reference ref;
  ref.Document = s.at("root/app/release.yaml");
  ref.Home = s.at("root/app");
  ref.ResolvedFrom = s.at("root/app");
  ref.Locator = ".spec.manifest";
  ref.Written = "../../elsewhere/manifest.yaml";
  ref.Target = s.at("elsewhere/manifest.yaml");
  Error err = CheckReference(s.root, ref);
  ASSERT_TRUE(Is(err, ErrReferenceLeadsOutOfWorkspace()));
  EXPECT_EQ(errors::ShortCodeOf(err), "E0324");
  const errors::CompilerError& r = recordOf(err);
  EXPECT_EQ(r.Category().String(), "OPS_ERROR");
  EXPECT_EQ(r.Source().File, ref.Document);
  EXPECT_EQ(r.Source().Locator, ".spec.manifest");
  EXPECT_EQ(r.Message(),
            "a reference a document makes to another file leads out of the directory it must stay inside "
            "(.spec.manifest: ../../elsewhere/manifest.yaml, written in " + ref.Document + ", resolved from " +
            ref.ResolvedFrom + ", which leads to " + ref.Target + ", outside the workspace " + s.root +
            "). nothing was read from that file. A document in the workspace reaches only files inside " + s.root +
            ": move the file there \u2014 or, where a link carries the reference out, make the link lead there "
            "\u2014 or open the workspace at a directory holding both documents. An Aggregate kept outside that "
            "directory is reached by its name rather than a path, from a catalog directory the workspace "
            "configuration lists");

  // The same reference from a Release named outside the workspace is judged against its own directory.
  Reference outside = ref;
  outside.Document = s.at("outside/release.yaml");
  outside.Home = s.outside;
  outside.ResolvedFrom = s.outside;
  outside.Written = "../elsewhere/manifest.yaml";
  Error fromOutside = CheckReference(s.root, outside);
  const std::string outsideMessage = recordOf(fromOutside).Message();
  EXPECT_NE(outsideMessage.find(", outside " + s.outside + ", the directory of a document named outside the workspace " +
                             s.root + ")"),
            std::string::npos)
      << outsideMessage;
  EXPECT_NE(outsideMessage.find("A Release or a Manifest named outside the workspace \u2014 on the command line, or by "
                             "the workspace configuration \u2014 reaches only files inside its own directory " +
                             s.outside + ": move the file there"),
            std::string::npos);
  s.file("outside/own.yaml");
  outside.Target = s.at("outside/own.yaml");
  EXPECT_FALSE(CheckReference(s.root, outside));

  // A reference carried out by a link names the link; one without a document leaves that detail out.
  s.link(s.at("elsewhere"), "root/app/shared");
  ref.Document.clear();
  ref.Written = "shared/manifest.yaml";
  ref.Target = s.at("root/app/shared/manifest.yaml");
  Error viaLink = CheckReference(s.root, ref);
  std::string m = recordOf(viaLink).Message();
  EXPECT_EQ(m.find("written in"), std::string::npos) << m;
  EXPECT_NE(m.find(", the link " + s.at("root/app/shared") + " leads to " + s.at("elsewhere") + ")"), std::string::npos)
      << m;

  ref.Target = s.at("root/app/release.yaml");
  EXPECT_FALSE(CheckReference(s.root, ref));
  EXPECT_FALSE(CheckReference("", ref));
}

}  // namespace
}  // namespace vorlane::readscope
