#include "cmd/vorlane/deprecation_probe.h"

#include <gtest/gtest.h>

#include "pkg/oci/cache_slots.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/os/fs.h"

namespace vorlane::shell {
namespace {

using registryindex::VersionDeprecation;

std::shared_ptr<lockfile::VerifiedSignature> signer() {
  return std::make_shared<lockfile::VerifiedSignature>(
      lockfile::VerifiedSignature{"sha256:" + std::string(64, 'b'), "dev@example.com", "https://issuer", "keyless"});
}

VersionDeprecation entry(std::string version, std::string severity, std::string issuedOn, bool signed_ = true) {
  VersionDeprecation d;
  d.Version = std::move(version);
  d.Marker.Severity = std::move(severity);
  d.Marker.Reason = "reason of " + d.Version;
  d.Marker.IssuedOn = std::move(issuedOn);
  if (signed_) d.Signer = signer();
  return d;
}

TEST(DeprecationBlock, LatestSignedMarker) {
  struct Case {
    std::string name;
    std::vector<VersionDeprecation> entries;
    std::string want;  // the chosen version; empty for none
  };
  const std::vector<Case> cases = {
      {"a dated marker beats an undated one whatever the versions",
       {entry("9.0.0", "retracted", ""), entry("1.0.0", "deprecated", "2026-01-01T00:00:00Z")}, "1.0.0"},
      {"the later time wins", {entry("2.0.0", "deprecated", "2026-03-01T00:00:00Z"),
                               entry("1.0.0", "deprecated", "2026-04-01T00:00:00+02:00")}, "1.0.0"},
      {"equal times: byte-wise greater version", {entry("0.10.0", "deprecated", "2026-01-01T00:00:00Z"),
                                                  entry("0.9.0", "deprecated", "2026-01-01T00:00:00Z")}, "0.9.0"},
      {"no times: byte-wise greater version", {entry("0.9.0", "deprecated", ""), entry("0.10.0", "deprecated", "")},
       "0.9.0"},
      {"an unparsable time counts as none", {entry("1.0.0", "deprecated", "yesterday"),
                                             entry("0.1.0", "deprecated", "2026-01-01T00:00:00Z")}, "0.1.0"},
      {"a full tie keeps the earlier", {entry("1.0.0", "deprecated", ""), entry("1.0.0", "retracted", "")}, "1.0.0"},
      {"unsigned markers are ignored", {entry("9.0.0", "retracted", "2027-01-01T00:00:00Z", false),
                                        entry("1.0.0", "deprecated", "")}, "1.0.0"},
      {"only unsigned: none", {entry("1.0.0", "retracted", "", false)}, ""},
      {"nothing: none", {}, ""},
  };
  for (const auto& c : cases) {
    auto view = latestDeprecationView(c.entries);
    if (c.want.empty()) {
      EXPECT_FALSE(view) << c.name;
      continue;
    }
    ASSERT_TRUE(view) << c.name;
    EXPECT_EQ(view->version, c.want) << c.name;
    EXPECT_EQ(view->reason, "reason of " + c.want) << c.name;
  }
  auto tie = latestDeprecationView({entry("1.0.0", "deprecated", ""), entry("1.0.0", "retracted", "")});
  EXPECT_EQ(tie->severity, "deprecated");
}

TEST(DeprecationBlock, Render) {
  auto render = [](std::string_view reason, std::string_view replacement, std::string_view issued,
                   std::string_view version, bool hasAt) {
    std::string out;
    os::StringWriter w(out);
    auto at = os::ParseRFC3339("2026-12-01T10:00:00Z");
    renderDeprecationBlock(w, "retracted", reason, replacement, issued, version, *at, hasAt);
    return out;
  };
  EXPECT_EQ(render("broken", "component/web2", "2026-11-30T09:00:00+01:00", "1.0.0", true),
            "Deprecation: retracted (version 1.0.0)\n"
            "  Reason: broken\n"
            "  Replacement: component/web2\n"
            "  Issued: 2026-11-30T09:00:00+01:00\n"
            "  Recorded as of: 2026-12-01T10:00:00Z (run `vorlane registry update` to refresh)\n");
  EXPECT_EQ(render("", "", "", "", false),
            "Deprecation: retracted\n"
            "  Recorded from the local registry index, which carries no build time (run `vorlane registry update` "
            "to refresh)\n");
}

class DeprecationIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = os::MkdirTemp("", "deprecation-*");
    ASSERT_TRUE(d);
    root_ = *d;
  }
  void TearDown() override { (void)os::RemoveAll(root_); }

