#include "pkg/pluginstrust/pluginstrust.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pkg/pathscope/scratch_test.h"
#include "pkg/validator/envelope/envelope.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/testsupport/filesize.h"
#include "platform/testsupport/peer.h"

namespace vorlane::pluginstrust {
namespace {

using pathscope::testing::Scratch;

std::string digestOf(char c) { return "sha256:" + std::string(64, c); }

std::string golden(const std::string& name) {
  auto text = os::ReadTextFile(VORLANE_SOURCE_DIR "/pkg/pluginstrust/testdata/" + name);
  if (!text) ADD_FAILURE() << text.error().Text();
  return text ? *text : "";
}

// The record of full.yaml, its entries given b before a.
Trust fullRecord() {
  Trust t;
  TrustedPlugin b;
  b.Digest = digestOf('3');
  b.Plugin = "linter/b-publishing";
  b.ResolvedVersion = "2.0";
  b.Signature = lockfile::VerifiedSignature{digestOf('1'), "keyed:" + digestOf('2'), "", "keyed"};
  TrustedPlugin a;
  a.Deprecation = Deprecation{"superseded: use governance/rego-v2", "error"};
  a.Digest = digestOf('1');
  a.Plugin = "governance/a-rego";
  a.ResolvedVersion = "1.4.0";
  a.Signature = lockfile::VerifiedSignature{
      digestOf('2'), "https://github.com/acme/rego/.github/workflows/release.yaml@refs/tags/v1.4.0",
      "https://token.actions.githubusercontent.com", "keyless"};
  t.Plugins = {b, a};
  return t;
}

TrustedPlugin entry(std::string plugin, char digest = '1') {
  TrustedPlugin p;
  p.Plugin = std::move(plugin);
  p.Digest = digestOf(digest);
  p.ResolvedVersion = "1.0.0";
  return p;
}

using testsupport::FileSizeLimit;

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  auto entries = os::ReadDir(dir);
  EXPECT_TRUE(entries);
  if (entries) {
    for (const auto& e : *entries) out.push_back(e.Name);
  }
  return out;
}

TEST(PluginsTrustHeader, HasItsFixedShapeAndSize) {
  EXPECT_EQ(kHeader.size(), 3630u);
  ASSERT_TRUE(kHeader.ends_with("\n\n"));
  const std::vector<std::string> lines = strings::Split(kHeader.substr(0, kHeader.size() - 2), "\n");
  ASSERT_EQ(lines.size(), 57u);
  int lone = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("#")) << line;
    EXPECT_LE(line.size(), 80u) << line;
    if (line == "#") {
      ++lone;
    } else {
      EXPECT_TRUE(line.starts_with("# ")) << line;
    }
  }
  EXPECT_EQ(lone, 7);
  EXPECT_NE(lines.front(), "#");
  EXPECT_NE(lines.back(), "#");
}

TEST(PluginsTrustGolden, RecordsWriteTheirGoldenBytes) {
  Trust empty;
  auto bytes = CanonicalBytes(&empty);
  ASSERT_TRUE(bytes) << bytes.error().Text();
  EXPECT_EQ(*bytes, golden("empty.yaml"));
  EXPECT_EQ(*bytes, std::string(kHeader) + "plugins: []\nversion: 1\n");

  Trust full = fullRecord();
  bytes = CanonicalBytes(&full);
  ASSERT_TRUE(bytes) << bytes.error().Text();
  EXPECT_EQ(*bytes, golden("full.yaml"));
  EXPECT_EQ(full.Plugins[0].Plugin, "linter/b-publishing") << "the caller's record was reordered";
}

TEST(PluginsTrustGolden, YAMLv3WritesTheSameBytesForTheSameRecord) {
  for (const char* name : {"empty.yaml", "full.yaml"}) {
    const std::string text = golden(name);
    auto want = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/lockfile pluginstrust", text);
    ASSERT_TRUE(want) << "the reference program build/oracles/lockfile did not run";
    EXPECT_EQ(std::string(kHeader) + *want, text) << name;
  }
}

