#include "pkg/pathscope/pathscope.h"

#include <gtest/gtest.h>

#include "internal/windowshost/windowshost.h"
#include "pkg/errors/errors.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/scratch_test.h"

namespace vorlane::pathscope {
namespace {

using testing::Scratch;

TEST(PathScopeTest, IsLocalSlash) {
  for (std::string_view p : {"a/b", "a/..", ".", "a\\b", "a/./b", "a//b/", "..a", "a..\\b"}) {
    EXPECT_TRUE(IsLocalSlash(p)) << p;
  }
  for (std::string_view p : {"", "/a", "../a", "a/../..", "..\\a", "a\\..\\..", "a\\b/../..\\x", "..", "\\..\\x",
                             "a/../../b", "\\\\..", "x\\..\\..\\y"}) {
    EXPECT_FALSE(IsLocalSlash(p)) << p;
  }
}

TEST(PathScopeTest, NamesFileBeneath) {
  EXPECT_TRUE(NamesFileBeneath("a/b"));
  EXPECT_TRUE(NamesFileBeneath("a"));
  for (std::string_view p : {".", "a/./b", "a//b", "a/b/", "a/../b", "../a", ""}) {
    EXPECT_FALSE(NamesFileBeneath(p)) << p;
  }
}

TEST(PathScopeTest, WindowsJoinsAndNames) {
  windowshost::testing::Flavour windows(true);
  EXPECT_EQ(Resolve("C:\\w", "a/./b"), "C:\\w\\a\\b");
  EXPECT_EQ(Resolve("C:\\w", "a\\b"), "C:\\w\\a\\b");
  for (std::string_view rel : {"../x", "C:\\x", "a\\..\\..\\x", "\\\\server\\share\\x"}) {
    EXPECT_EQ(Resolve("C:\\w", rel), std::nullopt) << rel;
  }
  EXPECT_EQ(Resolve("", "a"), std::nullopt);

  EXPECT_EQ(Relative("C:\\w", "C:\\w"), std::nullopt);
  EXPECT_EQ(Relative("C:\\w", "C:\\w\\sub\\f"), "sub/f");
  EXPECT_EQ(Relative("C:\\w", "C:\\other"), std::nullopt);
  EXPECT_EQ(Relative("C:\\w", "D:\\w\\x"), std::nullopt);
  EXPECT_EQ(Relative("C:\\w", ".\\a\\"), "a");
  EXPECT_EQ(Relative("C:\\w", "./a/"), "a");
  EXPECT_EQ(Relative("C:\\w", "."), std::nullopt);
  EXPECT_EQ(Relative("C:\\w", "..\\x"), std::nullopt);

  EXPECT_EQ(ReportedName("C:\\w", "C:\\w\\a"), "a");
  EXPECT_EQ(ReportedName("C:\\w", "b.yaml"), "b.yaml");
  EXPECT_EQ(ReportedName("C:\\w", "D:\\x"), "D:\\x");
  EXPECT_EQ(ReportedName("C:\\w", "..\\x"), "C:\\x");
  EXPECT_EQ(ReportedName("C:\\w", ""), "");

  EXPECT_EQ(ResolveSelected("C:\\w", "D:\\a\\..\\b"), "D:\\b");
  EXPECT_EQ(ResolveSelected("C:\\w", "sub\\x"), "C:\\w\\sub\\x");
  EXPECT_EQ(ResolveSelected("", "sub"), std::nullopt);
  EXPECT_EQ(ResolveSelected("C:\\w", ""), std::nullopt);
}

TEST(PathScopeTest, HostPathsFollowTheFlavour) {
  struct Case {
    bool windows;
    std::string join, base, ext, dir;
  };
  for (const Case& c : {Case{false, "/w/a/b\\c.tar.gz", "b\\c.tar.gz", ".gz", "/w/a"},
                        Case{true, "\\w\\a\\b\\c.tar.gz", "c.tar.gz", ".gz", "\\w\\a\\b"}}) {
    windowshost::testing::Flavour flavour(c.windows);
    const std::string joined = host::Join({"/w", "", "a/./", "b\\c.tar.gz"});
    EXPECT_EQ(joined, c.join) << c.windows;
    EXPECT_EQ(host::Base(joined), c.base) << c.windows;
    EXPECT_EQ(host::Ext(joined), c.ext) << c.windows;
    EXPECT_EQ(host::Dir(joined), c.dir) << c.windows;
  }
}

TEST(PathScopeTest, PosixJoinsTreatBackslashAsACharacter) {
  windowshost::testing::Flavour posix(false);
  EXPECT_EQ(Resolve("/w", "a\\..\\..\\x"), "/w/a\\..\\..\\x");
  EXPECT_EQ(Resolve("/w", "/etc"), std::nullopt);
  EXPECT_EQ(Resolve("/w", "a/../../x"), std::nullopt);
  EXPECT_EQ(Relative("/w", "/w/a/b"), "a/b");
  EXPECT_EQ(ReportedName("/w", "/elsewhere"), "/elsewhere");
}

TEST(PathScopeTest, PlaceBeneathRefusesNamesWindowsCannotHold) {
  {
    windowshost::testing::Flavour windows(true);
    auto placed = PlaceBeneath("C:\\w\\dist", "charts/aux.yaml");
    ASSERT_FALSE(placed);
    EXPECT_TRUE(Is(placed.error(), ErrNameWindowsCannotHold()));
    EXPECT_EQ(errors::ShortCodeOf(placed.error()), "E0340");
    EXPECT_EQ(placed.error().Text(),
              "a name this operation writes holds a path segment Windows cannot hold as written (the name "
              "\"charts/aux.yaml\", its segment \"aux.yaml\", beneath C:\\w\\dist). It was not written. Windows "
              "reserves device names such as CON, PRN, AUX, NUL, COM1 and LPT1, in any letter case and whatever "
              "extension follows, and does not hold a segment ending in a full stop or a space as written; rename "
              "that segment where the name is produced");
    EXPECT_FALSE(PlaceBeneath("C:\\w\\dist", "a/b./c"));
    EXPECT_EQ(*PlaceBeneath("C:\\w\\dist", "charts/app/values.yaml"), "C:\\w\\dist\\charts\\app\\values.yaml");
    EXPECT_EQ(*PlaceBeneath("C:\\w\\dist", "../x"), std::nullopt);
  }
  windowshost::testing::Flavour posix(false);
  EXPECT_EQ(*PlaceBeneath("/w/dist", "charts/aux.yaml"), "/w/dist/charts/aux.yaml");
  EXPECT_EQ(*PlaceBeneath("/w/dist", "a/./b"), "/w/dist/a/b");
  EXPECT_EQ(*PlaceBeneath("/w/dist", "../x"), std::nullopt);
  EXPECT_EQ(*PlaceBeneath("/w/dist", "a\\..\\..\\x"), std::nullopt);
}

struct Want {
  std::string existing, resolved, link, leadsTo;
  bool inside;
};

void expectContainment(const Scratch& s, std::string_view root, std::string_view target, const Want& w) {
  Containment c = ResolvesInside(s.at(root), s.at(target));
  auto at = [&](const std::string& rel) { return rel.empty() ? rel : s.at(rel); };
  EXPECT_EQ(c.Existing, at(w.existing)) << target;
  EXPECT_EQ(c.ExistingResolved, at(w.resolved)) << target;
  EXPECT_EQ(c.Link, at(w.link)) << target;
  EXPECT_EQ(c.LeadsTo, at(w.leadsTo)) << target;
  EXPECT_EQ(c.Inside, w.inside) << target;
}

TEST(PathScopeTest, ResolvesInsideThroughRealLinks) {
  Scratch s;
  s.dir("root/sub");
  s.dir("outside/deep");
  s.dir("real");
  s.link(s.outside, "root/out");                 // absolute link out
  s.link("../outside", "root/rel");              // relative link out by ".."
  s.link("..", "root/up");                       // climbs to the scratch directory itself
  s.link("hop", "root/chain");                   // a chain: chain -> hop -> ../outside/deep
  s.link("../outside/deep", "root/hop");
  s.link("sub", "root/in");                      // a link that stays inside
  s.link(s.root, "via");                         // a path that enters the root only through a link
  s.link(s.at("real"), "ws");                    // a root that is itself a link

  expectContainment(s, "root", "root/out/f", {"root/out", "outside", "root/out", "outside", false});
  expectContainment(s, "root", "root/rel/a/b", {"root/rel", "outside", "root/rel", "outside", false});
  expectContainment(s, "root", "root/up/outside/f", {"root/up/outside", "outside", "root/up", ".", false});
  expectContainment(s, "root", "root/chain/x", {"root/chain", "outside/deep", "root/chain", "outside/deep", false});
  expectContainment(s, "root", "root/sub/f", {"root/sub", "root/sub", "", "", true});
  expectContainment(s, "root", "root/in/new", {"root/in", "root/sub", "", "", true});
  expectContainment(s, "root", "unrelated/f", {".", ".", "", "", false});
  expectContainment(s, "root", "via/out/f", {"via/out", "outside", "via/out", "outside", false});
  expectContainment(s, "root", "via/sub/f", {"via/sub", "root/sub", "", "", true});
  expectContainment(s, "ws", "real/x", {"real", "real", "", "", true});
  expectContainment(s, "ws", "ws/x", {"ws", "real", "", "", true});
  expectContainment(s, "root", "root/..", {".", ".", "", "", false});

  EXPECT_FALSE(ResolvesInside("", s.root).Inside);
  EXPECT_EQ(ResolvesInside(s.root, "").Existing, "");
}

TEST(PathScopeTest, SamePlace) {
  Scratch s;
  s.file("root/a");
  s.link("a", "root/b");
  EXPECT_TRUE(SamePlace(s.at("root/a"), s.at("root/b")));
  EXPECT_TRUE(SamePlace(s.root, s.at("root/../root")));
  EXPECT_FALSE(SamePlace(s.at("root/a"), s.at("root/missing")));
  EXPECT_FALSE(SamePlace(s.root, s.outside));
}

std::vector<std::string> walked(const std::string& root) {
  std::vector<std::string> seen;
  Error err = WalkDir(root, [&](const std::string& p, const os::DirEntry*, const Error& e) -> Error {
    if (e) return e;
    seen.push_back(p);
    return nullptr;
  });
  EXPECT_FALSE(err) << err.Text();
  return seen;
}

TEST(PathScopeTest, WalkDirEntersARootGivenAsALink) {
  Scratch s;
  s.file("outside/a.yaml");
  s.file("outside/d/b.yaml");
  s.link(s.outside, "root/tree");
  s.link("a.yaml", "outside/file-link");
  s.link(s.at("outside/a.yaml"), "root/one");
  std::string tree = s.at("root/tree");
  EXPECT_EQ(walked(tree), (std::vector<std::string>{tree, tree + "/a.yaml", tree + "/d", tree + "/d/b.yaml",
                                                     tree + "/file-link"}));
  EXPECT_EQ(walked(s.at("root/one")), (std::vector<std::string>{s.at("root/one")}));
  // Links below the root are not followed.
  EXPECT_EQ(walked(s.root), (std::vector<std::string>{s.root, s.at("root/one"), tree}));
}

TEST(PathScopeTest, DirectoryPath) {
  auto wd = os::Getwd();
  ASSERT_TRUE(wd);
  EXPECT_EQ(DirectoryPath("x/../y"), *wd + "/y");
  EXPECT_EQ(DirectoryPath("/a/b/"), "/a/b");
}

}  // namespace
}  // namespace vorlane::pathscope
