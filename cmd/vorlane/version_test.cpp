#include "cmd/vorlane/version.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cmd/vorlane/root.h"
#include "internal/wasm/embedded/embedded.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::shell {
namespace {

class stampGuard {
 public:
  explicit stampGuard(buildIdentity id) : saved_(currentBuildIdentity) {
    currentBuildIdentity = [id] { return id; };
  }
  ~stampGuard() { currentBuildIdentity = saved_; }

 private:
  std::function<buildIdentity()> saved_;
};

struct versionRan {
  Error err;
  std::string out;
};

versionRan runCmd(std::vector<std::string> args) {
  versionRan r;
  auto cmd = newVersionCmd();
  cmd->SetOut(std::make_shared<os::StringWriter>(r.out));
  cmd->SetErr(std::make_shared<os::StringWriter>(r.out));
  cmd->SetArgs(std::move(args));
  r.err = cmd->ExecuteC().Err;
  return r;
}

TEST(VersionCommand, RefusesInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{"--licenses", "-o", "json", "--verbose"},
       "--licenses prints plain text and cannot be combined with -o json (--output json)"},
      {{"--licenses", "--verbose"}, "--licenses prints the notices only and cannot be combined with --verbose"},
      {{"--licenses", "-o", "JSON"}, "vorlane version: unknown --output value \"JSON\"; expected one of text, json"},
      {{"-o", "JSON"}, "vorlane version: unknown --output value \"JSON\"; expected one of text, json"},
  };
  for (const auto& c : cases) {
    versionRan r = runCmd(c.args);
    ASSERT_TRUE(r.err) << strings::Join(c.args, " ");
    EXPECT_EQ(r.err.Text(), c.want) << strings::Join(c.args, " ");
  }
  versionRan extra = runCmd({"extra"});
  EXPECT_TRUE(extra.err);
}

TEST(VersionCommand, IdentityFromStamps) {
  struct Case {
    std::string name;
    buildIdentity id;
    std::string version, commit, committed;
    std::string lineParts;  // what the line shows before the ABI
  };
  const std::vector<Case> cases = {
      {"stamped", {.versionStamp = "0.1.0", .commitStamp = "0123456789abcdef", .hasBuildInfo = true,
                   .moduleVersion = "(devel)", .commitTime = "2026-12-17T10:00:00Z"},
       "0.1.0", "0123456789abcdef", "2026-12-17T10:00:00Z", "committed 2026-12-17T10:00:00Z, commit 01234567"},
      {"no commit anywhere", {.versionStamp = "0.1.0", .hasBuildInfo = true, .moduleVersion = "(devel)"},
       "0.1.0", "", "", "commit unknown"},
      {"a 9-character commit", {.versionStamp = "1.0.0", .commitStamp = "abcdef012"}, "1.0.0", "abcdef012", "",
       "commit abcdef01"},
      {"the v dropped before a digit", {.versionStamp = "v2.3.4"}, "2.3.4", "", "", "commit unknown"},
      {"a v before a letter kept", {.versionStamp = "vx"}, "vx", "", "", "commit unknown"},
      {"no stamp: the module version", {.hasBuildInfo = true, .moduleVersion = "(devel)", .revision = "feed"},
       "(devel)", "feed", "", "commit feed"},
      {"the commit stamp beats the revision",
       {.commitStamp = "aaaa", .hasBuildInfo = true, .moduleVersion = "(devel)", .revision = "bbbb"}, "(devel)",
       "aaaa", "", "commit aaaa"},
      {"no stamp, no metadata", {}, "(unknown)", "", "", "commit unknown"},
  };
  for (const auto& c : cases) {
    stampGuard g(c.id);
    versionInfo info = collectVersionInfo();
    EXPECT_EQ(info.Version, c.version) << c.name;
    EXPECT_EQ(info.Commit, c.commit) << c.name;
    EXPECT_EQ(info.Committed, c.committed) << c.name;
    EXPECT_EQ(formatVersionLine(info),
              Sprintf("vorlane %s (%s, abi v1beta1, %s)\n", c.version, c.lineParts, toolchainVersion()))
        << c.name;
  }
}

TEST(VersionCommand, JSONGolden) {
  stampGuard g({.versionStamp = "0.1.0", .commitStamp = "abcdef012"});
  versionRan r = runCmd({"-o", "json"});
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_EQ(r.out, Sprintf("{\n  \"version\": \"0.1.0\",\n  \"commit\": \"abcdef012\",\n  \"abiVersion\": \"v1beta1\",\n"
                           "  \"toolchainVersion\": \"%s\",\n  \"platform\": \"%s\"\n}\n",
                           toolchainVersion(), buildPlatform()));

  stampGuard none({.versionStamp = "0.1.0"});
  r = runCmd({"-o", "json"});
  ASSERT_FALSE(r.err);
  EXPECT_NE(r.out.find("\"commit\": \"\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("committed"), std::string::npos) << r.out;

  r = runCmd({"-o", "json", "--verbose"});
  ASSERT_FALSE(r.err);
  if (!wasm::embedded::URIs().empty()) {
    EXPECT_NE(r.out.find("\"embeddedPlugins\": ["), std::string::npos) << r.out;
  }
}

TEST(VersionCommand, TextNamesTheEmbeddedSet) {
  stampGuard g({.versionStamp = "0.1.0", .commitStamp = "abcdef012"});
  versionRan r = runCmd({});
  ASSERT_FALSE(r.err);
  std::vector<embeddedPluginSummary> s = collectEmbeddedSummaries();
  std::string pointer;
  os::StringWriter pw(pointer);
  ASSERT_FALSE(writeEmbeddedPointer(pw, s));
  EXPECT_EQ(r.out, formatVersionLine(collectVersionInfo()) + pointer);
  for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1].uri, s[i].uri);
}

