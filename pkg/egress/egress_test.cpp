#include "pkg/egress/egress.h"

#include <gtest/gtest.h>

#include "pkg/errors/condition.h"
#include "pkg/workspaceconfig/resolve_test.h"
#include "platform/base/fmt.h"
#include "platform/http/transport.h"

namespace vorlane::egress {
namespace {

using workspaceconfig::testing::resolveFrom;
using workspaceconfig::testing::Workspace;

TEST(EgressConditions, Registrations) {
  const struct {
    const errors::Identity& id;
    std::string code, shortCode, message;
  } want[] = {
      {ErrNoAnswerInTime(), "no-answer-in-time", "E0376", "egress: the server did not answer in time"},
      {ErrOfflineEgress(), "offline-egress", "E0125",
       "egress: network access refused because the workspace is offline; remediation: pass `--offline=false` to "
       "allow the network for this one run, or clear the top-level `offline` key in the configuration file (or "
       "VORLANE_OFFLINE) to allow it from now on; where the work is a build that needs content the machine does not "
       "have, run `vorlane pull --release <release>` from a connected environment first to populate the cache"},
  };
  for (const auto& w : want) {
    EXPECT_EQ(w.id.ErrorCode(), w.code);
    EXPECT_EQ(w.id.ErrorShortCode(), w.shortCode);
    EXPECT_EQ(w.id.Text(), w.message);
    EXPECT_EQ(errors::ConditionByCode(w.code), (errors::Condition{w.code, w.shortCode, w.message}));
  }
}

TEST(EgressOffline, NoClientAndTheBareCondition) {
  workspaceconfig::Config offline;
  offline.Offline = true;
  auto refused = HTTPClient(offline);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), Error(ErrOfflineEgress()));  // the condition itself, not a wrap of it

  workspaceconfig::Config online;
  auto client = HTTPClient(online);
  ASSERT_TRUE(client);
  ASSERT_NE(*client, nullptr);
  EXPECT_EQ((*client)->Timeout, os::Duration::zero());
  auto* waiting = dynamic_cast<answerWaitTransport*>((*client)->Transport.get());
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->next, http::CurlTransport::Default());
  EXPECT_NE(HTTPClient(online).value(), *client);  // a new client each time
}

TEST(EgressOffline, PostureSentences) {
  const std::string needs = "building the registry index is a network round trip";
  const std::string cond = ErrOfflineEgress().Text();

  EXPECT_FALSE(RefuseIfOffline(nullptr, needs));

  Workspace w;
  w.put(".vorlane-config.yaml", "workspace: {}\n");
  auto online = resolveFrom(w.root);
  ASSERT_TRUE(online) << online.error().Text();
  EXPECT_FALSE(RefuseIfOffline(&*online, needs));

  // Set by the variable.
  auto byVariable = resolveFrom(w.root, {{"VORLANE_OFFLINE", "true"}});
  ASSERT_TRUE(byVariable) << byVariable.error().Text();
  Error err = RefuseIfOffline(&*byVariable, needs);
  EXPECT_EQ(err.Text(), needs + ", and the offline posture is set by the VORLANE_OFFLINE environment variable: " + cond);
  EXPECT_TRUE(Is(err, ErrOfflineEgress()));

  // Set by the flag, as recorded for the invocation.
  workspaceconfig::FlagOverlay flags;
  flags.Offline = true;
  const workspaceconfig::ResolvedWorkspace flagged = online->WithFlags(flags);
  EXPECT_EQ(RefuseIfOffline(&flagged, needs).Text(),
            needs + ", and the offline posture is set by --offline on this invocation: " + cond);

  // Set in the workspace's configuration file.
  const std::string file = w.put(".vorlane-config.yaml", "workspace: {}\noffline: true\n");
  auto byFile = resolveFrom(w.root);
  ASSERT_TRUE(byFile) << byFile.error().Text();
  EXPECT_EQ(RefuseIfOffline(&*byFile, needs).Text(),
            needs + ", and the offline posture is set by `offline: true` in " + file + ": " + cond);

  // When the origins cannot be worked out any more, the sentence does not guess.
  ASSERT_FALSE(os::WriteFile(file, "- not\n- a map\n", 0644));
  EXPECT_EQ(RefuseIfOffline(&*byFile, needs).Text(),
            needs + ", and the resolved configuration sets the offline posture: " + cond);

  // Offline only in the composed value (no layer names it).
  workspaceconfig::Config c;
  c.Offline = true;
  const workspaceconfig::ResolvedWorkspace bare = w.resolved(c);
  EXPECT_EQ(offlinePostureSource(bare), "the resolved configuration sets the offline posture");
}

TEST(EgressTransport, StandardTransport) {
  workspaceconfig::Config online;
  auto client = HTTPClient(online).value();
  auto [copy, ok] = StandardTransport(client);
  ASSERT_TRUE(ok);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, http::CurlTransport::Default());
  http::TransportOptions want = http::CurlTransport::Default()->Options();
  EXPECT_EQ(want.ResponseHeaderTimeout, os::Duration::zero());
  const http::TransportOptions& got = copy->Options();
  EXPECT_EQ(got.ResponseHeaderTimeout, std::chrono::seconds(30));
  EXPECT_EQ(got.DialTimeout, want.DialTimeout);
  EXPECT_EQ(got.TLSHandshakeTimeout, want.TLSHandshakeTimeout);
  EXPECT_EQ(got.IdleConnTimeout, want.IdleConnTimeout);
  EXPECT_EQ(got.MaxResponseHeaderBytes, want.MaxResponseHeaderBytes);
  EXPECT_EQ(got.RootCAsPEM, want.RootCAsPEM);
  EXPECT_EQ(got.Resolve, want.Resolve);
  // The same copy every time, from any client over the same plain transport.
  EXPECT_EQ(StandardTransport(HTTPClient(online).value()).first, copy);

  // A plain transport is its own standard transport; anything else has none.
  auto plain = std::make_shared<http::Client>(http::CurlTransport::Default());
  EXPECT_EQ(StandardTransport(plain).first, http::CurlTransport::Default());
  EXPECT_FALSE(StandardTransport(nullptr).second);
  EXPECT_FALSE(StandardTransport(std::make_shared<http::Client>(std::shared_ptr<http::RoundTripper>())).second);
  auto layered = std::make_shared<http::Client>(
      std::make_shared<answerWaitTransport>(std::make_shared<answerWaitTransport>(http::CurlTransport::Default())));
  EXPECT_FALSE(StandardTransport(layered).second);
}

}  // namespace
}  // namespace vorlane::egress
