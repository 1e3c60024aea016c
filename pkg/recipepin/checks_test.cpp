#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pkg/digest/digest.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/oci/oci.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/recipepin/recipepin.h"
#include "pkg/resolver/conditions.h"
#include "platform/os/fs.h"

namespace vorlane::recipepin {
namespace {

using pathscope::testing::Scratch;

std::string digestOf(char c) { return "sha256:" + std::string(64, c); }

// The record's message, category and file, or a note that there is none.
struct Located {
  std::string Message, Category, File;
};
Located record(const Error& err) {
  const auto* r = As<errors::CompilerError>(err);
  if (r == nullptr) return {"no CompilerError in " + err.Text(), "", ""};
  return {r->Message(), r->Category().String(), r->Source().File};
}

types::SourceDigest source(std::string kind, std::string url, std::string chart, std::string subdir,
                           std::string version, char d, char m = 0) {
  return {std::move(kind), std::move(url), std::move(chart), std::move(subdir), std::move(version), digestOf(d),
          m == 0 ? "" : digestOf(m)};
}

TEST(EntityLockUnrecorded, RemoteSourcesStaleOrUnrecorded) {
  Pins recorded;
  recorded.SourceDigests = {source("helm-oci-chart", "oci://r.example.com/c/redis", "", "", "1.0.0", '1', '2'),
                            source("git-repository", "https://g.example.com/app.git", "", "deploy", "abc", '3')};
  Pins would;
  would.SourceDigests = {
      source("helm-oci-chart", "oci://r.example.com/c/redis", "", "", "1.0.0", '1', '9'),  // manifest moved
      source("helm-oci-chart", "oci://r.example.com/c/redis", "", "", "1.1.0", '1', '2'),  // another version
      source("git-repository", "https://g.example.com/app.git", "", "deploy", "abc", '3'),  // pinned
      source("helm-https-chart", "https://charts.example.com", "redis", "", "18.1.0", '4'),
      source("git-repository", "https://g.example.com/app.git", "", "deploy", "abc", '8'),  // digest moved
  };
  EXPECT_EQ(unrecordedSources(would, recorded),
            (std::vector<Unrecorded>{
                {"remote source", "oci://r.example.com/c/redis@1.0.0", true},
                {"remote source", "oci://r.example.com/c/redis@1.1.0", false},
                {"remote source", "https://charts.example.com chart redis@18.1.0", false},
                {"remote source", "https://g.example.com/app.git directory deploy@abc", true},
            }));
}

TEST(EntityLockUnrecorded, ImportedAndLocalFilesInClassOrder) {
  Pins recorded;
  recorded.ArtifactDigests = {{"a.yaml", digestOf('1')}, {"boundary/a.yaml", digestOf('2')}};
  recorded.LocalSourceDigests = {{"chart/Chart.yaml", digestOf('1')}, {"chart/gone.yaml", digestOf('2')}};
  Pins would;
  would.ArtifactDigests = {{"a.yaml", digestOf('1')}, {"boundary/a.yaml", digestOf('9')}, {"b.yaml", digestOf('3')}};
  would.LocalSourceDigests = {{"chart/Chart.yaml", digestOf('1')}, {"chart/new.yaml", digestOf('4')}};
  std::vector<Unrecorded> all;
  for (const LockClass& c : lockClasses()) {
    for (Unrecorded& u : c.Find(would, recorded)) all.push_back(std::move(u));
  }
  EXPECT_EQ(all, (std::vector<Unrecorded>{
                     {"imported file", "boundary/a.yaml", true},
                     {"imported file", "b.yaml", false},
                     {"local source file", "chart/new.yaml", false},
                     {"local source file", "chart/gone.yaml", true},
                 }));
}

TEST(EntityLockUnpinned, RemedyNamesThePinStepAndTheSetting) {
  const std::vector<Unrecorded> unrecorded = {{"remote source", "https://c.example.com chart redis@1.0.0", false},
                                              {"imported file", "boundary/values.yaml", true}};
  const std::string head =
      "an input the entity reads has no pin recorded for it in the entity.lock beside it (Recipe \"web\", remote "
      "source https://c.example.com chart redis@1.0.0: no pin recorded, imported file boundary/values.yaml: the "
      "recorded pin no longer matches it). remediation: run `vorlane pin recipes/web/recipe.yaml` and commit the "
      "entity.lock it writes beside the entity; ";

  Error pull = UnpinnedEntity("/w/recipes/web/recipe.yaml", "recipes/web/recipe.yaml", "Recipe", "web", unrecorded,
                              "pull", "pin_sources_at_pull", "");
  EXPECT_TRUE(Is(pull, ErrEntityNotPinned()));
  const Located p = record(pull);
  EXPECT_EQ(p.Category, errors::kCatalogError);
  EXPECT_EQ(p.File, "/w/recipes/web/recipe.yaml");
  EXPECT_EQ(p.Message, head +
                             "to have every pull in this workspace record the pins itself instead, set "
                             "`pin_sources_at_pull: true` in the workspace configuration");

  Error push = UnpinnedEntity("/w/recipes/web/recipe.yaml", "recipes/web/recipe.yaml", "Recipe", "web", unrecorded,
                              "publication", "pin_sources_at_push", "re-run it with `--pin-sources`");
  EXPECT_EQ(record(push).Message,
            head +
                "to have this publication record the pins itself instead, re-run it with `--pin-sources`; to have "
                "every publication in this workspace record them, set `pin_sources_at_push: true` in the workspace "
                "configuration");
}

TEST(EntityLockLocalSource, PinsTheFilesOfARealTree) {
  Scratch s;
  s.file("root/app/chart/templates/deployment.yaml", "kind: Deployment\n");
  s.file("root/app/chart/Chart.yaml", "name: app\n");
  s.file("root/app/values.yaml", "");
  auto rows = LocalSourcePins(s.at("root/app"), {"values.yaml", "chart/templates/deployment.yaml", "chart/Chart.yaml"});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(*rows, (std::vector<types::LocalSourceDigest>{
                       {"chart/Chart.yaml", digest::ContentDigest(std::string_view("name: app\n"))},
                       {"chart/templates/deployment.yaml", digest::ContentDigest(std::string_view("kind: Deployment\n"))},
                       {"values.yaml", digest::ContentDigest(std::string_view(""))},
                   }));

  // A path through a regular file fails whoever runs the tests.
  auto failed = LocalSourcePins(s.at("root/app"), {"values.yaml", "values.yaml/inner.yaml"});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Text().starts_with("read the local source file values.yaml/inner.yaml: "))
      << failed.error().Text();
  auto missing = LocalSourcePins(s.at("root/app"), {"chart/absent.yaml"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), os::ErrNotExist()));
  auto dir = LocalSourcePins(s.at("root/app"), {"chart"});
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "read the local source file chart: read " + s.at("root/app/chart") + ": is a directory");
  // A pipe is refused, not waited on.
  ASSERT_EQ(mkfifo(s.at("root/app/pipe").c_str(), 0644), 0);
  auto pipe = LocalSourcePins(s.at("root/app"), {"pipe"});
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().Text(), "read the local source file pipe: open " + s.at("root/app/pipe") + ": not a regular file");
}