TEST(PluginsTrustLoad, LoadAndWriteAgainGivesTheSameBytes) {
  Scratch s;
  for (const char* name : {"empty.yaml", "full.yaml"}) {
    auto loaded = Load(VORLANE_SOURCE_DIR "/pkg/pluginstrust/testdata/" + std::string(name));
    ASSERT_TRUE(loaded) << loaded.error().Text();
    const std::string path = s.at(std::string("root/") + name);
    ASSERT_FALSE(Write(path, &*loaded));
    EXPECT_EQ(*os::ReadTextFile(path), golden(name)) << name;
  }
  auto full = Load(VORLANE_SOURCE_DIR "/pkg/pluginstrust/testdata/full.yaml");
  ASSERT_TRUE(full);
  ASSERT_EQ(full->Plugins.size(), 2u);
  EXPECT_TRUE(full->Plugins[0].Equal(fullRecord().Plugins[1]));
  EXPECT_TRUE(full->Plugins[1].Equal(fullRecord().Plugins[0]));
}

TEST(PluginsTrustLoad, RefusalsKeepWhatTheyAre) {
  Scratch s;
  const std::string path = s.at("root/plugins-trust.yaml");

  auto missing = Load(path);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), os::ErrNotExist()));
  EXPECT_TRUE(missing.error().Text().starts_with("pluginstrust: read " + path + ": ")) << missing.error().Text();

  struct Case {
    std::string name, text;
    bool schema;  // refused by the schema, with the envelope's report
  };
  const Case cases[] = {
      {"not YAML", "plugins: [\n", false},
      {"version 2", "plugins: []\nversion: 2\n", true},
      {"unknown key", "plugins: []\nversion: 1\nrelease: r.yaml\n", true},
      {"upper-case digest", "plugins:\n  - {plugin: governance/x, resolved_version: '1', digest: sha256:" +
                                std::string(64, 'A') + "}\nversion: 1\n", true},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(os::WriteFile(path, c.text, 0644));
    auto got = Load(path);
    ASSERT_FALSE(got) << c.name;
    const auto* report = As<validator::envelope::Error>(got.error());
    EXPECT_EQ(report != nullptr, c.schema) << c.name << ": " << got.error().Text();
    if (report != nullptr) {
      EXPECT_EQ(report->Path, path) << c.name;
    }
    // As the validator gives it: no prefix of ours.
    EXPECT_FALSE(got.error().Text().starts_with("pluginstrust:")) << c.name << ": " << got.error().Text();
    auto again = LoadOrStart(path);
    EXPECT_FALSE(again) << c.name << ": only a missing file starts a record";
  }

  // A key written twice is refused before its values are judged, with the record decoders' text.
  ASSERT_FALSE(os::WriteFile(path, "plugins: []\nversion: 1\nversion: 2\n", 0644));
  auto twice = Load(path);
  ASSERT_FALSE(twice);
  EXPECT_EQ(As<validator::envelope::Error>(twice.error()), nullptr) << twice.error().Text();
  EXPECT_NE(twice.error().Text().find("yaml: unmarshal errors:\n  line 3: mapping key \"version\" already defined at line 2"),
            std::string::npos)
      << twice.error().Text();
}

TEST(PluginsTrustLoad, OnlyAMissingFileStartsARecord) {
  Scratch s;
  auto started = LoadOrStart(s.at("root/plugins-trust.yaml"));
  ASSERT_TRUE(started) << started.error().Text();
  EXPECT_TRUE(started->Started);
  EXPECT_TRUE(started->Record.Plugins.empty());
  EXPECT_EQ(started->Record.Version, 1);
  EXPECT_TRUE(s.everything() == std::vector<std::string>({"outside/", "root/"})) << "starting wrote something";

  // A path through a regular file cannot be read, and is not missing either.
  s.file("root/release.yaml");
  auto through = LoadOrStart(s.at("root/release.yaml/plugins-trust.yaml"));
  EXPECT_FALSE(through);

  s.file("root/plugins-trust.yaml", golden("full.yaml"));
  auto loaded = LoadOrStart(s.at("root/plugins-trust.yaml"));
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->Started);
  EXPECT_EQ(loaded->Record.Plugins.size(), 2u);
}

TEST(PluginsTrustPath, IsBesideTheReleaseOrItsLockfile) {
  EXPECT_EQ(PathFor("release-prod.yaml"), "plugins-trust.yaml");
  EXPECT_EQ(PathFor("releases/prod.yaml"), "releases/plugins-trust.yaml");
  EXPECT_EQ(PathFor("releases/prod.lock"), "releases/plugins-trust.yaml");
  EXPECT_EQ(PathFor("/w/releases/staging.yaml"), PathFor("/w/releases/prod.yaml"));
}

