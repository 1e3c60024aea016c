#include <gtest/gtest.h>

#include "pkg/lockfile/lockfile.h"
#include "pkg/lockfile/support_test.h"

namespace vorlane::lockfile {
namespace {

using testing::Digest;

// A lockfile and the closure it was written from, agreeing on every axis.
struct Agreeing {
  Lockfile file;
  closure::Closure now;
  Agreeing() {
    file.Version = 1;
    file.Entities = {{"aggregate", "shop", "", Digest('1'), "", {}, nullptr, nullptr},
                     {"manifest", "shop", "", Digest('2'), "", {}, nullptr, nullptr},
                     {"component", "web", "1.0.0", Digest('3'), Digest('e'), {"r.a"}, nullptr, nullptr}};
    file.SchemaLibraries = {{"common", "1.2.0", Digest('4'), "", {}, nullptr, nullptr}};
    file.ArtifactLibraries = {{"arts", "1.0.0", Digest('5'), "", {}, nullptr, nullptr}};
    file.Plugins = {{"provider/helm", Digest('6'), Digest('6'), "", {"provider/helm:1.0.0"}, nullptr, nullptr}};
    file.ReleaseDocuments = {{Digest('7'), "prod.yaml"}, {Digest('8'), "base.yaml"}};
    now.Entities = {{"shop", "", Digest('1'), "", "tier-1-catalog", {"release.spec.aggregate"}, "release_aggregate"},
                    {"shop", "", Digest('2'), "", "", {}, "manifest"},
                    {"web", "1.0.0", Digest('3'), Digest('f'), "", {"elsewhere"}, "component"}};
    now.SchemaLibraries = {{"common", "1.2.0", Digest('4'), "", ""}};
    now.ArtifactLibraries = {{"arts", "1.0.0", Digest('5'), "", ""}};
    now.Plugins = {{"provider/helm", Digest('6'), Digest('6'), "", "", {}, "plugin"}};
    now.ReleaseDocuments = {{"prod.yaml", Digest('7')}, {"base.yaml", Digest('8')}};
    file.Entities[2].Signature = std::make_shared<VerifiedSignature>(VerifiedSignature{Digest('9'), "", "", "keyed"});
  }
};

std::vector<std::string> findings(const Error& err) {
  if (!err) return {};
  const auto* drift = As<DriftError>(err);
  if (drift == nullptr) {
    ADD_FAILURE() << "not a drift error: " << err.Text();
    return {};
  }
  EXPECT_TRUE(Is(err, ErrLockfileDrift()));
  EXPECT_EQ(err.Text(), ErrLockfileDrift().Text() + ": " + [&] {
    std::string joined;
    for (size_t i = 0; i < drift->Findings.size(); ++i) joined += (i ? "\n" : "") + drift->Findings[i];
    return joined;
  }());
  return drift->Findings;
}

TEST(LockfileVerify, ReportsEveryDifferenceInAxisOrder) {
  const std::string tail = "re-resolving the Release records the files it reads as they now stand";
  struct Case {
    std::string name;
    void (*change)(Agreeing&);
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"agreement despite origins, manifest digests and signatures", [](Agreeing&) {}, {}},
      {"a digest changed under the same version",
       [](Agreeing& a) { a.now.Entities[2].Digest = Digest('c'); },
       {"entity \"web\" (component) changed: lockfile=(1.0.0," + Digest('3') + ") current=(1.0.0," + Digest('c') + ")"}},
      {"a closure entity the lockfile lacks, with origins",
       [](Agreeing& a) {
         a.now.Entities.push_back({"db", "2.0.0", Digest('d'), "", "", {"o4", "o2", "o1", "o3"}, "component"});
       },
       {"entity \"db\" (component) not in lockfile (referenced from o1, o2, o3, ...)"}},
      {"a library the lockfile lacks is reported without origins",
       [](Agreeing& a) { a.now.MappingLibraries.push_back({"maps", "0.1.0", Digest('d'), "", ""}); },
       {"mapping-library \"maps\" not in lockfile"}},
      {"one kind of two under a URI dropped",
       [](Agreeing& a) { a.now.Entities.erase(a.now.Entities.begin() + 1); },
       {"entity \"shop\" (manifest) no longer used by the release"}},
      {"the axis order, and unused rows by URI",
       [](Agreeing& a) {
         a.now = closure::Closure{};
         a.now.ReleaseDocuments = {{"prod.yaml", Digest('7')}, {"base.yaml", Digest('8')}};
         a.now.Plugins = {{"provider/new", Digest('a'), Digest('a'), "", "", {"x"}, ""}};
       },
       {"entity \"shop\" (aggregate) no longer used by the release",
        "entity \"shop\" (manifest) no longer used by the release",
        "entity \"web\" (component) no longer used by the release",
        "schema-library \"common\" no longer used by the release",
        "artifact-library \"arts\" no longer used by the release",
        "wasm-plugin \"provider/new\" not in lockfile (referenced from x)",
        "wasm-plugin \"provider/helm\" no longer used by the release"}},
      {"release documents edited, added and dropped",
       [](Agreeing& a) {
         a.now.ReleaseDocuments = {{"prod.yaml", Digest('c')}, {"extra.yaml", Digest('d')}};
       },
       {"release document \"prod.yaml\" was edited after the lockfile was written: its content no longer matches the "
        "recorded digest (lockfile=" + Digest('7') + " current=" + Digest('c') +
            "), so the pins may no longer describe what it asks for; " + tail,
        "release document \"extra.yaml\" is not recorded in the lockfile, so an edit to it cannot be noticed; " + tail,
        "release document \"base.yaml\" is recorded in the lockfile but the Release no longer reads it; " + tail}},
      {"a lockfile without release documents",
       [](Agreeing& a) { a.file.ReleaseDocuments.clear(); },
       {"release document \"prod.yaml\" is not recorded in the lockfile, so an edit to it cannot be noticed; " + tail,
        "release document \"base.yaml\" is not recorded in the lockfile, so an edit to it cannot be noticed; " + tail}},
      {"an unknown kind hint reads as the empty kind",
       [](Agreeing& a) { a.now.Entities[2].KindHint = "widget"; },
       {"entity \"web\" not in lockfile (referenced from elsewhere)",
        "entity \"web\" (component) no longer used by the release"}},
  };
  for (const Case& c : cases) {
    Agreeing a;
    c.change(a);
    EXPECT_EQ(findings(Verify(a.file, a.now)), c.want) << c.name;
  }
}

TEST(LockfileVerify, AMovedReferenceIsReportedOnce) {
  Lockfile f;
  f.SourceArtifacts = {{"git-repository", "https://g/x.git", "", "charts", "aaaa", Digest('1'), "", "", "application/x-tar",
                        {{"recipe", "r1", "spec.source", "v1"}, {"recipe", "r2", "spec.source", "v1"}}}};
  auto moved = [](std::string pinned) {
    closure::SourceArtifact s{"git-repository", "https://g/x.git", "", "charts", pinned, {}};
    s.ReferencedBy = {{"recipe", "r1", "spec.source", "v1"}, {"recipe", "r2", "spec.source", "v1"},
                      {"recipe", "r3", "spec.source", "main"}};
    return s;
  };
  EXPECT_FALSE(VerifySourceReferences(nullptr, {moved("bbbb")}));
  EXPECT_FALSE(VerifySourceReferences(&f, {moved("aaaa")}));
  EXPECT_EQ(findings(VerifySourceReferences(&f, {moved("bbbb"), moved("bbbb")})),
            (std::vector<std::string>{
                "source-artifact kind=git-repository url=https://g/x.git module_subdir=charts: reference \"v1\" moved — "
                "the lockfile pins aaaa, and it now resolves to bbbb; adopt where it now points with `vorlane pull "
                "--upgrade --release <release>`"}));
}

}  // namespace
}  // namespace vorlane::lockfile