TEST(EntityLockLocalSource, DifferencesInTheirOrderAndTheRefusal) {
  const std::vector<types::LocalSourceDigest> recorded = {
      {"b.yaml", digestOf('1')}, {"gone.yaml", digestOf('2')}, {"same.yaml", digestOf('3')}};
  const std::vector<types::LocalSourceDigest> current = {
      {"a-new.yaml", digestOf('4')}, {"b.yaml", digestOf('5')}, {"same.yaml", digestOf('3')}};
  EXPECT_EQ(localSourceDifferences(recorded, current),
            (std::vector<localSourceDifference>{{"a-new.yaml", digestOf('4'), ""},
                                                {"b.yaml", digestOf('5'), digestOf('1')},
                                                {"gone.yaml", "", digestOf('2')}}));

  Error err = CheckLocalSourcePins("/w/r/recipe.yaml", recorded, current);
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrLocalSourceContentMismatch()));
  const Located r = record(err);
  EXPECT_EQ(r.Category, errors::kCatalogError);
  EXPECT_EQ(r.File, "/w/r/recipe.yaml");
  EXPECT_EQ(r.Message,
            "the files of the entity's local source do not match the pins recorded for them in entity.lock (file "
            "a-new.yaml digests to " + digestOf('4') + " and no pin is recorded for it, file b.yaml digests to " +
                digestOf('5') + " and its recorded pin is " + digestOf('1') +
                ", file gone.yaml is no longer in the source and its recorded pin is " + digestOf('2') +
                "). If the source was changed on purpose, run `vorlane pin` on the entity to record its files "
                "again; otherwise restore the files");

  EXPECT_FALSE(CheckLocalSourcePins("/w/r/recipe.yaml", {}, current)) << "a lock pinning no file holds nothing";
  EXPECT_FALSE(CheckLocalSourcePins("/w/r/recipe.yaml", recorded, recorded));
}