std::vector<embeddedPluginSummary> sixteen(std::string version) {
  std::vector<embeddedPluginSummary> s;
  for (int i = 0; i < 16; ++i) s.push_back({Sprintf("provider/p%02d", i), "provider", {}, version, "c"});
  return s;
}

TEST(VersionCommand, PointerAndTable) {
  auto render = [](auto fn, const std::vector<embeddedPluginSummary>& s) {
    std::string out;
    os::StringWriter w(out);
    EXPECT_FALSE(fn(w, s));
    return out;
  };
  auto same = sixteen("0.10.3");
  EXPECT_EQ(render(writeEmbeddedPointer, same),
            "embedded  16 plugins version 0.10.3 — `vorlane plugin list` for details\n");
  auto mixed = same;
  mixed[7].version = "0.10.4";
  EXPECT_EQ(render(writeEmbeddedPointer, mixed),
            "embedded  16 plugins version (mixed) — `vorlane plugin list` for details\n");
  EXPECT_TRUE(render(writeEmbeddedTable, mixed).starts_with("\nEmbedded plugins (16, versions vary — see COMMIT):\n\n"));
  EXPECT_EQ(render(writeEmbeddedPointer, {{"parser/json", "parser", {}, "", ""}}),
            "embedded  1 plugin version (unknown) — `vorlane plugin list` for details\n");
  EXPECT_EQ(render(writeEmbeddedPointer, {}), "");
  EXPECT_EQ(render(writeEmbeddedTable, {}), "\nNo embedded plugins.\n");

  std::vector<embeddedPluginSummary> two = {
      {"parser/json", "parser", {"parse"}, "0.1.0", "abcdef012"},
      {"provider/helm", "provider", {"render", "values"}, "0.1.0", "0123"},
  };
  EXPECT_EQ(render(writeEmbeddedTable, two),
            "\nEmbedded plugins (2, all version 0.1.0):\n\n"
            "  TYPE      NAME           CAPABILITIES    COMMIT\n"
            "  parser    parser/json    parse           abcdef012\n"
            "  provider  provider/helm  render, values  0123\n");
}

TEST(VersionCommand, ToolchainStamp) {
  stampGuard g({.versionStamp = "v0.2.0"});
  lockfile::ToolchainStamp stamp = toolchainStamp();
  EXPECT_EQ(stamp.CompilerVersion, "0.2.0");
  std::vector<embeddedPluginSummary> s = collectEmbeddedSummaries();
  ASSERT_EQ(stamp.CorePlugins.size(), s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(stamp.CorePlugins[i].Plugin, s[i].uri);
    std::string v = s[i].version;
    if (v.size() >= 2 && v[0] == 'v' && isdigit(static_cast<unsigned char>(v[1]))) v.erase(0, 1);
    EXPECT_EQ(stamp.CorePlugins[i].Version, v);
  }
}

TEST(VersionCommand, Licenses) {
  versionRan r = runCmd({"--licenses"});
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_TRUE(r.out.starts_with("Third-party notices for the vorlane binary\n")) << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("\nDependencies\n"), std::string::npos);
  // Every library on the program's link line.
  for (std::string_view lib : {"re2 ", "zlib ", "openssl ", "libxcrypt ", "libstdc++ "}) {
    EXPECT_NE(r.out.find("\n" + std::string(lib)), std::string::npos) << lib;
  }
  // Every plug-in the program carries, as the core list names it.
  const size_t open = r.out.find("embedded plugin (");
  ASSERT_NE(open, std::string::npos);
  const std::string named = r.out.substr(open, r.out.find(')', open) - open);
  std::ifstream list(VORLANE_SOURCE_DIR "/internal/wasm/embedded/core-plugins.tsv");
  int carried = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = strings::Split(line, "\t");
    ASSERT_GE(f.size(), 2u) << line;
    if (f.size() > 5 && f[5] == "no") continue;
    ++carried;
    EXPECT_NE(named.find(f[0] + "/" + f[1]), std::string::npos) << f[0] << "/" << f[1] << " in " << named;
  }
  EXPECT_GT(carried, 0);
}

TEST(TabAligner, ColumnsHoldOverConsecutiveLines) {
  std::string out;
  os::StringWriter w(out);
  tabAligner t(w, 0, 2);
  t.Write("a\tbb\tc\nlonger\tx\n\nq\tr\n");
  ASSERT_FALSE(t.Flush());
  EXPECT_EQ(out, "a       bb  c\nlonger  x\n\nq  r\n");
}

}  // namespace
}  // namespace vorlane::shell
