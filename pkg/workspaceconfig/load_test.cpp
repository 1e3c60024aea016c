#include "pkg/workspaceconfig/load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/registryhost/registryhost.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/generic.h"
#include "pkg/workspaceconfig/workspace_test.h"
#include "platform/base/fmt.h"
#include "platform/os/errors.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;

constexpr std::string_view kLoadInvalid = ": workspace configuration is invalid";

struct RefusalCase {
  std::string name;
  std::string yaml;
  std::string message;  // the whole text, with P for the file's path
};

std::string withPath(std::string text, const std::string& path) {
  for (size_t at = text.find("P:"); at != std::string::npos; at = text.find("P:", at + path.size())) {
    text.replace(at, 1, path);
  }
  return text;
}

// Each shape and value refusal, with the exact text; the shape checks run before the schema,
// which would refuse most of these documents for an unknown key.
TEST(Load, RefusalsNameTheirRemedy) {
  const std::vector<RefusalCase> cases = {
      {"workspace without a value", "workspace:\n",
       "workspaceconfig: P: `workspace` must be a mapping; write `workspace: {}` to mark a workspace root with no "
       "catalog directories"},
      {"cache_dir moved", "workspace:\n  cache_dir: .cache\n",
       "workspaceconfig: P: `cache_dir` moved to the top level; set top-level `artifact_cache_dir`, not under "
       "`workspace`"},
      {"moved keys tested in order", "workspace:\n  cache_dir: x\n  offline: true\n",
       "workspaceconfig: P: `offline` moved to the top level; set top-level `offline`, not under `workspace`"},
      {"cache block", "cache:\n  max_entries: 3\n", "workspaceconfig: P: the `cache` block was renamed to `parse_cache`"},
      {"provider bound to a registry location",
       "plugins:\n  providers_append:\n    - capability: helm\n      uri: provider/helm\n    - capability: k8s\n      uri: "
       "oci://reg.example/p/k8s:1.0\n",
       "P: plugins.providers_append[1] binds capability \"k8s\" to \"oci://reg.example/p/k8s:1.0\", which is where a "
       "plugin is published rather than which plugin it is; a provider binding names its plugin by its identity "
       "\u2014 write `uri: provider/<name>`, with an optional `:<version>`"},
      {"linter entry function without uri", "plugins:\n  linter:\n    - function: lint_more\n",
       "P: plugins.linter[0] names the entry function \"lint_more\" but no plugin `uri`; an attachment on this list "
       "selects its plugin by `uri`, so this one attaches no plugin and \"lint_more\" is never called \u2014 add the "
       "`uri` of the plugin that exports it"},
      {"verdict governance function without uri",
       "plugins:\n  governance_append:\n    - function: judge\n      role: ir-verdict\n      uri: \"\"\n",
       "P: plugins.governance_append[0] names the entry function \"judge\" but no plugin `uri`; an attachment on this "
       "list selects its plugin by `uri`, so this one attaches no plugin and \"judge\" is never called \u2014 add the "
       "`uri` of the plugin that exports it"},
      {"cache dir names the root", "artifact_cache_dir: ./\n",
       "P: artifact_cache_dir \"./\" names the workspace root itself; a catalog directory at the workspace root would "
       "then be stepped over as cache, leaving nothing to load \u2014 give the cache its own subdirectory (for "
       "example `.vorlane/cache`)"},
      {"absolute cache dir", "artifact_cache_dir: /var/cache/v\n",
       "P: artifact_cache_dir \"/var/cache/v\" must be a workspace-relative path, not an absolute one; write it "
       "relative to the workspace root (for example `.vorlane/cache`)"},
      {"lower-case signing kind", "signing:\n  kinds: [Plugin, component]\n",
       "P: signing.kinds entry \"component\" is not a signable artifact kind; use a catalog entity or plugin kind, or "
       "\"all\" for every kind"},
      {"registry entry's signing kind",
       "registries:\n  - host: reg.example\n    signing:\n      kinds: [Release]\n",
       "P: signing.kinds entry \"Release\" is not a signable artifact kind; use a catalog entity or plugin kind, or "
       "\"all\" for every kind"},
  };
  for (const RefusalCase& c : cases) {
    Workspace w;
    const std::string path = w.put(".vorlane-config.yaml", c.yaml);
    const auto before = w.everything();
    auto got = load(path);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Text(), withPath(c.message, path) + std::string(kLoadInvalid)) << c.name;
    EXPECT_TRUE(Is(got.error(), ErrWorkspaceConfigInvalid())) << c.name;
    EXPECT_EQ(w.everything(), before) << c.name;
  }
}

TEST(Load, RegistryHostSpellingIsCheckedBeforeTheSchema) {
  Workspace w;
  const std::string path = w.put(".vorlane-config.yaml", "registries:\n  - host: reg.example\n  - host: Reg.Example/x\n");
  auto got = load(path);
  ASSERT_FALSE(got);
  const Error hostErr = registryhost::Check("registries[1].host", "Reg.Example/x");
  ASSERT_TRUE(hostErr);
  EXPECT_EQ(got.error().Text(), path + ": " + hostErr.Text() + std::string(kLoadInvalid));
  EXPECT_TRUE(Is(got.error(), ErrWorkspaceConfigInvalid()));
}

TEST(Load, SchemaFindingAfterTheTargetedChecks) {
  Workspace w;
  const std::string path = w.put(".vorlane-config.yaml", "offline: maybe\nbogus: 1\n");
  auto got = load(path);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("workspaceconfig: " + path + ": ")) << got.error().Text();
  EXPECT_TRUE(got.error().Text().ends_with(kLoadInvalid));
  EXPECT_TRUE(Is(got.error(), ErrWorkspaceConfigInvalid()));
}

