#include "pkg/registryhost/registryhost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "platform/base/hex.h"

namespace vorlane::registryhost {
namespace {

TEST(RegistryHost, Of) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"https://user:pw@Registry.Example.COM:443/team/app:1.0", "Registry.Example.COM:443"},
      {"registry.example.com/team/app", "registry.example.com"},
      {"oci://a@b@host.example.com:5000", "host.example.com:5000"},
      {"localhost:5000", "localhost:5000"},
      {"", ""},
      {"a://b://c/d", "b:"},
  };
  for (const auto& c : cases) EXPECT_EQ(Of(c.in), c.want) << c.in;
}

TEST(RegistryHost, Normalize) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"https://user:pw@Registry.Example.COM:443/team/app:1.0", "registry.example.com"},
      {"registry.example.com:443", "registry.example.com"},
      {"registry.example.com:8443", "registry.example.com:8443"},
      {"localhost:443", "localhost:443"},
      {"LOCALHOST:443", "localhost:443"},
      {"127.0.0.1:443", "127.0.0.1:443"},
      {"127.8.9.10:443", "127.8.9.10:443"},
      {"[::1]:443", "[::1]:443"},
      {"10.0.0.1:443", "10.0.0.1"},
      {"registry.localhost:443", "registry.localhost:443"},
      {"Host.Example.com:5000", "host.example.com:5000"},
      {"a:b:443", "a:b:443"},  // does not split: kept whole
  };
  for (const auto& c : cases) EXPECT_EQ(Normalize(c.in), c.want) << c.in;
  EXPECT_TRUE(Same("https://Registry.Example.com:443", "registry.example.com/x"));
  EXPECT_FALSE(Same("registry.example.com:5000", "registry.example.com"));
  EXPECT_TRUE(NamesHost("HTTPS://Registry.Example.com:443/x"));
  EXPECT_FALSE(NamesHost("registry"));
}

TEST(RegistryHost, IsHost) {
  const std::vector<std::string> hosts = {
      "localhost", "localhost:5000", "registry:5000", "registry.example.com", "registry.example.com:5000",
      "a.b", "10.1.2.3", "10.1.2.3:65535", "[::1]", "[::1]:5000", "[2001:db8::1]", "x-y.example.com",
      "registry.example.com:443", "9a.example.com",
  };
  const std::vector<std::string> notHosts = {
      "", "registry", "Registry.example.com", "LOCALHOST", "registry.example.com:0", "registry.example.com:65536",
      "registry.example.com:05000", "registry.example.com:", "registry.example.com:123456", "::1", "[::1",
      "[::1]x", "[::1]:", "[2001:DB8::1]", "[fe80::1%eth0]", "[::ffff:1.2.3.4]", "[::ffff:7f00:1]",
      "example.123", "1.2.3", "01.2.3.4", "-a.example.com", "a-.example.com", "a..example.com", "a.example.com.",
      "a.b:c:d", "a b.example.com", "[]", "registry.example.com:5x", "a_b.example.com",
      std::string(64, 'a') + ".example.com",
  };
  for (const auto& h : hosts) EXPECT_TRUE(IsHost(h)) << h;
  for (const auto& h : notHosts) EXPECT_FALSE(IsHost(h)) << h;
  EXPECT_TRUE(IsHost(std::string(63, 'a') + ".example.com"));
}

TEST(RegistryHost, Check) {
  struct Case {
    std::string value;
    std::string want;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"registry.example.com", ""},
      {"localhost:443", ""},
      {"[::1]:5000", ""},
      {"registry.example.com:443",
       "registries[0].host \"registry.example.com:443\" is not written as the registry host it names; write "
       "\"registry.example.com\" — lowercase, with no scheme, path, credentials or default port — which is the "
       "spelling that host's trust policy is kept under"},
      {"https://registry.example.com",
       "registries[0].host \"https://registry.example.com\" is not written as the registry host it names; write "
       "\"registry.example.com\" — lowercase, with no scheme, path, credentials or default port — which is the "
       "spelling that host's trust policy is kept under"},
      {"Registry.Example.com", "registries[0].host \"Registry.Example.com\" is not written as the registry host it "
                               "names; write \"registry.example.com\" — lowercase, with no scheme, path, "
                               "credentials or default port — which is the spelling that host's trust policy is "
                               "kept under"},
      {"registry",
       "registries[0].host \"registry\" is not a registry host; write a lowercase host name containing a dot "
       "(registry.example.com), localhost, a single name followed by a port (registry:5000), or an IP address, an "
       "IPv6 one in brackets — each with an optional :port and nothing else"},
  };
  for (const auto& c : cases) {
    Error err = Check("registries[0].host", c.value);
    if (c.want.empty()) {
      EXPECT_FALSE(err) << c.value << ": " << err.Text();
    } else {
      ASSERT_TRUE(err) << c.value;
      EXPECT_EQ(err.Text(), c.want);
    }
  }
}

