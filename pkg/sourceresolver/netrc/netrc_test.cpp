#include "pkg/sourceresolver/netrc/netrc.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "pkg/pathscope/scratch_test.h"
#include "platform/os/fs.h"

namespace vorlane::sourceresolver::netrc {
namespace {

constexpr std::string_view kNetrcRemedy =
    ". Correct the file, or set NETRC to the path of another netrc file to read instead";

std::string netrcFault(int line, std::string_view text) {
  return "the netrc file could not be read (file /n/.netrc, line " + std::to_string(line) + ", " + std::string(text) +
         ")" + std::string(kNetrcRemedy);
}

// Credentials a text gives for URLs; "-" stands for none.
TEST(Netrc, CredentialsForURLs) {
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, std::string> want;  // URL to "login:password" or "-"
  };
  const Case cases[] = {
      {"one line and three lines give one entry",
       "machine a.example login u password p\nmachine b.example\n login v\n password q\n",
       {{"https://a.example/x", "u:p"}, {"https://b.example/y", "v:q"}, {"https://c.example/", "-"}}},
      {"a default before a machine",
       "default login d password dp\nmachine a.example login u password p\n",
       {{"https://a.example/", "u:p"}, {"https://other.example/", "d:dp"}}},
      {"a matched machine without a password gives none, default not consulted",
       "machine a.example login u\ndefault login d password dp\n",
       {{"https://a.example/", "-"}, {"https://b.example/", "d:dp"}}},
      {"case and port of the host ignored; a machine written with a port never matches",
       "machine A.Example login u password p\nmachine b.example:8443 login v password q\n",
       {{"HTTPS://a.EXAMPLE:8443/", "u:p"}, {"https://b.example:8443/", "-"}}},
      {"IPv6 brackets dropped", "machine ::1 login u password p\n", {{"http://[::1]:5000/c.tgz", "u:p"}}},
      {"a URL that carries a user name is not looked up",
       "machine a.example login u password p\n",
       {{"https://someone@a.example/", "-"}, {"https://a.example/", "u:p"}}},
      {"ssh and oci references have no host for matching",
       "default login d password dp\n",
       {{"ssh://git@a.example/r.git", "-"}, {"oci://a.example/r", "-"}, {"http://a.example/", "d:dp"}}},
      {"a quoted value keeps an escaped quote and a blank",
       "machine a.example login \"u s\\\"r\" password \"p\\tw\\\\\"\n",
       {{"https://a.example/", "u s\"r:p\tw\\"}}},
      {"an empty quoted value is no value", "machine a.example login \"\" password p\n", {{"https://a.example/", "-"}}},
      {"a macdef body adds nothing; the entry after it reads",
       "macdef init\nmachine evil.example login x password y\ncd /\n\nmachine a.example login u password p\n",
       {{"https://evil.example/", "-"}, {"https://a.example/", "u:p"}}},
      {"a comment skips its line; a password beginning with # is a password",
       "# machine evil.example login x password y\nmachine a.example login u password #secret # not a comment\n",
       {{"https://evil.example/", "-"}, {"https://a.example/", "u:#secret"}}},
      {"later login and password replace earlier; account ignored",
       "machine a.example login u password p account acc login u2 password p2\n",
       {{"https://a.example/", "u2:p2"}}},
      {"the first of two machine entries wins",
       "machine a.example login u password p\nmachine a.example login v password q\n",
       {{"https://a.example/", "u:p"}}},
  };
  for (const Case& c : cases) {
    auto file = parse("/n/.netrc", c.text);
    ASSERT_TRUE(file) << c.name << ": " << file.error().Text();
    for (const auto& [url, want] : c.want) {
      auto got = file->ForURL(url);
      EXPECT_EQ(got ? got->Login + ":" + got->Password : std::string("-"), want) << c.name << ": " << url;
    }
  }
}

TEST(Netrc, FaultsNameTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string fault;
  };
  const Case cases[] = {
      {"\n\nlogin u\n", 3, "the keyword login stands before any machine or default entry it could belong to"},
      {"machine a.example login u\nport 22\n", 2,
       "a word stands where a keyword is expected (machine, default, login, password, account or macdef)"},
      {"machine a login \"\" \"\"\n", 1,
       "a word stands where a keyword is expected (machine, default, login, password, account or macdef)"},
      {"machine a.example\n\n password", 3, "the keyword password is not followed by its value"},
      {"machine a.example\nlogin \"open\nquote\"\n", 2, "a quoted word is not closed on the line it opens"},
      {"machine a login \"ends with backslash\\", 1, "a quoted word is not closed on the line it opens"},
      {"macdef m\nline one\nline two\n\nmachine a\nbogus\n", 6,
       "a word stands where a keyword is expected (machine, default, login, password, account or macdef)"},
      {"macdef m\n  body with login x\n \t \nbogus\n", 4,
       "a word stands where a keyword is expected (machine, default, login, password, account or macdef)"},
  };
  for (const Case& c : cases) {
    auto file = parse("/n/.netrc", c.text);
    ASSERT_FALSE(file) << c.text;
    EXPECT_EQ(file.error().Text(), netrcFault(c.line, c.fault)) << c.text;
    EXPECT_TRUE(Is(file.error(), ErrFileUnreadable())) << c.text;
  }
}

