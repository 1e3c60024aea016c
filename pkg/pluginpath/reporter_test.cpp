#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "pkg/pluginpath/resolver.h"
#include "platform/base/strings.h"
#include "platform/os/io.h"

namespace vorlane::pluginpath {
namespace reporter_test {

// Counts its writes; the reporter serialises them, so an unguarded counter shows any overlap.
class countingWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    out.append(data);
    ++writes;
    return Error();
  }
  std::string out;
  int writes = 0;
};

TEST(PluginpathReporter, OneLinePerURIAcrossTiersAndThreads) {
  countingWriter w;
  UnrecordedCallback report = ReportUnrecordedTo(w);
  const std::vector<std::string> uris{"acme/one", "acme/two", "./local.wasm", "oci://r.example/acme/three:1.0.0"};
  const std::vector<std::string> tiers{"local", "colocated", "cache", "registry"};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 50; ++round) {
          for (size_t i = 0; i < uris.size(); ++i) report({uris[i], Tier(tiers[(i + t + round) % tiers.size()])});
        }
      });
    }
  }
  EXPECT_EQ(w.writes, static_cast<int>(uris.size()));
  std::vector<std::string> lines = strings::Split(w.out, "\n");
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_EQ(lines.size(), uris.size());
  for (const std::string& uri : uris) {
    const auto hits = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with("warning: plugin \"" + uri + "\" resolved from ");
    });
    EXPECT_EQ(hits, 1) << uri;
  }

  // A second reporter keeps a set of its own.
  countingWriter other;
  UnrecordedCallback fresh = ReportUnrecordedTo(other);
  fresh({"acme/one", Tier("cache")});
  EXPECT_EQ(other.writes, 1);
}

TEST(PluginpathReporter, TheNoticeNamesTheRemedyOfItsTier) {
  const struct {
    std::string tier, want;
  } cases[] = {
      {"colocated",
       "plugin \"acme/x\" resolved from local with no recorded digest to check it against, so it runs unverified; it "
       "is read from beside its Plugin entity in a catalog directory on every build, and a pull records its digest "
       "only for a plugin attached at a transform role; otherwise publish the plugin and reference the published "
       "entity to have its digest recorded"},
      {"cache",
       "plugin \"acme/x\" resolved from cache-reuse with no recorded digest to check it against, so it runs "
       "unverified; run `vorlane pull --release <release>` to record it"},
      {"local",
       "plugin \"acme/x\" resolved from local with no recorded digest to check it against, so it runs unverified; run "
       "`vorlane pull --release <release>` to record it"},
  };
  for (const auto& c : cases) EXPECT_EQ((UnrecordedIdentity{"acme/x", Tier(c.tier)}).Message(), c.want) << c.tier;
}

}  // namespace reporter_test
}  // namespace vorlane::pluginpath
