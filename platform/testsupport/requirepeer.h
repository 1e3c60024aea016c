#pragma once

// Test support: a test whose peer (a registry, an oracle, a checker of our output) is missing
// fails, naming the peer and the set-up step that installs it, so that a machine without the peer
// cannot pass a suite that never ran. On a developer's own machine VORLANE_ALLOW_MISSING_PEERS=1
// turns the failure into a skip; CI never sets it.
//
//   VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry",
//                        testsupport::FromDebian("docker-registry"));
//
// Like GTEST_SKIP and GTEST_FAIL it returns from the test body (or SetUp, which then keeps the
// body from running).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace vorlane::testsupport {

inline constexpr const char* kAllowMissingPeers = "VORLANE_ALLOW_MISSING_PEERS";

// Whether the developer asked for missing peers to skip rather than fail.
inline bool AllowMissingPeers() {
  const char* v = std::getenv(kAllowMissingPeers);
  return v != nullptr && std::string_view(v) == "1";
}

// The set-up step for a peer from a Debian package.
inline std::string FromDebian(std::string_view package) {
  return "scripts/setup.sh installs the Debian package " + std::string(package);
}

// The set-up step for a peer from npm.
inline std::string FromNpm(std::string_view package) {
  return "scripts/setup.sh installs " + std::string(package) + " with npm into .node/";
}

// The report of a missing peer.
inline std::string MissingPeer(std::string_view peer, std::string_view setup) {
  return "the test peer " + std::string(peer) + " is missing: " + std::string(setup) + " (" + kAllowMissingPeers +
         "=1 makes this a skip on a developer's machine)";
}

}  // namespace vorlane::testsupport

#define VORLANE_REQUIRE_PEER(present, peer, setup)                                 \
  if (present) {                                                                     \
  } else if (::vorlane::testsupport::AllowMissingPeers())                           \
    GTEST_SKIP() << ::vorlane::testsupport::MissingPeer((peer), (setup));            \
  else                                                                               \
    GTEST_FAIL() << ::vorlane::testsupport::MissingPeer((peer), (setup))
