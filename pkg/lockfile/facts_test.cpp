#include <gtest/gtest.h>

#include "pkg/lockfile/lockfile.h"
#include "pkg/lockfile/support_test.h"

namespace vorlane::lockfile {
namespace {

using testing::Digest;
using testing::EverySection;

TEST(LockfileFacts, RowsAreWindowsOntoTheRecord) {
  Lockfile f = EverySection();
  std::vector<VerifiedFactRow> rows = VerifiedFactRows(f);
  std::vector<std::string> sections;
  for (const auto& r : rows) sections.push_back(r.Section + " " + r.URI);
  EXPECT_EQ(sections, (std::vector<std::string>{"Entities shop", "Entities web:1.2.0", "SchemaLibraries common",
                                                "MappingLibraries maps", "WorkloadLibraries workloads",
                                                "ArtifactLibraries artifacts", "Plugins provider/helm"}));
  EXPECT_EQ(rows[1].Key(), RowKey("Entities", closure::EntityKey{"component", "web:1.2.0"}));
  auto sig = std::make_shared<VerifiedSignature>(VerifiedSignature{Digest('c'), "me", "https://issuer", "keyless"});
  rows[2].RecordSignature(sig);
  EXPECT_EQ(f.SchemaLibraries[0].Signature, sig);
  auto written = MarshalCanonical(f);
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("            - '#/schemas/Service'\n      signature:\n        bundle_digest: " + Digest('c')),
            std::string::npos)
      << *written;
  rows[1].RecordDeprecation(nullptr);
  EXPECT_FALSE(f.Entities[1].Deprecation);