  workspaceconfig::ResolvedWorkspace workspace(std::string defaultRegistry) {
    workspaceconfig::detail::resolvedFields f;
    f.root = root_;
    f.config = workspaceconfig::Defaults();
    f.config.DefaultRegistry = std::move(defaultRegistry);
    f.config.ArtifactCacheDir = "";
    return workspaceconfig::newResolvedWorkspace(std::move(f));
  }
  void record(std::string_view host, std::string file, std::string uri, std::vector<VersionDeprecation> deps) {
    registryindex::RecordFile r;
    r.URI = std::move(uri);
    r.Name = "x";
    r.Version = "1.0.0";
    r.Deprecations = std::move(deps);
    auto bytes = registryindex::EncodeRecordFile(r);
    ASSERT_TRUE(bytes) << bytes.error().Text();
    std::string dir = oci::IndexBasePath(root_, ".vorlane/cache", host);
    ASSERT_FALSE(os::MkdirAll(dir, 0755));
    ASSERT_FALSE(os::WriteFile(dir + "/" + file, *bytes, 0644));
  }
  std::string root_;
};

TEST_F(DeprecationIndex, ReadsTheDefaultRegistrysIndex) {
  record("reg.example", "web.json", "oci://reg.example/team/component/web",
         {entry("1.0.0", "deprecated", "2026-01-01T00:00:00Z")});
  record("reg.example", "p.json", "oci://reg.example/team/plugin/provider/helm",
         {entry("1.0.0", "retracted", "", false)});
  std::string stamp = oci::IndexBasePath(root_, ".vorlane/cache", "reg.example") + ".updated";
  ASSERT_FALSE(os::WriteFile(stamp, "2026-12-01T10:00:00Z\n", 0644));

  auto ws = workspace("reg.example/team");
  auto hit = lookupEntityDeprecation(ws, "Component", "", "Web");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->version, "1.0.0");
  EXPECT_EQ(hit->severity, "deprecated");
  EXPECT_TRUE(hit->hasRecordedAt);
  EXPECT_EQ(os::FormatRFC3339(hit->recordedAt), "2026-12-01T10:00:00Z");
  EXPECT_FALSE(lookupEntityDeprecation(ws, "Plugin", "provider", "helm")) << "unsigned only";
  EXPECT_FALSE(lookupEntityDeprecation(ws, "Component", "", "api"));
  EXPECT_FALSE(lookupEntityDeprecation(workspace("reg.example"), "Component", "", "web")) << "prefix matters";
  EXPECT_FALSE(lookupEntityDeprecation(workspace("other.example/team"), "Component", "", "web")) << "no index";
  EXPECT_FALSE(lookupEntityDeprecation(workspace(""), "Component", "", "web"));

  // An index that cannot be read shows nothing and fails nothing.
  ASSERT_FALSE(os::WriteFile(stamp, "not a time", 0644));
  EXPECT_FALSE(lookupEntityDeprecation(ws, "Component", "", "web"));
}

TEST_F(DeprecationIndex, LookupsAreReplaceable) {
  auto saved = newRepoDeprecationLookup;
  std::string asked;
  newRepoDeprecationLookup = [&](const workspaceconfig::ResolvedWorkspace&, std::string_view host) {
    asked = std::string(host);
    return repoDeprecationLookup([&](std::string_view repo) -> std::optional<deprecationView> {
      asked += " " + std::string(repo);
      return deprecationView{.severity = "retracted"};
    });
  };
  auto hit = lookupEntityDeprecation(workspace("reg.example/a/b"), "Recipe", "Helm:1.2", "Web");
  newRepoDeprecationLookup = saved;
  ASSERT_TRUE(hit);
  EXPECT_EQ(asked, "reg.example a/b/recipe/helm/web");
}

}  // namespace
}  // namespace vorlane::shell