TEST(RegistryHost, CheckLocation) {
  const std::string path =
      "one or more segments joined by \"/\", each of lowercase letters and digits, which may be separated inside a "
      "segment by \".\", \"_\", \"__\" or dashes, with no tag, digest or trailing \"/\"";
  const std::string host =
      "a lowercase host name containing a dot (registry.example.com), localhost, a single name followed by a port "
      "(registry:5000), or an IP address, an IPv6 one in brackets — each with an optional :port and nothing else";
  struct Case {
    std::string value, alternative, want;
  };
  const std::vector<Case> cases = {
      {"registry.example.com/team/apps", "", ""},
      {"localhost:5000/a/b-c__d.e", "", ""},
      {"registry.example.com", "", ""},
      {"registry.example.com/",
       "",
       "default_registry \"registry.example.com/\" names the registry host \"registry.example.com\" followed by "
       "something that is not a repository path; write the host alone, or the host followed by \"/\" and a "
       "repository path, which is " + path},
      {"Registry.Example.com/team",
       "",
       "default_registry \"Registry.Example.com/team\" is not written as the registry location it names; write "
       "\"registry.example.com/team\" — the registry host lowercase, with no scheme, credentials or default port, "
       "followed by the repository path — which keeps that host's trust policy applying to it"},
      {"https://registry.example.com/team",
       "",
       "default_registry \"https://registry.example.com/team\" is not written as the registry location it names; "
       "write \"registry.example.com/team\" — the registry host lowercase, with no scheme, credentials or default "
       "port, followed by the repository path — which keeps that host's trust policy applying to it"},
      {"registry.example.com:443/team",
       "",
       "default_registry \"registry.example.com:443/team\" is not written as the registry location it names; write "
       "\"registry.example.com/team\" — the registry host lowercase, with no scheme, credentials or default port, "
       "followed by the repository path — which keeps that host's trust policy applying to it"},
      {"registry.example.com/Team",
       "",
       "default_registry \"registry.example.com/Team\" names the registry host \"registry.example.com\" followed by "
       "something that is not a repository path; write the host alone, or the host followed by \"/\" and a "
       "repository path, which is " + path},
      {"registry.example.com/team/app:1.0", "", "default_registry \"registry.example.com/team/app:1.0\" names the "
                                                "registry host \"registry.example.com\" followed by something that "
                                                "is not a repository path; write the host alone, or the host "
                                                "followed by \"/\" and a repository path, which is " + path},
      {"registry.example.com/app@sha256:abc", "",
       "default_registry (a value carrying credentials, not repeated here) names the registry host "
       "\"registry.example.com\" followed by something that is not a repository path; write the host alone, or the "
       "host followed by \"/\" and a repository path, which is " + path},
      {"hub",
       "the name of an entry under registries",
       "default_registry \"hub\" is not a registry host, alone or followed by a repository path, and it is not the "
       "name of an entry under registries; write the name of an entry under registries, or a registry host "
       "optionally followed by \"/\" and a repository path, where a registry host is " + host +
           ", and a repository path is " + path},
      {"hub",
       "",
       "default_registry \"hub\" is not a registry host, alone or followed by a repository path; write a registry "
       "host optionally followed by \"/\" and a repository path, where a registry host is " + host +
           ", and a repository path is " + path},
      {"registry.example.com:443", "", "default_registry \"registry.example.com:443\" is not written as the registry "
                                       "host it names; write \"registry.example.com\" — lowercase, with no scheme, "
                                       "path, credentials or default port — which is the spelling that host's trust "
                                       "policy is kept under"},
  };
  for (const auto& c : cases) {
    Error err = CheckLocation("default_registry", c.value, c.alternative);
    if (c.want.empty()) {
      EXPECT_FALSE(err) << c.value << ": " << err.Text();
    } else {
      ASSERT_TRUE(err) << c.value;
      EXPECT_EQ(err.Text(), c.want);
    }
  }
}