lockfile::Lockfile lockfileWith(std::string digest, std::string manifest) {
  lockfile::Lockfile f;
  lockfile::SourceArtifact a;
  a.Kind = "helm-oci-chart";
  a.URL = "oci://r.example.com/c/redis";
  a.PinnedVersion = "1.0.0";
  a.Digest = std::move(digest);
  a.ManifestDigest = std::move(manifest);
  a.ReferencedBy = {{"recipe", "recipe/redis", "spec.source", "stable"}};
  f.SourceArtifacts = {a};
  return f;
}

TEST(EntityLockSourcePin, HoldsTheRecordedPinToTheLockfile) {
  const std::vector<types::SourceDigest> recorded = {
      source("helm-oci-chart", "oci://r.example.com/c/redis", "", "", "1.0.0", '1', '2')};
  auto check = [&](lockfile::Lockfile* f, std::string_view version, std::string_view ref) {
    return CheckSourcePin(recorded, f, "/w/r/entity.lock", "helm-oci-chart", "oci://r.example.com/c/redis", "", "",
                          version, ref);
  };
  lockfile::Lockfile same = lockfileWith(digestOf('1'), digestOf('2'));
  EXPECT_FALSE(check(&same, "1.0.0", ""));
  EXPECT_FALSE(check(nullptr, "1.0.0", ""));
  lockfile::Lockfile none;
  EXPECT_FALSE(check(&none, "1.0.0", "")) << "no source-artifact row: nothing to check";
  lockfile::Lockfile moved = lockfileWith(digestOf('9'), digestOf('8'));
  EXPECT_FALSE(check(&moved, "2.0.0", "")) << "no pin recorded for that version";

  Error digestErr = check(&moved, "1.0.0", "");
  ASSERT_TRUE(digestErr);
  EXPECT_TRUE(Is(digestErr, oci::ErrFetchIntegrity()));
  const Located r = record(digestErr);
  EXPECT_EQ(r.Category, errors::kFetchError);
  EXPECT_EQ(r.File, "/w/r/entity.lock");
  EXPECT_EQ(r.Message, "oci: content digest mismatch (source-artifact oci://r.example.com/c/redis@1.0.0, the "
                         "source pin recorded in entity.lock has digest " + digestOf('1') +
                             ", the lockfile records " + digestOf('9') +
                             "). remediation: restore entity.lock, or run `vorlane pin` on the entity to rewrite it");

  lockfile::Lockfile manifest = lockfileWith(digestOf('1'), digestOf('8'));
  Error manifestErr = check(&manifest, "1.0.0", "");
  ASSERT_TRUE(manifestErr);
  EXPECT_NE(record(manifestErr).Message.find("has manifest digest " + digestOf('2') + ", the lockfile records " +
                                               digestOf('8')),
            std::string::npos)
      << record(manifestErr).Message;

  // Without a version the row is found by the requested reference, which names the source.
  const std::vector<types::SourceDigest> byRef = {
      source("helm-oci-chart", "oci://r.example.com/c/redis", "", "", "", '1', '2')};
  Error refErr = CheckSourcePin(byRef, &moved, "/w/r/entity.lock", "helm-oci-chart", "oci://r.example.com/c/redis",
                                "", "", "", "stable");
  ASSERT_TRUE(refErr);
  EXPECT_NE(record(refErr).Message.find("(source-artifact oci://r.example.com/c/redis@stable, "), std::string::npos);
}

