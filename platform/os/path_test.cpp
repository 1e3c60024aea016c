#include "platform/os/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"

namespace vorlane::os {
namespace {

// Known departures from Go 1.19: none for these functions on POSIX. filepath.IsLocal is not in
// Go 1.19; it follows the rule Go documents for it (Go 1.20), checked by its own table below.

struct Case {
  std::string op;
  std::vector<std::string> args;
};

std::string ours(const Case& c) {
  auto a = [&](size_t i) -> std::string_view { return i < c.args.size() ? std::string_view(c.args[i]) : ""; };
  auto err = [](const Error& e) { return "error: " + e.Text(); };
  if (c.op == "path.Clean") return path::Clean(a(0));
  if (c.op == "path.Join") return path::Join(c.args);
  if (c.op == "path.Split") {
    auto s = path::Split(a(0));
    return s.dir + "|" + s.file;
  }
  if (c.op == "path.Base") return path::Base(a(0));
  if (c.op == "path.Dir") return path::Dir(a(0));
  if (c.op == "path.Ext") return path::Ext(a(0));
  if (c.op == "path.IsAbs") return path::IsAbs(a(0)) ? "true" : "false";
  if (c.op == "path.Match") {
    auto m = path::Match(a(0), a(1));
    if (!m) return err(m.error());
    return *m ? "true" : "false";
  }
  if (c.op == "filepath.Clean") return filepath::Clean(a(0));
  if (c.op == "filepath.Join") return filepath::Join(c.args);
  if (c.op == "filepath.Split") {
    auto s = filepath::Split(a(0));
    return s.dir + "|" + s.file;
  }
  if (c.op == "filepath.Base") return filepath::Base(a(0));
  if (c.op == "filepath.Dir") return filepath::Dir(a(0));
  if (c.op == "filepath.Ext") return filepath::Ext(a(0));
  if (c.op == "filepath.IsAbs") return filepath::IsAbs(a(0)) ? "true" : "false";
  if (c.op == "filepath.Rel") {
    auto r = filepath::Rel(a(0), a(1));
    if (!r) return err(r.error());
    return *r;
  }
  return "unknown";
}

std::vector<Case> pathCases() {
  const std::vector<std::string> samples = {
      "", ".", "..", "/", "//", "///a", "a", "a/", "a/b", "a//b", "a/./b", "a/../b", "../a", "../../a/..", "/..",
      "/../a", "a/b/../../..", "abc/def/../../..", "./a/./b/.", "a/b.c/d", "a.b", ".hidden", "a/b.tar.gz", "a/",
      "x/../..", "/a/b/", "a b/c d", "é/ü/..",
  };
  std::vector<Case> out;
  for (std::string_view flavour : {"path.", "filepath."}) {
    for (std::string_view fn : {"Clean", "Split", "Base", "Dir", "Ext", "IsAbs"}) {
      for (const std::string& s : samples) out.push_back({std::string(flavour) + std::string(fn), {s}});
    }
    const std::vector<std::vector<std::string>> joins = {
        {}, {""}, {"", ""}, {"a", "b"}, {"a", ""}, {"", "b"}, {"a/", "/b"}, {"/", "a"}, {"a", "..", "..", "b"},
        {"", "", "a", "", "b"}, {"/a", "../../.."}, {".", "."},
    };
    for (const auto& j : joins) out.push_back({std::string(flavour) + "Join", j});
  }
  const std::vector<std::pair<std::string, std::string>> rels = {
      {"a/b", "a/b"}, {"a/b", "a/b/c"}, {"a/b/c", "a/b"}, {"a/b", "a/c/d"}, {"/a", "/b"}, {"a", "/b"},
      {"/a", "b"}, {"..", "a"}, {"../a", "b"}, {".", "a/b"}, {"a/..", "b"}, {"/", "/a/b"}, {"/a/b", "/"},
      {"ab", "a"}, {"a", "ab"}, {"a/b/../c", "a/d"},
  };
  for (const auto& [b, t] : rels) out.push_back({"filepath.Rel", {b, t}});
  const std::vector<std::pair<std::string, std::string>> matches = {
      {"abc", "abc"}, {"*", "abc"}, {"*c", "abc"}, {"a*", "a"}, {"a*", "abc"}, {"a*", "ab/c"}, {"a*/b", "abc/b"},
      {"a*/b", "a/c/b"}, {"a*b*c*d*e*/f", "axbxcxdxe/f"}, {"a*b*c*d*e*/f", "axbxcxdxexxx/f"},
      {"a*b*c*d*e*/f", "axbxcxdxe/xxx/f"}, {"a*b?c*x", "abxbbxdbxebxczzx"}, {"a*b?c*x", "abxbbxdbxebxczzy"},
      {"ab[c]", "abc"}, {"ab[b-d]", "abc"}, {"ab[e-g]", "abc"}, {"ab[^c]", "abc"}, {"ab[^b-d]", "abc"},
      {"ab[^e-g]", "abc"}, {"a\\*b", "a*b"}, {"a\\*b", "ab"}, {"a?b", "a☺b"}, {"a[^a]b", "a☺b"},
      {"a???b", "a☺b"}, {"a[^a][^a][^a]b", "a☺b"}, {"[a-ζ]*", "α"}, {"*[a-ζ]", "A"}, {"a?b", "a/b"},
      {"a*b", "a/b"}, {"[\\]a]", "]"}, {"[\\-]", "-"}, {"[x\\-]", "x"}, {"[x\\-]", "-"}, {"[x\\-]", "z"},
      {"[\\-x]", "x"}, {"[\\-x]", "-"}, {"[\\-x]", "a"}, {"[]a]", "]"}, {"[-]", "-"}, {"[x-]", "x"},
      {"[x-]", "-"}, {"[x-]", "z"}, {"[-x]", "x"}, {"[-x]", "-"}, {"[-x]", "a"}, {"\\", "a"}, {"[a-b-c]", "a"},
      {"[", "a"}, {"[^", "a"}, {"[^bc", "a"}, {"a[", "a"}, {"a[", "ab"}, {"a[", "x"}, {"a/b[", "x"}, {"*x", "xxx"},
      {"", ""}, {"", "a"}, {"a*", ""}, {"[a-", "a"}, {"x*[", "xyz"},
  };
  for (const auto& [p, n] : matches) out.push_back({"path.Match", {p, n}});
  return out;
}

TEST(PathOracleTest, AgreesWithGoPathAndFilepath) {
  std::vector<Case> cases = pathCases();
  std::string input;
  for (const Case& c : cases) {
    input += c.op;
    for (const std::string& a : c.args) input += "\t" + a;
    input += "\n";
  }
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/os", input);
  ASSERT_TRUE(out.has_value()) << "the Go oracle did not run";
  std::vector<std::string> want = testsupport::Lines(*out);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(ours(cases[i]), want[i]) << cases[i].op << " " << strings::Join(cases[i].args, " | ");
  }
}

TEST(PathTest, AbsAgainstTheWorkingDirectory) {
  auto wd = Getwd();
  ASSERT_TRUE(wd);
  EXPECT_EQ(*filepath::Abs("/a/../b"), "/b");
  EXPECT_EQ(*filepath::Abs("x/./y"), *wd + "/x/y");
  EXPECT_EQ(*filepath::Abs(""), *wd);
}

TEST(PathTest, IsLocalFollowsGosDocumentedRule) {
  struct {
    std::string_view path;
    bool posix, windows;
  } cases[] = {
      {"", false, false},         {".", true, true},          {"..", false, false},       {"a", true, true},
      {"a/b", true, true},        {"a/../b", true, true},     {"a/..", true, true},       {"a/../..", false, false},
      {"../a", false, false},     {"/a", false, false},       {"a/./b", true, true},      {"./..", false, false},
      {"a\\b", true, true},       {"\\a", true, false},       {"..\\a", true, false},     {"c:a", true, false},
      {"c:\\a", true, false},     {"a:b", true, false},       {"con", true, false},       {"a/NUL.txt", true, false},
      {"COM1 ", true, false},     {"lpt9.log", true, false},  {"com0", true, false},      {"console", true, true},
      {"comx", true, true},       {"conout$", true, false},   {"\\\\host\\share", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filepath::IsLocal(c.path), c.posix) << c.path;
    EXPECT_EQ(winpath::IsLocal(c.path), c.windows) << c.path;
  }
}

// Go's own results on Windows (filepath's test tables), which no oracle can give us here.
TEST(WinpathTest, CleanJoinAndSplitAsOnWindows) {
  struct {
    std::string_view in, want;
  } cleans[] = {
      {"c:", "c:."},          {"c:\\", "c:\\"},           {"c:\\abc", "c:\\abc"},     {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      {"c:\\abc\\def\\..\\..", "c:\\"}, {"c:\\..\\abc", "c:\\abc"}, {"c:..\\abc", "c:..\\abc"}, {"\\", "\\"},
      {"/", "\\"},            {"\\\\i\\..\\c$", "\\c$"}, {"\\\\i\\..\\i\\c$", "\\i\\c$"},
      {"\\\\i\\..\\I\\c$", "\\I\\c$"}, {"\\\\host\\share\\foo\\..\\bar", "\\\\host\\share\\bar"},
      {"//host/share/foo/../baz", "\\\\host\\share\\baz"}, {"\\\\a\\b\\..\\c", "\\\\a\\b\\c"}, {"\\\\a\\b", "\\\\a\\b"},
      {"a/b\\c/../d", "a\\b\\d"}, {"", "."},               {"a/../c:", ".\\c:"},       {"a/../c:/b", ".\\c:\\b"},
      // Only a colon element that comes first because something before it was dropped gets ".\".
      {"ab:c/d", "ab:c\\d"},    {"ab:c//d", "ab:c\\d"},    {"./c:", ".\\c:"},        {"1:b/../1:b", ".\\1:b"},
  };
  for (const auto& c : cleans) EXPECT_EQ(winpath::Clean(c.in), c.want) << c.in;

  struct {
    std::vector<std::string> elems;
    std::string_view want;
  } joins[] = {
      {{"directory", "file"}, "directory\\file"},
      {{"C:\\Windows\\", "System32"}, "C:\\Windows\\System32"},
      {{"C:\\Windows\\", ""}, "C:\\Windows"},
      {{"C:\\", "Windows"}, "C:\\Windows"},
      {{"C:", "a"}, "C:a"},
      {{"C:", "a\\b"}, "C:a\\b"},
      {{"C:", "a", "b"}, "C:a\\b"},
      {{"C:", "", "b"}, "C:b"},
      {{"C:", "", "", "b"}, "C:b"},
      {{"C:", ""}, "C:."},
      {{"C:", "", ""}, "C:."},
      {{"C:.", "a"}, "C:a"},
      {{"C:a", "b"}, "C:a\\b"},
      {{"C:a", "b", "d"}, "C:a\\b\\d"},
      {{"\\\\host\\share", "foo"}, "\\\\host\\share\\foo"},
      {{"\\\\host\\share\\foo"}, "\\\\host\\share\\foo"},
      {{"//host/share", "foo/bar"}, "\\\\host\\share\\foo\\bar"},
      {{"\\"}, "\\"},
      {{"\\", ""}, "\\"},
      {{"\\", "a"}, "\\a"},
      {{"\\\\", "a"}, "\\a"},
      {{"\\", "a", "b"}, "\\a\\b"},
      {{"\\\\", "a", "b"}, "\\a\\b"},
      {{"\\", "\\\\a\\b", "c"}, "\\a\\b\\c"},
      {{"\\\\a", "b", "c"}, "\\a\\b\\c"},
      {{"\\\\a\\", "b", "c"}, "\\a\\b\\c"},
  };
  for (const auto& c : joins) EXPECT_EQ(winpath::Join(c.elems), c.want) << strings::Join(c.elems, " | ");

  EXPECT_EQ(winpath::VolumeName("c:\\a"), "c:");
  EXPECT_EQ(winpath::VolumeName("//host/share/x"), "\\\\host\\share");
  EXPECT_EQ(winpath::VolumeName("\\\\.\\c:"), "");
  EXPECT_EQ(winpath::VolumeName("\\\\\\host\\share"), "");
  EXPECT_EQ(winpath::Base("c:\\a\\b"), "b");
  EXPECT_EQ(winpath::Base("c:\\"), "\\");
  EXPECT_EQ(winpath::Base("c:."), ".");
  EXPECT_EQ(winpath::Base("\\\\host\\share\\"), "\\");
  EXPECT_EQ(winpath::Dir("c:\\a\\b"), "c:\\a");
  EXPECT_EQ(winpath::Dir("\\\\host\\share"), "\\\\host\\share");
  EXPECT_EQ(winpath::Dir("\\\\host\\share\\a"), "\\\\host\\share\\");
  EXPECT_EQ(winpath::Dir("c:a"), "c:.");
  EXPECT_EQ(winpath::Split("c:\\a\\b").dir, "c:\\a\\");
  EXPECT_EQ(winpath::Split("c:b").dir, "c:");
  EXPECT_EQ(winpath::Ext("a\\b.c\\d"), "");
  EXPECT_EQ(winpath::ToSlash("a\\b/c"), "a/b/c");
  EXPECT_EQ(winpath::FromSlash("a/b\\c"), "a\\b\\c");
}

TEST(WinpathTest, IsAbsAndRelAsOnWindows) {
  struct {
    std::string_view in;
    bool abs;
  } abss[] = {{"C:\\", true}, {"c\\", false}, {"c::", false}, {"c:", false}, {"/", false}, {"\\", false},
              {"\\Windows", false}, {"c:a\\b", false}, {"c:\\a\\b", true}, {"c:/a/b", true},
              {"\\\\host\\share", true}, {"\\\\host\\share\\", true}, {"//host/share/foo", true}, {"NUL", true},
              {"nul", true}, {"nul.txt", false}, {"a", false}};
  for (const auto& c : abss) EXPECT_EQ(winpath::IsAbs(c.in), c.abs) << c.in;

  struct {
    std::string_view base, targ, want;
  } rels[] = {
      {"C:a\\b\\c", "C:a/b/d", "..\\d"},
      {"C:\\", "D:\\", "error: Rel: can't make D:\\ relative to C:\\"},
      {"C:", "D:", "error: Rel: can't make D: relative to C:"},
      {"C:\\Projects", "c:\\projects\\src", "src"},
      {"C:\\Projects", "c:\\projects", "."},
      {"C:\\Projects\\a\\..", "c:\\projects", "."},
      {"\\\\host\\share", "\\\\host\\share\\file.txt", "file.txt"},
      {"a", "\\b", "error: Rel: can't make \\b relative to a"},
  };
  for (const auto& c : rels) {
    auto r = winpath::Rel(c.base, c.targ);
    EXPECT_EQ(r ? *r : "error: " + r.error().Text(), c.want) << c.base << " " << c.targ;
  }
}

TEST(WinpathTest, ReservedNames) {
  for (std::string_view n : {"CON", "con", "Prn", "aux.txt", "NUL.tar.gz", "COM1", "com9", "LPT3 ", "COM\xC2\xB9",
                             "lpt\xC2\xB3.x", "CONIN$", "conout$.log", "nul "}) {
    EXPECT_TRUE(winpath::IsReservedName(n)) << n;
  }
  for (std::string_view n : {"", "CONX", "COM", "COM10", "LPT", "NULL", "xCON", "COM\xC2\xB4", "a.con", " CON"}) {
    EXPECT_FALSE(winpath::IsReservedName(n)) << n;
  }
}

}  // namespace
}  // namespace vorlane::os
