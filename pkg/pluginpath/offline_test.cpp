#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "pkg/pluginpath/modules_test.h"
#include "pkg/pluginpath/resolver.h"
#include "platform/base/fmt.h"
#include "platform/os/env.h"

namespace vorlane::pluginpath {
namespace offline_test {

// A listening loopback socket that must never see a connection.
class tripwire {
 public:
  tripwire() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd_, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
    EXPECT_EQ(fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK), 0);
  }
  ~tripwire() { close(fd_); }
  tripwire(const tripwire&) = delete;
  tripwire& operator=(const tripwire&) = delete;

  std::string Address() const { return Sprintf("127.0.0.1:%d", port_); }
  // Whether a connection is waiting to be accepted (the kernel completes it without accept).
  bool Touched() const {
    const int conn = accept(fd_, nullptr, nullptr);
    if (conn >= 0) {
      close(conn);
      return true;
    }
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
    return false;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Points every proxy and registry setting at the tripwire, and restores them.
class poisonedNetwork {
 public:
  explicit poisonedNetwork(const std::string& address) {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy",
                             "NO_PROXY", "no_proxy", "VORLANE_REGISTRY"}) {
      saved_.push_back({name, os::LookupEnv(name)});
      const std::string value = std::string(name).find("NO_PROXY") != std::string::npos ||
                                        std::string(name).find("no_proxy") != std::string::npos
                                    ? ""
                                    : "http://" + address;
      EXPECT_FALSE(os::Setenv(name, value));
    }
  }
  ~poisonedNetwork() {
    for (const auto& [name, value] : saved_) {
      const Error err = value ? os::Setenv(name, *value) : os::Unsetenv(name);
      EXPECT_FALSE(err) << name;
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PluginpathOffline, ARegistryOnlyReferenceOpensNoSocket) {
  tripwire wire;
  poisonedNetwork poison(wire.Address());
  testing::ModuleWorkspace w;
  ResolverSources s{{}, w.root, std::string(testing::kCacheDir), "", nullptr, {}};
  s.Pins.Posture = PinPosture::kLockfilePins;
  s.Pins.Maps.Pins["oci://" + wire.Address() + "/acme/x:1.0.0"] = "sha256:" + std::string(64, 'a');
  const Resolver resolver(s);
  const std::vector<std::string> references{
      "oci://" + wire.Address() + "/acme/x:1.0.0",
      wire.Address() + "/acme/x:1.0.0",
      "registry.vorlane.dev/acme/x",
      "oci://" + wire.Address() + "/acme/x@sha256:" + std::string(64, 'b'),
  };
  for (const std::string& reference : references) {
    SCOPED_TRACE(reference);
    Result<ResolvedPlugin> got = resolver.Resolve(reference);
    ASSERT_FALSE(got);
    EXPECT_TRUE(Is(got.error(), ErrPluginArtifactNotFound())) << got.error().Text();
    EXPECT_NE(got.error().Text().find("plugin resolution does not fetch from a registry"), std::string::npos);
    EXPECT_FALSE(wire.Touched());
  }

  // The tripwire does see a connection when one is made.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(wire.Address().substr(10))));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(wire.Touched());
  close(probe);
}

}  // namespace offline_test
}  // namespace vorlane::pluginpath