TEST(PluginsTrustEdit, EditsAnswerWhetherTheRecordChanged) {
  Trust t;
  t.Upsert(entry("governance/a"));
  t.Upsert(entry("linter/b"));
  t.Upsert(entry(""));  // ignored
  ASSERT_EQ(t.Plugins.size(), 2u);
  TrustedPlugin moved = entry("governance/a", '9');
  moved.ResolvedVersion = "2.0.0";
  t.Upsert(moved);
  ASSERT_EQ(t.Plugins.size(), 2u);
  EXPECT_EQ(t.Plugins[0].Digest, digestOf('9')) << "replaced in place";

  auto found = t.Find("governance/a");
  ASSERT_TRUE(found);
  found->Deprecation = Deprecation{"x", "error"};
  EXPECT_FALSE(t.Plugins[0].Deprecation) << "Find gives a copy";
  EXPECT_FALSE(t.Find(""));
  EXPECT_FALSE(t.Find("governance/z"));

  const Deprecation dep{"use governance/c", "warning"};
  EXPECT_FALSE(t.RecordDeprecation("governance/a", digestOf('1'), dep)) << "another digest is another identity";
  EXPECT_FALSE(t.RecordDeprecation("governance/a", digestOf('9'), std::nullopt));
  EXPECT_FALSE(t.RecordDeprecation("", digestOf('9'), dep));
  EXPECT_TRUE(t.RecordDeprecation("governance/a", digestOf('9'), dep));
  EXPECT_FALSE(t.RecordDeprecation("governance/a", digestOf('9'), dep)) << "the same marker again";
  EXPECT_TRUE(t.RecordDeprecation("governance/a", digestOf('9'), Deprecation{"use governance/c", "retracted"}));

  const lockfile::VerifiedSignature sig{digestOf('5'), "keyed:" + digestOf('6'), "", "keyed"};
  EXPECT_FALSE(t.RecordSignature("linter/b", digestOf('2'), sig));
  EXPECT_FALSE(t.RecordSignature("linter/b", digestOf('1'), std::nullopt)) << "both absent";
  EXPECT_TRUE(t.RecordSignature("linter/b", digestOf('1'), sig));
  EXPECT_FALSE(t.RecordSignature("linter/b", digestOf('1'), sig));
  lockfile::VerifiedSignature other = sig;
  other.Issuer = "https://issuer.example.com";
  EXPECT_TRUE(t.RecordSignature("linter/b", digestOf('1'), other));
  EXPECT_TRUE(t.RecordSignature("linter/b", digestOf('1'), std::nullopt)) << "clearing a signature";
  EXPECT_FALSE(t.Plugins[1].Signature);
  EXPECT_FALSE(t.RecordSignature("linter/b", digestOf('1'), std::nullopt));

  EXPECT_FALSE(t.Remove("governance/z"));
  EXPECT_FALSE(t.Remove(""));
  EXPECT_TRUE(t.Remove("governance/a"));
  ASSERT_EQ(t.Plugins.size(), 1u);
  EXPECT_EQ(t.Plugins[0].Plugin, "linter/b");
}

TEST(PluginsTrustEdit, EqualComparesEveryField) {
  TrustedPlugin base = entry("governance/a");
  base.Signature = lockfile::VerifiedSignature{digestOf('5'), "id", "iss", "keyless"};
  struct Case {
    const char* name;
    void (*change)(TrustedPlugin&);
  };
  const Case cases[] = {
      {"coordinate", [](TrustedPlugin& p) { p.Plugin = "governance/b"; }},
      {"version", [](TrustedPlugin& p) { p.ResolvedVersion = "1.0.1"; }},
      {"digest", [](TrustedPlugin& p) { p.Digest = digestOf('2'); }},
      {"a deprecation", [](TrustedPlugin& p) { p.Deprecation = Deprecation{"m", "error"}; }},
      {"no signature", [](TrustedPlugin& p) { p.Signature.reset(); }},
      {"the signature's issuer", [](TrustedPlugin& p) { p.Signature->Issuer = "other"; }},
      {"the signature's mode", [](TrustedPlugin& p) { p.Signature->Mode = "keyed"; }},
  };
  EXPECT_TRUE(base.Equal(base));
  for (const Case& c : cases) {
    TrustedPlugin changed = base;
    c.change(changed);
    EXPECT_FALSE(base.Equal(changed)) << c.name;
    EXPECT_FALSE(changed.Equal(base)) << c.name;
  }
}