TEST(Netrc, URLCredentialAndHost) {
  struct Case {
    const char* url;
    std::string host;
    bool carries;
    std::optional<std::string> matchHost;
  };
  const Case cases[] = {
      {"https://user@a.example/x", "a.example", true, "a.example"},
      {"https://user:pw@a.example:8443/x", "a.example", true, "a.example"},
      {"ssh://git@a.example/r.git", "a.example", false, std::nullopt},
      {"ssh://git:pw@a.example/r.git", "a.example", true, std::nullopt},
      {"oci://a.example/r", "", false, std::nullopt},
      {"https://a.example/", "a.example", false, "a.example"},
      {"http://[fe80::1]:80/", "fe80::1", false, "fe80::1"},
      {"https:///path", "", false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto [host, carries] = URLCredential(c.url);
    EXPECT_EQ(carries, c.carries) << c.url;
    if (c.carries) {
      EXPECT_EQ(host, c.host) << c.url;
    }
    EXPECT_EQ(HostFor(c.url), c.matchHost) << c.url;
  }
}

TEST(Netrc, LookupPathPerPlatform) {
  struct Case {
    const char* name;
    std::string os;
    std::map<std::string, std::string> env;
    std::vector<std::string> existing;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"NETRC wins, existing or not", "linux", {{"NETRC", "/no/such"}, {"HOME", "/h"}}, {}, "/no/such"},
      {"HOME with trailing separators", "linux", {{"HOME", "/home/u//\\"}}, {}, "/home/u/.netrc"},
      {"no HOME", "linux", {}, {}, std::nullopt},
      {"windows prefers _netrc", "windows", {{"USERPROFILE", "C:\\Users\\u\\"}},
       {"C:\\Users\\u\\_netrc", "C:\\Users\\u\\.netrc"}, "C:\\Users\\u\\_netrc"},
      {"windows with only .netrc", "windows", {{"USERPROFILE", "C:\\Users\\u"}}, {"C:\\Users\\u\\.netrc"},
       "C:\\Users\\u\\.netrc"},
      {"windows never reads HOME", "windows", {{"HOME", "/h"}}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EnvLookup env = [&](std::string_view k) {
      auto it = c.env.find(std::string(k));
      return it == c.env.end() ? std::string() : it->second;
    };
    auto exists = [&](const std::string& p) {
      return std::find(c.existing.begin(), c.existing.end(), p) != c.existing.end();
    };
    EXPECT_EQ(lookupPath(c.os, env, exists), c.want) << c.name;
  }
}

class NetrcFiles : public ::testing::Test {
 protected:
  Source sourceAt(const std::string& path, std::string os, std::shared_ptr<os::Writer> warnings) {
    return Source::ForEnvironment(std::move(os), [path](std::string_view k) { return k == "NETRC" ? path : ""; },
                                  std::move(warnings));
  }
  pathscope::testing::Scratch scratch;
};

TEST_F(NetrcFiles, MissingFileIsEmptyAndUnreadableFileNamesIt) {
  Source missing = sourceAt(scratch.at("none"), "linux", nullptr);
  auto file = missing.Load();
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Entries().empty());
  EXPECT_FALSE(file->ForURL("https://a.example/"));

  scratch.dir("adir");
  auto dir = sourceAt(scratch.at("adir"), "linux", nullptr).Load();
  ASSERT_FALSE(dir);
  EXPECT_TRUE(Is(dir.error(), ErrFileUnreadable()));
  EXPECT_TRUE(dir.error().Text().starts_with("the netrc file could not be read (file " + scratch.at("adir") + ", "))
      << dir.error().Text();
  EXPECT_TRUE(dir.error().Text().ends_with(std::string(kNetrcRemedy) + "")) << dir.error().Text();

  Source none(nullptr, "linux", nullptr);
  EXPECT_FALSE(none.Path());
  EXPECT_TRUE(none.Load());
}

TEST_F(NetrcFiles, GroupReadableWarnsOncePerPathAcrossThreads) {
  const std::string path = scratch.at("shared.netrc");
  scratch.file("shared.netrc", "machine a.example login u password p\n");
  ASSERT_FALSE(os::Chmod(path, 0640));
  std::string text;
  auto warnings = std::make_shared<os::StringWriter>(text);
  std::mutex textMu;
  struct lockedWriter final : os::Writer {
    lockedWriter(std::shared_ptr<os::Writer> w, std::mutex& mu) : w(std::move(w)), mu(mu) {}
    Error Write(std::string_view data) override {
      std::lock_guard<std::mutex> lock(mu);
      return w->Write(data);
    }
    std::shared_ptr<os::Writer> w;
    std::mutex& mu;
  };
  Source source = sourceAt(path, "linux", std::make_shared<lockedWriter>(warnings, textMu));
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; i++) {
      threads.emplace_back([&] {
        for (int j = 0; j < 20; j++) {
          auto file = source.Load();
          EXPECT_TRUE(file && file->ForURL("https://a.example/"));
        }
      });
    }
  }
  EXPECT_EQ(text, "warning: the netrc file " + path +
                      " can be read by other users of this machine, and it holds credentials; make it readable by its "
                      "owner alone (chmod 600 " +
                      path + ")\n");

  // Never on Windows, and never for a file its owner alone reads.
  std::string windowsText, privateText;
  const std::string other = scratch.at("windows.netrc");
  scratch.file("windows.netrc", "default login d password p\n");
  ASSERT_FALSE(os::Chmod(other, 0644));
  EXPECT_TRUE(sourceAt(other, "windows", std::make_shared<os::StringWriter>(windowsText)).Load());
  EXPECT_EQ(windowsText, "");
  const std::string owned = scratch.at("owned.netrc");
  scratch.file("owned.netrc", "default login d password p\n");
  ASSERT_FALSE(os::Chmod(owned, 0600));
  EXPECT_TRUE(sourceAt(owned, "linux", std::make_shared<os::StringWriter>(privateText)).Load());
  EXPECT_EQ(privateText, "");
}

}  // namespace
}  // namespace vorlane::sourceresolver::netrc