  auto recorded = RecordedSignatures(&f);
  EXPECT_EQ(recorded.size(), rows.size());
  EXPECT_EQ(recorded.at(RowKey("SchemaLibraries", {"", "common"})), sig);
  EXPECT_FALSE(recorded.at(RowKey("Plugins", {"", "provider/helm"})));
  EXPECT_TRUE(RecordedSignatures(nullptr).empty());
}

TEST(LockfileFacts, DeprecationNotices) {
  Lockfile f;
  f.Entities = {{"component", "b", "", Digest('1'), "", {}, std::make_shared<DeprecationRecord>(DeprecationRecord{"use c", "error", nullptr}), nullptr}};
  f.Plugins = {{"a", "", Digest('2'), "", {}, std::make_shared<DeprecationRecord>(DeprecationRecord{"gone", "retracted", nullptr}), nullptr}};
  f.SchemaLibraries = {{"c", "", Digest('3'), "", {}, std::make_shared<DeprecationRecord>(DeprecationRecord{"m", "odd", nullptr}), nullptr}};
  std::vector<std::string> notices;
  for (const auto& d : DeprecationFindings(&f)) notices.push_back(d.Notice());
  const std::string none =
      " (recorded in the lockfile at pull, which carries no generation time; re-run `vorlane pull` to refresh it)";
  EXPECT_EQ(notices, (std::vector<std::string>{"a is retracted: gone" + none, "b is deprecated (error): use c" + none,
                                               "c is odd: m" + none}));
  f.GeneratedAt = "2026-01-02T03:04:05Z";
  EXPECT_EQ(DeprecationFindings(&f)[1].Notice(),
            "b is deprecated (error): use c (recorded in the lockfile at pull, as of 2026-01-02T03:04:05Z; re-run "
            "`vorlane pull` to refresh it)");
  EXPECT_TRUE(DeprecationFindings(nullptr).empty());
}

TEST(LockfileFacts, AnUnrecordedSignatureTestsAsItsCondition) {
  Error err = SignatureNotRecorded("web:1.0.0", "prod.lock", "artifact", "the workspace's signing.required", "prod.yaml");
  EXPECT_TRUE(Is(err, ErrSignatureNotRecorded()));
  EXPECT_EQ(err.Text(), ErrSignatureNotRecorded().Text() +
                            " (\"web:1.0.0\", prod.lock records no signature for it, required by the workspace's "
                            "signing.required). remediation: run `vorlane pull --release prod.yaml` to verify the "
                            "artifact's signature at its registry and record it in prod.lock");
  EXPECT_EQ(SignatureNotRecorded("x", "plugins-trust.yaml", "plugin", "", "r.yaml").Text(),
            ErrSignatureNotRecorded().Text() +
                " (\"x\", plugins-trust.yaml records no signature for it). remediation: run `vorlane pull --release "
                "r.yaml` to verify the plugin's signature at its registry and record it in plugins-trust.yaml");
}

TEST(LockfileFacts, PluginPins) {
  EXPECT_EQ(PluginPins(nullptr, "prod.yaml"), closure::PinMaps{});
  Lockfile f;
  f.Plugins = {{"provider/helm", Digest('1'), Digest('2'), "", {}, nullptr, nullptr},
               {"provider/helm", Digest('3'), Digest('4'), "", {}, nullptr, nullptr}};
  closure::PinMaps unsigned_ = PluginPins(&f, "rel/prod.yaml");
  EXPECT_EQ(unsigned_.Pins, (std::map<std::string, std::string>{{"provider/helm", Digest('4')}}));
  EXPECT_EQ(unsigned_.PinVersions, (std::map<std::string, std::string>{{"provider/helm", Digest('3')}}));
  EXPECT_TRUE(unsigned_.BundleDigests.empty());
  EXPECT_EQ(unsigned_.RecordedIn, "");
  EXPECT_EQ(unsigned_.Release, "");
  f.Plugins[1].Signature = std::make_shared<VerifiedSignature>(VerifiedSignature{Digest('5'), "", "", "keyed"});
  closure::PinMaps signed_ = PluginPins(&f, "rel/prod.yaml");
  EXPECT_EQ(signed_.BundleDigests, (std::map<std::string, std::string>{{"provider/helm", Digest('5')}}));
  EXPECT_EQ(signed_.RecordedIn, "rel/prod.lock");
  EXPECT_EQ(signed_.Release, "rel/prod.yaml");
  EXPECT_EQ(PluginPins(&f, "").RecordedIn, "");
}

TEST(LockfileFacts, FindSourceArtifact) {
  Lockfile f = EverySection();
  const std::string git = "https://github.com/acme/charts.git", commit = "0123456789abcdef0123456789abcdef01234567";
  struct {
    std::string name, kind, url, chart, subdir, pinned, ref;
    int want;  // row index, -1 none
  } cases[] = {
      {"by the requested ref", "git-repository", git, "", "charts/web", "", "v1.0.0", 0},
      {"an unrecorded ref falls back to the pin", "git-repository", git, "", "charts/web", commit, "v9", 0},
      {"no pin, unrecorded ref", "git-repository", git, "", "charts/web", "", "v9", -1},
      {"an absent subdirectory matches only empty", "git-repository", git, "", "", commit, "", -1},
      {"a chart row", "helm-https-chart", "https://charts.example.com/stable", "redis", "", "18.1.0", "", 1},
  };
  for (const auto& c : cases) {
    SourceArtifact* got = FindSourceArtifact(f, c.kind, c.url, c.chart, c.subdir, c.pinned, c.ref);
    EXPECT_EQ(got, c.want < 0 ? nullptr : &f.SourceArtifacts[size_t(c.want)]) << c.name;
  }
}

TEST(LockfileFacts, SocketEntitiesAndLibraryPins) {
  Lockfile f;
  f.Entities = {{"plugin", "provider/helm:1.0.0", "1.0.0", Digest('1'), "", {}, nullptr, nullptr},
                {"plugin", "governance/labeller:2.0.0", "2.0.0", Digest('2'), "", {}, nullptr, nullptr},
                {"component", "provider/helm:1.0.0", "1.0.0", Digest('3'), "", {}, nullptr, nullptr},
                {"plugin", "provider/other:1.0.0", "1.0.0", Digest('4'), "", {}, nullptr, nullptr}};
  EXPECT_TRUE(WorkspaceSocketEntityURIs(&f).empty());
  f.Providers = {{"helm", "provider/helm"}};
  EXPECT_EQ(WorkspaceSocketEntityURIs(&f), (std::vector<std::string>{"provider/helm:1.0.0"}));
  f.Mutators = {{"", "governance/labeller", "label-transform", {}, {}}};
  EXPECT_EQ(WorkspaceSocketEntityURIs(&f), (std::vector<std::string>{"governance/labeller:2.0.0", "provider/helm:1.0.0"}));
  EXPECT_TRUE(WorkspaceSocketEntityURIs(nullptr).empty());

  Lockfile e = EverySection();
  std::vector<LibraryPin> pins;
  EXPECT_TRUE(LibraryPins(e, "SchemaLibraries", pins));
  EXPECT_EQ(pins, (std::vector<LibraryPin>{{"common", "1.2.0", Digest('2')}}));
  EXPECT_FALSE(LibraryPins(e, "schema_libraries", pins));
  EXPECT_TRUE(pins.empty());
}

TEST(LockfileFacts, MutatorAttachmentRefsCarryTheRecordedSources) {
  Lockfile f = EverySection();
  auto refs = MutatorAttachmentRefs(f.Mutators);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].URI, "governance/labeller");
  EXPECT_EQ(refs[0].Function, "relabel");
  EXPECT_EQ(refs[0].Role, "label-transform");
  EXPECT_EQ(refs[0].Capability, "");
  ASSERT_TRUE(refs[0].With);
  EXPECT_TRUE(refs[0].With->Sources.empty());
  ASSERT_EQ(refs[0].With->PinnedSources.size(), 1u);
  EXPECT_EQ(refs[0].With->PinnedSources[0].Path, "rules.txt");
  EXPECT_EQ(refs[0].With->PinnedSources[0].Content, "rule one\nrule two\n");
  EXPECT_EQ(refs[0].With->Settings.Keys(), (std::vector<std::string>{"B", "a2", "a10", "b", "nested"}));
  EXPECT_FALSE(refs[1].With);
  EXPECT_TRUE(MutatorAttachmentRefs({}).empty());
}

}  // namespace
}  // namespace vorlane::lockfile