TEST(PluginsTrustEdit, UnaccountedOnlyOnUpgrade) {
  Trust t;
  t.Plugins = {entry("linter/z"), entry(""), entry("governance/a"), entry("governance/m")};
  EXPECT_TRUE(t.Unaccounted({"governance/a"}, false).empty());
  EXPECT_EQ(t.Unaccounted({"governance/a"}, true), (std::vector<std::string>{"linter/z", "governance/m"}));
  EXPECT_TRUE(t.Unaccounted({"governance/m", "governance/a", "linter/z"}, true).empty());
}

workspaceconfig::VerdictAttachment attachment(std::string uri) {
  workspaceconfig::VerdictAttachment a;
  a.Ref.URI = std::move(uri);
  return a;
}

// The coordinate of "oci://r/<socket>/<name>:<version>": its last two segments without the
// version; "?" names a plug-in that cannot be told.
std::pair<std::string, bool> coordinateOf(std::string_view uri) {
  if (uri == "?") return {"", false};
  std::string text(uri.substr(uri.rfind('/', uri.rfind('/') - 1) + 1));
  return {text.substr(0, text.find(':')), true};
}

TEST(PluginsTrustHold, RefusesARecordedPluginNoAttachmentNames) {
  Trust t;
  t.Plugins = {entry("governance/a"), entry("linter/b"), entry("")};
  const std::string release = "releases/prod.yaml";

  Error one = t.HoldConfigurationToRecord(release, {attachment("oci://r/governance/a:1.0.0")}, coordinateOf);
  ASSERT_TRUE(one);
  EXPECT_TRUE(Is(one, ErrVerdictAttachmentNotConfigured()));
  EXPECT_EQ(one.Text(),
            "a plugin recorded as trusted for an accept-or-reject verdict is no longer attached at any verdict role: "
            "releases/plugins-trust.yaml records linter/b as trusted, but no verdict attachment in the workspace "
            "configuration names it; a gate that was reviewed and is now absent leaves output indistinguishable from "
            "output that gate approved. Attach the plugin again under `plugins.governance` at an `ir-verdict` or "
            "`render-verdict` role, or under `plugins.linter`; or, if it was meant to go, run `vorlane pull "
            "--upgrade --release releases/prod.yaml linter/b` to drop it from the record \u2014 an ordinary "
            "`vorlane pull` leaves the record as it is, so only an explicit upgrade removes an entry");

  Error two = t.HoldConfigurationToRecord(release, {}, coordinateOf);
  ASSERT_TRUE(two);
  EXPECT_TRUE(Is(two, ErrVerdictAttachmentNotConfigured()));
  EXPECT_NE(two.Text().find("records governance/a, linter/b as trusted, but no verdict attachment in the workspace "
                            "configuration names them;"),
            std::string::npos)
      << two.Text();
  EXPECT_NE(two.Text().find("`vorlane pull --upgrade --release releases/prod.yaml governance/a linter/b` to drop "
                            "them from the record"),
            std::string::npos)
      << two.Text();
}

TEST(PluginsTrustHold, HoldsNothingItCannotJudge) {
  Trust t;
  t.Plugins = {entry("governance/a"), entry("linter/b")};
  const auto both = std::vector{attachment("oci://r/governance/a:1"), attachment("oci://r/linter/b:2")};
  EXPECT_FALSE(t.HoldConfigurationToRecord("r.yaml", both, coordinateOf));
  EXPECT_FALSE(t.HoldConfigurationToRecord("r.yaml", {attachment("oci://r/governance/a:1"), attachment("?")},
                                           coordinateOf))
      << "one attachment that cannot be told";
  auto more = both;
  more.push_back(attachment("oci://r/linter/new:1"));
  EXPECT_FALSE(t.HoldConfigurationToRecord("r.yaml", more, coordinateOf)) << "not yet recorded is not refused";
  EXPECT_FALSE(Trust{}.HoldConfigurationToRecord("r.yaml", {}, coordinateOf)) << "an empty record holds nothing";
}

TEST(PluginsTrustPins, DigestIsAlsoTheVersion) {
  Trust t = fullRecord();
  t.Plugins.push_back(entry(""));
  TrustedPlugin noBundle = entry("linter/c", '7');
  noBundle.Signature = lockfile::VerifiedSignature{"", "", "", "keyed"};
  t.Plugins.push_back(noBundle);
  closure::PinMaps want;
  want.Pins = {{"governance/a-rego", digestOf('1')}, {"linter/b-publishing", digestOf('3')}, {"linter/c", digestOf('7')}};
  want.PinVersions = want.Pins;
  want.BundleDigests = {{"governance/a-rego", digestOf('2')}, {"linter/b-publishing", digestOf('1')}};
  EXPECT_EQ(t.PinMaps(), want);
  EXPECT_EQ(Trust{}.PinMaps(), closure::PinMaps{});
}