TEST(RegistryHost, CredentialsNeverReachARefusal) {
  const std::vector<std::string> values = {
      "user:s3cr3t@registry.example.com", "https://user:s3cr3t@registry.example.com/team",
      "user:s3cr3t@Registry", "s3cr3t@", "https://user:s3cr3t@Registry.example.com:443/Bad/",
      "user:s3cr3t@registry.example.com/x@y",
  };
  for (const auto& v : values) {
    std::vector<Error> refusals = {Check("the host", v), CheckLocation("the destination registry", v, ""),
                                   CheckLocation("default_registry", v, "the name of an entry under registries")};
    for (const Error& err : refusals) {
      ASSERT_TRUE(err) << v;
      EXPECT_NE(err.Text().find(kCredentialsPlaceholder), std::string::npos) << err.Text();
      EXPECT_EQ(err.Text().find("s3cr3t"), std::string::npos) << err.Text();
      EXPECT_EQ(err.Text().find("user"), std::string::npos) << err.Text();
    }
  }
  EXPECT_EQ(Quote("a\"b\n"), "\"a\\\"b\\n\"");
  EXPECT_EQ(Quote("x@y"), kCredentialsPlaceholder);
}

TEST(RegistryHost, Locations) {
  Location bare = LocationOf("registry.example.com");
  EXPECT_EQ(bare, (Location{"registry.example.com", ""}));
  EXPECT_EQ(bare.Prefix(), "registry.example.com");
  EXPECT_EQ(bare.Repository("app"), "app");
  Location deep = LocationOf("registry.example.com/team/sub");
  EXPECT_EQ(deep, (Location{"registry.example.com", "team/sub"}));
  EXPECT_EQ(deep.Prefix(), "registry.example.com/team/sub");
  EXPECT_EQ(deep.Repository("app"), "team/sub/app");
  EXPECT_EQ(LocationOf("h/"), (Location{"h", ""}));
}

// The host-and-port split and the loopback test against Go's net package. Departures, on
// purpose: "localhost", names ending in ".localhost" (".localhost" itself included) and "0.0.0.0"
// are loopback here, while net.ParseIP reads none of them as a loopback address.
TEST(RegistryHost, SplitAndLoopbackAgainstGo) {
  const std::vector<std::string> inputs = {
      "", ":", "::", "a", "a:", ":80", "a:80", "a:b:80", "[::1]", "[::1]:80", "[::1]80", "[::1]:80:90", "[::1",
      "::1]:80", "[a]:80", "[[a]]:80", "a]:80", "[a:80", "x[a]:80", "127.0.0.1", "127.0.0.1:5000", "127.255.0.9",
      "128.0.0.1", "[::ffff:127.0.0.1]:1", "::ffff:127.0.0.1", "[::1]:", "::1", "0:0:0:0:0:0:0:1", "[0::1]",
      "10.0.0.1:443", "[[::1]]", "[::2]", "1.2.3.4:x", "LOCALHOST", "Localhost:80", "localhost", "localhost:5000",
      "a.localhost", "a.localhost:80", ".localhost", "x.localhost", "localhost.", "0.0.0.0", "0.0.0.0:80",
      "[0.0.0.0]", "0:0:0:0:0:0:0:0", "127.000.0.1", "127.0.0.1%lo", "[fe80::1%lo0]:80", "A.LOCALHOST",
  };
  const std::set<std::string> departures = {"localhost",   "localhost:5000", "a.localhost", "a.localhost:80",
                                            "x.localhost", ".localhost",     "0.0.0.0",     "0.0.0.0:80",
                                            "[0.0.0.0]"};
  std::vector<std::string> requests;
  for (const auto& in : inputs) {
    requests.push_back(testsupport::HexRequest("split", {in}));
    requests.push_back(testsupport::HexRequest("loopback", {in}));
  }
  const auto answers = testsupport::AskOracle(VORLANE_BINARY_DIR "/oracles/registryhost", requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the oracle build/oracles/registryhost did not run";
  auto hexOrDash = [](const std::string& s) { return s.empty() ? std::string("-") : hex::EncodeToString(s); };
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& in = inputs[i];
    std::string host, port;
    const std::string split =
        detail::splitHostPort(in, host, port) ? "ok " + hexOrDash(host) + " " + hexOrDash(port) : "error";
    EXPECT_EQ(split, answers[2 * i]) << in;
    const bool goLoopback = answers[2 * i + 1] == "true";
    if (departures.count(in)) {
      EXPECT_TRUE(IsLoopback(in)) << in;
      EXPECT_FALSE(goLoopback) << in;
    } else {
      EXPECT_EQ(IsLoopback(in), goLoopback) << in;
    }
  }
  // Upper case is never loopback, as Go says too.
  for (std::string_view s : {"LOCALHOST", "Localhost:80", "A.LOCALHOST", "x.LocalHost"}) EXPECT_FALSE(IsLoopback(s));
  EXPECT_TRUE(IsLoopback(".localhost"));  // ten characters, the shortest that counts
  EXPECT_FALSE(IsLoopback("localhost."));
  EXPECT_FALSE(IsLoopback("xlocalhost"));
}

}  // namespace
}  // namespace vorlane::registryhost