types::ArtifactEntry inlineEntry(std::string text) {
  types::ArtifactEntry e;
  e.Inline = std::move(text);
  return e;
}
types::ArtifactEntry importEntry(std::string target) {
  types::ArtifactEntry e;
  e.Import = target;
  e.AuthoredImport = std::move(target);
  return e;
}

TEST(EntityLockArtifacts, PinsFileImportsOnly) {
  Scratch s;
  s.file("root/r/values.yaml", "replicas: 2\n");
  s.file("root/r/shared.yaml", "shared: true\n");
  const std::map<std::string, types::ArtifactEntry> entries = {
      {"z-values", importEntry(s.at("root/r/values.yaml"))},
      {"inline", inlineEntry("a: b\n")},
      {"library", importEntry("artifacts-lib:1.0.0#/artifacts/base")},
      {"registry", importEntry("oci://r.example.com/a/b:1.0.0")},
      {"boundary/shared", importEntry(s.at("root/r/shared.yaml"))},
  };
  auto rows = ArtifactPinsForRecipe({"z-values", "inline", "library", "registry", "absent", "boundary/shared"},
                                    entries, "Recipe", "web");
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(*rows, (std::vector<types::ArtifactDigest>{
                       {"boundary/shared", digest::ContentDigest(std::string_view("shared: true\n"))},
                       {"z-values", digest::ContentDigest(std::string_view("replicas: 2\n"))},
                   }));
}

TEST(EntityLockArtifacts, AnUnreadableImportIsNotLoadable) {
  Scratch s;
  const std::string missing = s.at("root/r/values.yaml # a comment");
  auto rows = ArtifactPinsForRecipe({"values"}, {{"values", importEntry(missing)}}, "Recipe", "web");
  ASSERT_FALSE(rows);
  EXPECT_TRUE(Is(rows.error(), resolver::ErrDocumentNotLoadable()));
  const Located r = record(rows.error());
  EXPECT_EQ(r.Category, errors::kCatalogError);
  EXPECT_EQ(r.File, missing);
  EXPECT_TRUE(r.Message.starts_with(
      "file load failed: the file could not be read, or its bytes did not parse (Recipe \"web\" artifact \"values\" "
      "file import, open " + missing + ": no such file or directory). if you meant a library entry rather than a "
      "file, the reference needs its fragment"))
      << r.Message;
}

TEST(EntityLockArtifacts, ARecipesBoundaryArtifactsComeAfterItsOwn) {
  types::Recipe recipe;
  recipe.Spec.Artifacts.Set("values.yaml", importEntry("a/values.yaml"));
  recipe.Spec.Artifacts.Set("boundary/notes.txt", inlineEntry("spec's own"));
  recipe.Spec.Artifacts.Set("chart.yaml", inlineEntry("c"));
  EXPECT_EQ(PinnedArtifactEntries(&recipe).Keys,
            (std::vector<std::string>{"values.yaml", "boundary/notes.txt", "chart.yaml"}));
  recipe.Spec.Boundary = types::RecipeSpecBoundary{};
  EXPECT_EQ(PinnedArtifactEntries(&recipe).Keys.size(), 3u) << "an empty boundary adds nothing";

  recipe.Spec.Boundary->Artifacts.Set("values.yaml", importEntry("b/values.yaml"));
  recipe.Spec.Boundary->Artifacts.Set("notes.txt", inlineEntry("boundary's"));
  const PinnedArtifacts got = PinnedArtifactEntries(&recipe);
  EXPECT_EQ(got.Keys, (std::vector<std::string>{"values.yaml", "boundary/notes.txt", "chart.yaml",
                                                "boundary/values.yaml"}));
  EXPECT_EQ(got.Entries.at("values.yaml").Import, "a/values.yaml");
  EXPECT_EQ(got.Entries.at("boundary/values.yaml").Import, "b/values.yaml") << "a shared key is pinned twice";
  EXPECT_EQ(got.Entries.at("boundary/notes.txt").Inline, "boundary's") << "the later entry replaces in place";
  EXPECT_EQ(PinnedArtifactEntries(nullptr), PinnedArtifacts{});
}

}  // namespace
}  // namespace vorlane::recipepin