TEST(PluginsTrustFindings, SortedAndWorded) {
  Trust t;
  t.Plugins = {entry("linter/z"), entry("governance/b"), entry("governance/a"), entry("governance/n")};
  t.Plugins[0].Deprecation = Deprecation{"gone", "retracted"};
  t.Plugins[1].Deprecation = Deprecation{"use governance/c", "error"};
  t.Plugins[2].Deprecation = Deprecation{"old", "warning"};
  const auto findings = t.DeprecationFindings();
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0], (DeprecationFinding{"governance/a", "warning", "old"}));
  EXPECT_EQ(findings[1].Plugin, "governance/b");
  EXPECT_EQ(findings[2].Plugin, "linter/z");
  const char* tail = " (recorded beside the lockfile at pull; re-run `vorlane pull` to refresh it)";
  EXPECT_EQ(findings[1].Notice(), std::string("the plugin trusted as governance/b is deprecated (error): use governance/c") + tail);
  EXPECT_EQ(findings[0].Notice(), std::string("the plugin trusted as governance/a is deprecated (warning): old") + tail);
  EXPECT_EQ(findings[2].Notice(), std::string("the plugin trusted as linter/z is retracted: gone") + tail);
  EXPECT_EQ((DeprecationFinding{"p", "sunset", "m"}.Notice()), std::string("the plugin trusted as p is sunset: m") + tail);
  EXPECT_TRUE(Trust{}.DeprecationFindings().empty());
}

TEST(PluginsTrustWrite, RefusesNoRecord) {
  auto bytes = CanonicalBytes(nullptr);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().Text(), "internal: the plugin trust record to serialize is missing");
  EXPECT_EQ(Write("plugins-trust.yaml", nullptr).Text(), "pluginstrust: Write called with nil *Trust");
}

TEST(PluginsTrustWrite, WritesMode0644AtALinksTarget) {
  Scratch s;
  const mode_t old = umask(077);
  Trust t = fullRecord();
  const std::string path = s.at("root/plugins-trust.yaml");
  Error err = Write(path, &t);
  umask(old);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(os::Stat(path)->Perm, 0644u);

  s.dir("root/shared");
  s.dir("root/rel");
  s.link("../shared/trust.yaml", "root/rel/plugins-trust.yaml");
  ASSERT_FALSE(Write(s.at("root/rel/plugins-trust.yaml"), &t));
  EXPECT_TRUE(os::Lstat(s.at("root/rel/plugins-trust.yaml"))->IsSymlink());
  EXPECT_EQ(*os::ReadTextFile(s.at("root/shared/trust.yaml")), golden("full.yaml"));
}

TEST(PluginsTrustWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  Scratch s;
  const std::string path = s.at("root/plugins-trust.yaml");
  Trust empty;
  ASSERT_FALSE(Write(path, &empty));
  Trust full = fullRecord();
  Error err;
  {
    FileSizeLimit limit(1024);  // below the header alone
    err = Write(path, &full);
  }
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Text().starts_with("pluginstrust: write " + path + ": ")) << err.Text();
  EXPECT_EQ(*os::ReadTextFile(path), golden("empty.yaml"));
  EXPECT_EQ(names(s.root), std::vector<std::string>{"plugins-trust.yaml"});
}

TEST(PluginsTrustWrite, AReaderNeverSeesAPartialRecord) {
  Scratch s;
  const std::string path = s.at("root/plugins-trust.yaml");
  Trust empty;
  Trust full = fullRecord();
  ASSERT_FALSE(Write(path, &empty));
  const std::string a = golden("empty.yaml"), b = golden("full.yaml");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, torn{0};
  std::jthread reader([&] {
    while (!stop.load()) {
      auto text = os::ReadTextFile(path);
      if (!text || (*text != a && *text != b)) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_FALSE(Write(path, i % 2 == 0 ? &full : &empty));
  stop.store(true);
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(names(s.root), std::vector<std::string>{"plugins-trust.yaml"});
}

}  // namespace
}  // namespace vorlane::pluginstrust
