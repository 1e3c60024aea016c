#include "pkg/workspaceconfig/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pkg/workspaceconfig/resolved.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"

namespace vorlane::workspaceconfig {
namespace {

std::string readFile(const std::string& name) {
  std::ifstream in(VORLANE_SOURCE_DIR "/pkg/workspaceconfig/testdata/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Config decoded(std::string_view yaml, Config over = Defaults()) {
  Error err = record::UnmarshalYAML(yaml, over);
  EXPECT_FALSE(err) << err.Text();
  return over;
}

std::string written(const Config& c) {
  auto text = record::MarshalYAML(c);
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : "";
}

TEST(ConfigYAML, DefaultsAsWritten) { EXPECT_EQ(written(Defaults()), readFile("defaults.yaml")); }

TEST(ConfigYAML, EveryKeyRoundTrips) {
  const std::string golden = readFile("every-key.yaml");
  const Config c = decoded(golden, Config{});
  EXPECT_EQ(written(c), golden);
  // Decoded over the defaults, a document that writes every key leaves none of them behind.
  EXPECT_EQ(decoded(golden), c);
  EXPECT_EQ(c.Workspace.Releases.Keys(),
            (std::vector<std::string>{"releases/prod.yaml", "releases/dev.yaml", "releases/all.yaml"}));
  ASSERT_TRUE(c.MCP.AnnounceTools);
  EXPECT_EQ(c.MCP.AnnounceTools->size(), 2u);
  ASSERT_EQ(c.Plugins.Governance.size(), 2u);
  ASSERT_TRUE(c.Plugins.Governance[0].With);
  EXPECT_EQ(c.Plugins.Governance[0].With->Settings.Keys(), (std::vector<std::string>{"prefix", "replicas"}));
}

TEST(ConfigYAML, SigningOnlyWhenAKeyIsSet) {
  const std::vector<std::string> topLevel = {
      "workspace",   "default_registry", "offline",     "auto_pull", "artifact_cache_dir",
      "pin_sources_at_pull", "pin_sources_at_push", "build", "plugins", "lint",
      "parse_cache", "concurrency",      "serve",       "mcp",       "compiled_module_cache",
      "registries",  "skip_signature_verification"};
  auto keysOf = [](const Config& c) {
    std::vector<std::string> keys;
    auto node = record::EncodeYAML(c);
    EXPECT_TRUE(node);
    for (size_t i = 0; i < (*node)->content.size(); i += 2) keys.push_back((*node)->content[i]->value);
    return keys;
  };
  Config empty;
  EXPECT_EQ(keysOf(empty), topLevel);
  const std::vector<void (*)(SigningConfig&)> setters = {
      [](SigningConfig& s) { s.FulcioURL = "https://f.example.com"; },
      [](SigningConfig& s) { s.RekorURL = "https://r.example.com"; },
      [](SigningConfig& s) { s.TimestampURL = "https://t.example.com"; },
      [](SigningConfig& s) { s.KeyPath = "k.pem"; },
      [](SigningConfig& s) { s.Required = true; },
      [](SigningConfig& s) { s.Kinds = {"all"}; },
  };
  std::vector<std::string> withSigning = topLevel;
  withSigning.insert(withSigning.begin() + 15, "signing");
  for (auto set : setters) {
    Config c;
    set(c.Signing);
    EXPECT_EQ(keysOf(c), withSigning);
  }
}

TEST(ConfigYAML, ReleaseEntriesWriteOnlyWhatTheyHold) {
  struct Case {
    ReleaseCatalogConfig entry;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{std::vector<std::string>{}, {}, {}, {}}, "catalog_dirs: []\n"},
      {{std::nullopt, {"x"}, {}, {}}, "catalog_dirs_append:\n    - x\n"},
      {{std::nullopt, {}, {}, {}}, "{}\n"},
      {{std::vector<std::string>{"a"}, {"b"}, {}, {}}, "catalog_dirs:\n    - a\ncatalog_dirs_append:\n    - b\n"},
  };
  for (const auto& c : cases) {
    auto text = record::MarshalYAML(c.entry);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.want);
  }
}

TEST(ConfigYAML, AbsentListsDifferFromEmptyOnes) {
  const Config empty = decoded("workspace: {catalog_dirs: []}\nmcp: {announce_tools: []}\n");
  ASSERT_TRUE(empty.Workspace.CatalogDirs);
  EXPECT_TRUE(empty.Workspace.CatalogDirs->empty());
  ASSERT_TRUE(empty.MCP.AnnounceTools);
  const Config absent = decoded("workspace: {}\nmcp: {}\n");
  EXPECT_FALSE(absent.Workspace.CatalogDirs);
  EXPECT_FALSE(absent.MCP.AnnounceTools);
  // A present list is cleared back to absent by null.
  EXPECT_FALSE(decoded("workspace: {catalog_dirs: null}\n", empty).Workspace.CatalogDirs);
}

TEST(ConfigYAML, ProvenanceAndPinnedSourcesStayOutOfEveryCodec) {
  Config c;
  ReleaseCatalogConfig r;
  r.CatalogDirs = std::vector<std::string>{"a"};
  r.dirsFrom = {{"f.yaml", "", {"workspace", "releases", "r.yaml", "catalog_dirs"}, 0, "a"}};
  c.Workspace.Releases.Set("r.yaml", r);
  PluginRef ref;
  ref.URI = "governance/x";
  ref.With = PluginRefWith{};
  ref.With->PinnedSources = {{"p.rego", "package x"}};
  c.Plugins.Governance.push_back(ref);
  const std::string text = written(c);
  EXPECT_EQ(text.find("f.yaml"), std::string::npos);
  EXPECT_EQ(text.find("pinned"), std::string::npos);
  EXPECT_EQ(text.find("package x"), std::string::npos);
  EXPECT_NE(text.find("with: {}"), std::string::npos) << text;
  // Keys with those names in a file are ignored, not read.
  const Config back = decoded(
      "plugins: {governance: [{uri: g, with: {pinned_sources: [{path: p, content: c}], PinnedSources: [x]}}]}\n"
      "workspace: {releases: {r.yaml: {dirsFrom: [x], appendFrom: [y]}}}\n");
  ASSERT_TRUE(back.Plugins.Governance[0].With);
  EXPECT_TRUE(back.Plugins.Governance[0].With->PinnedSources.empty());
  EXPECT_TRUE(back.Workspace.Releases.Find("r.yaml")->dirsFrom.empty());
  EXPECT_TRUE(back.Workspace.Releases.Find("r.yaml")->appendFrom.empty());
}

TEST(ConfigReads, Derived) {
  Config c = Defaults();
  EXPECT_EQ(c.ResolvedArtifactCacheDir(), ".vorlane/cache");
  c = decoded("artifact_cache_dir: \"\"\n");
  EXPECT_EQ(c.ArtifactCacheDir, "");
  EXPECT_EQ(c.ResolvedArtifactCacheDir(), ".vorlane/cache");
  c.ArtifactCacheDir = "x/y";
  EXPECT_EQ(c.ResolvedArtifactCacheDir(), "x/y");

  c.AutoPull = true;
  EXPECT_TRUE(c.FillsLockfile(false));
  c.AutoPull = false;
  EXPECT_FALSE(c.FillsLockfile(false));
  EXPECT_TRUE(c.FillsLockfile(true));

  c.PinSourcesAtPull = true;
  EXPECT_FALSE(c.PullPinsSources(false));
  EXPECT_TRUE(c.PullPinsSources(std::nullopt));
  c.PinSourcesAtPush = false;
  EXPECT_TRUE(c.PushPinsSources(true));
  EXPECT_FALSE(c.PushPinsSources(std::nullopt));

  PluginsConfig p;
  p.Providers = {{"provider/helm", "kubernetes", "", "", std::nullopt},
                 {"provider/compose", "compose", "", "", std::nullopt},
                 {"provider/other", "kubernetes", "", "", std::nullopt}};
  EXPECT_EQ(p.ProviderTargetURIs(),
            (std::map<std::string, std::string>{{"compose", "provider/compose"}, {"kubernetes", "provider/other"}}));
  EXPECT_TRUE(PluginsConfig{}.ProviderTargetURIs().empty());
}

TEST(ConfigReads, MarkerAndSourceTexts) {
  const std::vector<std::pair<Marker, std::string>> markers = {
      {Marker::kNamed, ""},          {Marker::kConfig, "config"},           {Marker::kDirectory, "directory"},
      {Marker::kAggregateGlob, "aggregate-glob"}, {Marker::kReleaseGlob, "release-glob"},
      {Marker::kManifestGlob, "manifest-glob"},   {Marker::kNoWorkspace, ""}};
  for (const auto& [m, text] : markers) EXPECT_EQ(String(m), text) << int(m);
  EXPECT_EQ(String(Source::kDefaults), "defaults");
  EXPECT_EQ(String(Source::kGlobal), "global");
  EXPECT_EQ(String(Source::kWorkspace), "workspace");
  EXPECT_EQ(String(static_cast<Source>(5)), "defaults");
}

TEST(ConfigReads, ResolveFilesystemPath) {
  EXPECT_EQ(resolveFilesystemPath("", "/ws"), "");
  EXPECT_EQ(resolveFilesystemPath("/abs/x", "/ws"), "/abs/x");
  EXPECT_EQ(resolveFilesystemPath("catalog", "/ws/sub"), "/ws/sub/catalog");
  EXPECT_EQ(resolveFilesystemPath("../shared/./c", "/ws/sub"), "/ws/shared/c");
  // A relative directory is made absolute against the working directory.
  auto cwd = os::filepath::Abs(".");
  ASSERT_TRUE(cwd);
  EXPECT_EQ(resolveFilesystemPath("c", "rel"), *cwd + "/rel/c");
}

TEST(ConfigReads, LooksLikeOCIURI) {
  struct Case {
    std::string ref;
    bool want;
  };
  const std::vector<Case> cases = {
      {"oci://anything", true},
      {"ghcr.io/org/plugin:1.0.0", true},
      {"provider/helm:1.0.0", true},
      {"provider/helm:^1.0.0", true},
      {"provider/helm", false},
      {"./plugins/x.wasm", false},
      {"plugins/x.wasm", false},
      {"/abs/path:with/colon", false},
      {"registry.vorlane.dev", true},
      {"x.vorlane.dev", true},
      {"vorlane.dev/x", false},  // the domain without a dot before it, and no ":"
      {"hub.vorlane.devx/y", true},
      {"helm", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeOCIURI(c.ref), c.want) << c.ref;
}

TEST(ResolvedWorkspace, ReadsAreCopies) {
  detail::resolvedFields f;
  f.root = "/ws";
  f.config = Defaults();
  f.source = Source::kWorkspace;
  f.marker = Marker::kConfig;
  f.files = {"/home/u/.config/vorlane/config.yaml", "/ws/.vorlane-config.yaml", "$VORLANE_OFFLINE"};
  f.warnings = {"w1"};
  f.configFiles = 2;
  const ResolvedWorkspace w = newResolvedWorkspace(f);
  EXPECT_EQ(w.Root(), "/ws");
  EXPECT_EQ(w.Source(), Source::kWorkspace);
  EXPECT_EQ(w.Marker(), Marker::kConfig);
  EXPECT_TRUE(w.ConfigFileContributed());
  EXPECT_FALSE(w.FoundNoWorkspace());
  Config c = w.Config();
  c.Offline = true;
  c.Registries.push_back({});
  EXPECT_FALSE(w.Config().Offline);
  EXPECT_TRUE(w.Config().Registries.empty());
  auto files = w.ContributingFiles();
  files.clear();
  EXPECT_EQ(w.ContributingFiles().size(), 3u);
  auto warnings = w.Warnings();
  warnings.push_back("w2");
  EXPECT_EQ(w.Warnings(), std::vector<std::string>{"w1"});

  detail::resolvedFields none;
  none.marker = Marker::kNoWorkspace;
  const ResolvedWorkspace nowhere = newResolvedWorkspace(none);
  EXPECT_TRUE(nowhere.FoundNoWorkspace());
  EXPECT_FALSE(nowhere.ConfigFileContributed());
  EXPECT_EQ(nowhere.Source(), Source::kDefaults);
}

}  // namespace
}  // namespace vorlane::workspaceconfig
