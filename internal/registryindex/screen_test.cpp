#include "internal/registryindex/screen.h"

#include <gtest/gtest.h>

#include "pkg/oci/cache_slots.h"
#include "pkg/readscope/readscope.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/os/fs.h"

namespace vorlane::registryindex {
namespace {

VersionDeprecation retracted(std::string version, std::string reason, bool signed_ = true,
                             std::string severity = "retracted") {
  VersionDeprecation d;
  d.Version = std::move(version);
  d.Marker.Severity = std::move(severity);
  d.Marker.Reason = std::move(reason);
  if (signed_) d.Signer = std::make_shared<lockfile::VerifiedSignature>(lockfile::VerifiedSignature{"sha256:b", "dev", "iss", "keyless"});
  return d;
}

Record web(std::vector<VersionDeprecation> deps) {
  Record r;
  r.URI = "oci://reg.example/vorlane/web";
  r.Name = "vorlane/web";
  r.Deprecations = std::move(deps);
  return r;
}

RetractionProvenance builtAt(std::string_view when) {
  RetractionProvenance p;
  p.Source = std::string(kSourceLocalIndex);
  p.ObservedAt = *os::ParseRFC3339(when);
  p.HasObservedAt = true;
  return p;
}

TEST(ScreenTest, WorkedExample) {
  std::string out;
  os::StringWriter w(out);
  auto screen = NewScreenFromRecords({web({retracted("1.2.0", "broken build")})},
                                     builtAt("2026-05-06T09:10:11+02:00"), &w);
  ASSERT_TRUE(screen);
  auto [kept, exclusions] = screen->ScreenVersions("reg.example/vorlane/web", {"1.0.0", "1.1.0", "1.2.0"});
  EXPECT_EQ(kept, (std::vector<std::string>{"1.0.0", "1.1.0"}));
  ASSERT_EQ(exclusions, (std::vector<catalog::VersionExclusion>{{"1.2.0", "broken build"}}));
  screen->ReportSelection("reg.example/vorlane/web", "1.1.0", exclusions);
  EXPECT_EQ(out,
            "  retraction: reg.example/vorlane/web:1.2.0 is retracted and was not selected: broken build\n"
            "  retraction: reg.example/vorlane/web resolved to 1.1.0 instead (recorded in the local registry index "
            "as of 2026-05-06T07:10:11Z; run `vorlane registry update` to refresh it)\n");
}

TEST(ScreenTest, WhatBuildsNoScreen) {
  std::string out;
  os::StringWriter w(out);
  EXPECT_FALSE(NewScreenFromRecords({web({retracted("1.2.0", "x", false)})}, LiveProvenance(), &w));
  EXPECT_FALSE(NewScreenFromRecords({web({retracted("1.2.0", "x", true, "error")})}, LiveProvenance(), &w));
  EXPECT_FALSE(NewScreenFromRecords({web({retracted("1.2.0", "x")})}, LiveProvenance(), nullptr));
  EXPECT_FALSE(NewLiveScreen("reg.example/vorlane/web", {retracted("1.2.0", "x", false)}, &w));
  EXPECT_TRUE(NewLiveScreen("reg.example/vorlane/web", {retracted("1.2.0", "x")}, &w));
}

TEST(ScreenTest, KeepsWhatSelectionWouldNotPickAndSortsExclusions) {
  std::string out;
  os::StringWriter w(out);
  auto screen = NewLiveScreen("reg.example/vorlane/web",
                              {retracted("2.0.0-rc.1", ""), retracted("latest", ""), retracted("1.10.0", "b"),
                               retracted("1.9.0", "a")},
                              &w);
  ASSERT_TRUE(screen);
  auto [kept, exclusions] =
      screen->ScreenVersions("reg.example/vorlane/web", {"1.10.0", "1.9.0", "2.0.0-rc.1", "latest", "1.0.0"});
  EXPECT_EQ(kept, (std::vector<std::string>{"2.0.0-rc.1", "latest", "1.0.0"}));
  EXPECT_EQ(exclusions, (std::vector<catalog::VersionExclusion>{{"1.9.0", "a"}, {"1.10.0", "b"}}));
  // Another repository passes unchanged.
  auto other = screen->ScreenVersions("reg.example/vorlane/db", {"1.9.0"});
  EXPECT_EQ(other.first, (std::vector<std::string>{"1.9.0"}));
  EXPECT_TRUE(other.second.empty());
}

TEST(ScreenTest, ClausesAndNotices) {
  RetractionProvenance none;
  none.Source = std::string(kSourceLocalIndex);
  EXPECT_EQ(none.Clause(),
            " (recorded in the local registry index, which carries no build time; run `vorlane registry update` to "
            "refresh it)");
  EXPECT_EQ(LiveProvenance().Clause(), " (read from the registry just now)");
  EXPECT_EQ(RetractionProvenance{}.Clause(), "");

  std::string out;
  os::StringWriter w(out);
  WriteSelectionNotice(&w, "r/x", "", {{"1.0.0", ""}}, none);
  EXPECT_EQ(out, "");
  WriteSelectionNotice(&w, "r/x", "0.9.0", {{"1.0.0", ""}}, LiveProvenance());
  EXPECT_EQ(out, "  retraction: r/x:1.0.0 is retracted and was not selected\n"
                 "  retraction: r/x resolved to 0.9.0 instead (read from the registry just now)\n");
}

TEST(ScreenTest, ExplicitReferenceNoticeOnce) {
  std::string out;
  os::StringWriter w(out);
  auto screen = NewLiveScreen("reg.example/vorlane/web", {retracted("1.2.0", "broken build"), retracted("latest", "")}, &w);
  ASSERT_TRUE(screen);
  EXPECT_TRUE(ReportPinnedWithdrawal(screen.get(), "reg.example/vorlane/web", "1.2.0"));
  EXPECT_EQ(out, "  retraction: reg.example/vorlane/web:1.2.0 is retracted (broken build); resolving it because the "
                 "reference names it explicitly (read from the registry just now)\n");
  out.clear();
  EXPECT_TRUE(ReportPinnedWithdrawal(screen.get(), "reg.example/vorlane/web", "latest"));
  EXPECT_EQ(out, "  retraction: reg.example/vorlane/web:latest is retracted; resolving it because the reference names "
                 "it explicitly (read from the registry just now)\n");
  out.clear();
  EXPECT_FALSE(ReportPinnedWithdrawal(screen.get(), "reg.example/vorlane/web", "1.1.0"));
  EXPECT_FALSE(ReportPinnedWithdrawal(nullptr, "reg.example/vorlane/web", "1.2.0"));
  EXPECT_EQ(out, "");
  EXPECT_EQ(ProvenanceOf(screen.get()).Source, kSourceRegistry);
}

workspaceconfig::ResolvedWorkspace workspaceAt(const std::string& root) {
  workspaceconfig::detail::resolvedFields f;
  f.root = root;
  f.marker = workspaceconfig::Marker::kConfig;
  return workspaceconfig::newResolvedWorkspace(std::move(f));
}

TEST(NewScreenTest, FromTheIndex) {
  auto tmp = os::MkdirTemp("", "screen-*");
  ASSERT_TRUE(tmp);
  std::string out;
  os::StringWriter w(out);
  const auto ws = workspaceAt(*tmp + "/ws");
  ASSERT_FALSE(os::MkdirAll(*tmp + "/ws", 0755));

  auto never = NewScreen(ws, "reg.example", &w);
  ASSERT_TRUE(never);
  EXPECT_FALSE(*never);

  const std::string dir = oci::IndexBasePath(*tmp + "/ws", ".vorlane/cache", "reg.example");
  ASSERT_FALSE(os::MkdirAll(dir, 0755));
  ASSERT_FALSE(os::WriteFile(dir + "/web.json",
                             R"({"uri":"oci://reg.example/vorlane/web","name":"vorlane/web","version":"1.2.0",
                                 "deprecations":[{"version":"1.2.0","marker":{"severity":"retracted","reason":"r"},
                                 "signer":{"bundleDigest":"sha256:b","mode":"keyless"}}]})",
                             0644));
  auto built = NewScreen(ws, "reg.example", &w);
  ASSERT_TRUE(built);
  ASSERT_TRUE(*built);
  EXPECT_EQ((*built)->Provenance().Source, kSourceLocalIndex);
  EXPECT_FALSE((*built)->Provenance().HasObservedAt);

  // A malformed index: unscreened, no error.
  ASSERT_FALSE(os::WriteFile(dir + "/bad.json", "{", 0644));
  auto malformed = NewScreen(ws, "reg.example", &w);
  ASSERT_TRUE(malformed);
  EXPECT_FALSE(*malformed);

  // An index read through a link out of the workspace: its error.
  ASSERT_FALSE(os::MkdirAll(*tmp + "/elsewhere", 0755));
  ASSERT_FALSE(os::RemoveAll(dir));
  ASSERT_FALSE(os::Symlink(*tmp + "/elsewhere", dir));
  auto outside = NewScreen(ws, "reg.example", &w);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(Is(outside.error(), readscope::ErrReadLeadsOutOfWorkspace())) << outside.error().Text();
  (void)os::RemoveAll(*tmp);
}

}  // namespace
}  // namespace vorlane::registryindex