TEST(Load, ParseFailuresCarryTheReaderError) {
  for (std::string_view yaml : {"offline: [\n", "offline: true\noffline: false\n"}) {
    Workspace w;
    const std::string path = w.put(".vorlane-config.yaml", yaml);
    auto got = load(path);
    ASSERT_FALSE(got) << yaml;
    EXPECT_TRUE(got.error().Text().starts_with("workspaceconfig: parse " + path + ": ")) << got.error().Text();
    EXPECT_FALSE(Is(got.error(), ErrWorkspaceConfigInvalid()));
  }
}

// Before the targeted checks and the schema: the size cap, unparsed, then a repeated key with the
// record decoders' text.
TEST(Load, OversizeAndRepeatedKeysAreRefusedFirst) {
  struct Case {
    std::string name, yaml, message;  // P for the file's path
  };
  const std::vector<Case> cases = {
      {"past the cap", "[" + std::string(1 << 20, 'a'),
       "workspaceconfig: parse P: the file holds 1048577 bytes, past the cap of 1048576 bytes on one configuration file"},
      {"a key twice", "registries:\n  - host: a.example\n    host: b.example\n",
       "workspaceconfig: parse P: yaml: unmarshal errors:\n  line 3: mapping key \"host\" already defined at line 2"},
  };
  for (const Case& c : cases) {
    Workspace w;
    const std::string path = w.put(".vorlane-config.yaml", c.yaml);
    auto got = load(path);
    ASSERT_FALSE(got) << c.name;
    std::string want = c.message;
    want.replace(want.find('P'), 1, path);
    EXPECT_EQ(got.error().Text(), want) << c.name;
  }
}

TEST(Load, AcceptedValues) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"comment only", "# nothing here yet\n"},
      {"null", "null\n"},
      {"importer at a registry location", "plugins:\n  importer:\n    - uri: oci://reg.example/importers/compose:1.0\n"},
      {"transform governance names a function only",
       "plugins:\n  governance:\n    - function: relabel\n      role: label-transform\n"},
      {"cache subdirectory", "artifact_cache_dir: cache\n"},
      {"all and a kind", "signing:\n  kinds: [all, Plugin]\n"},
      {"workspace marker", "workspace: {}\n"},
  };
  for (const auto& [name, yaml] : cases) {
    Workspace w;
    const std::string path = w.put(".vorlane-config.yaml", yaml);
    auto got = load(path);
    ASSERT_TRUE(got) << name << ": " << got.error().Text();
  }
  // An empty document contributes nothing, even where the schema would refuse an empty mapping.
  Workspace w;
  EXPECT_EQ(*load(w.put("a.yaml", "# only a comment\n")), Defaults());
  EXPECT_EQ(*load(w.put("b.yaml", "null")), Defaults());
  EXPECT_FALSE(validateBytes("", "x"));
}

TEST(Load, MissingFileIsTheDefaults) {
  Workspace w;
  auto got = load(w.in("absent.yaml"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Defaults());
  // A path through a regular file is a read failure, not a missing file.
  w.put("plain", "x");
  auto through = load(w.in("plain/.vorlane-config.yaml"));
  ASSERT_FALSE(through);
  EXPECT_TRUE(through.error().Text().starts_with("workspaceconfig: read " + w.in("plain/.vorlane-config.yaml") + ": "));
}

TEST(Load, OverlayKeepsWhatTheFileDoesNotWrite) {
  Workspace w;
  const std::string path =
      w.put(".vorlane-config.yaml", "auto_pull: true\nbuild:\n  yaml_indent: 4\nmcp:\n  allowed_origins: []\n");
  Config composed = Defaults();
  composed.Offline = true;
  composed.Build.AuthoringRelease = "r.yaml";
  composed.MCP.AllowedOrigins = {"https://a.example"};
  const Config given = composed;
  auto got = loadOverlayInto(path, composed);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(composed, given);
  EXPECT_TRUE(got->Offline);
  EXPECT_TRUE(got->AutoPull);
  EXPECT_EQ(got->Build.AuthoringRelease, "r.yaml");  // a block merges key by key
  EXPECT_EQ(got->Build.YAMLIndent, 4);
  EXPECT_TRUE(got->MCP.AllowedOrigins.empty());  // a list is replaced whole, an empty one too

  auto missing = loadOverlayInto(w.in("gone.yaml"), composed);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), os::ErrNotExist()));
  EXPECT_TRUE(missing.error().Text().starts_with("workspaceconfig: read " + w.in("gone.yaml") + ": "));

  auto refused = loadOverlayInto(w.put("bad.yaml", "workspace:\n"), composed);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrWorkspaceConfigInvalid()));
}

TEST(Load, TargetedChecksLeaveOtherShapesToTheSchema) {
  // Shapes the checks do not expect are passed over rather than refused or crashed on.
  for (std::string_view yaml : {"plugins: 3\n", "plugins:\n  providers: {a: 1}\n", "registries: [1, {host: 2}]\n",
                                "plugins:\n  linter: [7, {function: 3}]\n", "workspace: [a]\n"}) {
    auto doc = detail::decodeGeneric(yaml);
    ASSERT_TRUE(doc) << yaml;
    for (auto check : {checkConfigShape, checkRegistryHosts, checkProviderBindingForms, checkVerdictAttachmentsNamePlugin}) {
      EXPECT_FALSE(check(*doc, "p")) << yaml;
    }
  }
}

}  // namespace
}  // namespace vorlane::workspaceconfig
