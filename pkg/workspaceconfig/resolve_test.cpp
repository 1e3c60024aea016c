#include "pkg/workspaceconfig/resolve.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pkg/readscope/readscope.h"
#include "pkg/workspaceconfig/catalog.h"
#include "pkg/workspaceconfig/cioverlay.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/discovery.h"
#include "pkg/workspaceconfig/held.h"
#include "pkg/workspaceconfig/resolve_test.h"
#include "platform/base/strings.h"
#include "platform/os/errors.h"
#include "platform/record/yaml.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;
using testing::resolveFrom;
using testing::table;

std::string golden(const std::string& name) {
  std::ifstream in(VORLANE_SOURCE_DIR "/pkg/workspaceconfig/testdata/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string rooted(std::string text, const std::string& base) { return strings::ReplaceAll(text, base, "$BASE"); }

// A global file, three cascade levels with CI overlays at two of them, and environment bindings.
struct layered : Workspace {
  std::string global, start;
  std::map<std::string, std::string> env;
  layered() {
    global = at("home/.config/vorlane/config.yaml");
    file("home/.config/vorlane/config.yaml",
         "default_registry: reg.example.com\n"
         "workspace:\n  catalog_dirs_append: [shared]\n"
         "plugins:\n  governance:\n    - uri: ./gov/global.wasm\n      role: ir-verdict\n"
         "  governance_append:\n    - uri: ./gov/extra.wasm\n      role: render-verdict\n"
         "signing:\n  required: true\n  kinds: [Component]\n");
    mkdir("catalog");
    mkdir("a/b");
    put(".vorlane-config.yaml",
        "workspace:\n  catalog_dirs: [catalog]\n"
        "plugins:\n  governance:\n    - uri: ./gov/base.wasm\n      role: label-transform\n"
        "  providers:\n    - capability: web\n      uri: provider/web\n"
        "signing:\n  required: false\n"
        "parse_cache:\n  max_entries: 7\n");
    put(".vorlane-config-append-ci.yaml",
        "plugins:\n  linter_append:\n    - uri: ./lint/ci.wasm\n"
        "offline: true\n"
        "signing:\n  kinds: [Plugin]\n");
    put("a/.vorlane-config.yaml", "auto_pull: true\n");
    put("a/b/.vorlane-config.yaml", "concurrency:\n  pool_size: 3\n");
    put("a/b/.vorlane-config-append-ci.yaml", "plugins:\n  providers_append:\n    - capability: db\n      uri: provider/db\n");
    start = in("a/b");
    env = {{"HOME", at("home")}, {"VORLANE_OFFLINE", "1"}, {"VORLANE_SIGNING_KINDS", "Recipe;Component"}};
  }
};

TEST(Resolve, EveryLayerComposedInOrder) {
  layered w;
  const auto before = w.everything();
  auto got = resolveFrom(w.start, w.env);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(w.everything(), before);  // resolution writes nothing
  EXPECT_EQ(got->Root(), w.root);
  EXPECT_EQ(got->Marker(), Marker::kConfig);
  EXPECT_EQ(got->Source(), Source::kWorkspace);
  EXPECT_TRUE(got->ConfigFileContributed());
  const std::vector<std::string> files = {
      w.global, w.in(".vorlane-config.yaml"), w.in(".vorlane-config-append-ci.yaml"), w.in("a/.vorlane-config.yaml"),
      w.in("a/b/.vorlane-config.yaml"), w.in("a/b/.vorlane-config-append-ci.yaml"), "$VORLANE_OFFLINE",
      "$VORLANE_SIGNING_KINDS"};
  EXPECT_EQ(got->ContributingFiles(), files);
  EXPECT_EQ(got->Warnings(),
            (std::vector<std::string>{ciIgnoredKeyWarning(w.in(".vorlane-config-append-ci.yaml"), "offline")}));
  auto yaml = record::MarshalYAML(got->Config());
  ASSERT_TRUE(yaml);
  EXPECT_EQ(rooted(*yaml, w.base), golden("resolved-layers.yaml"));
}

TEST(Resolve, SigningStanceIsNeverCleared) {
  layered w;
  w.env["VORLANE_SIGNING_REQUIRED"] = "false";
  auto got = resolveFrom(w.start, w.env);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(got->Config().Signing.Required);
  EXPECT_EQ(got->Config().Signing.Kinds, (std::vector<std::string>{"Component", "Plugin", "Recipe"}));

  // A stance with no kinds and another listing Component: required, with Component.
  Workspace v;
  v.put(".vorlane-config.yaml", "workspace: {}\nsigning:\n  required: true\n");
  v.put(".vorlane-config-append-ci.yaml", "signing:\n  kinds: [Component]\n");
  auto both = resolveFrom(v.root);
  ASSERT_TRUE(both) << both.error().Text();
  EXPECT_TRUE(both->Config().Signing.Required);
  EXPECT_EQ(both->Config().Signing.Kinds, std::vector<std::string>{"Component"});
}

TEST(Resolve, GlobalFileLocations) {
  struct Case {
    std::string platform;
    std::map<std::string, std::string> vars;  // "@" stands for the scratch base
    std::string want;                          // relative to the base; empty: no global file read
  } cases[] = {
      {"windows", {{"APPDATA", "@/appdata"}, {"XDG_CONFIG_HOME", "@/xdg"}}, "appdata/vorlane/config.yaml"},
      {"linux", {{"APPDATA", "@/appdata"}, {"XDG_CONFIG_HOME", "@/xdg"}, {"HOME", "@/home"}}, "xdg/vorlane/config.yaml"},
      {"linux", {{"HOME", "@/home"}}, "home/.config/vorlane/config.yaml"},
      {"darwin", {{"HOME", "@/home"}}, "home/.config/vorlane/config.yaml"},
      {"linux", {{"APPDATA", "@/appdata"}}, ""},
      {"windows", {{"HOME", "@/home"}}, ""},
      {"linux", {{"HOME", "@/nobody"}}, ""},
  };
  for (const Case& c : cases) {
    Workspace w;
    for (const char* p : {"appdata/vorlane/config.yaml", "xdg/vorlane/config.yaml", "home/.config/vorlane/config.yaml"}) {
      w.file(p, "auto_pull: true\n");
    }
    std::map<std::string, std::string> vars;
    for (const auto& [k, v] : c.vars) vars[k] = strings::ReplaceAll(v, "@", w.base);
    auto got = ResolveOn(c.platform, w.root, "", table(vars));
    ASSERT_TRUE(got) << got.error().Text();
    if (c.want.empty()) {
      EXPECT_TRUE(got->ContributingFiles().empty()) << c.platform;
      EXPECT_EQ(got->Source(), Source::kDefaults);
      continue;
    }
    EXPECT_EQ(got->ContributingFiles(), std::vector<std::string>{w.at(c.want)}) << c.platform;
    EXPECT_EQ(got->Source(), Source::kGlobal);
    EXPECT_TRUE(got->Config().AutoPull);
    auto without = ResolveWithoutGlobalOn(c.platform, w.root, "", table(vars));
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->ContributingFiles().empty());
  }
}

TEST(Resolve, NamedGlobalFile) {
  Workspace w;
  w.file("elsewhere/config.yaml", "auto_pull: true\n");
  auto got = resolveFrom(w.root, {{"VORLANE_CONFIG", w.at("elsewhere/config.yaml")}});
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(got->Config().AutoPull);

  auto missing = resolveFrom(w.root, {{"VORLANE_CONFIG", w.at("nope.yaml")}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), os::ErrNotExist()));
  ASSERT_NE(As<GlobalConfigNotFoundError>(missing.error()), nullptr);
  EXPECT_EQ(missing.error().Text(),
            "the global configuration file named by --config or VORLANE_CONFIG does not exist: " + w.at("nope.yaml"));

  w.file("bad.yaml", "offline: maybe\n");
  auto bad = resolveFrom(w.root, {{"VORLANE_CONFIG", w.at("bad.yaml")}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(Is(bad.error(), Error(ErrWorkspaceConfigInvalid())));
  EXPECT_TRUE(bad.error().Text().starts_with("load the global configuration file " + w.at("bad.yaml") + ": ")) << bad.error().Text();
}

TEST(Resolve, BaseListReplacesGlobalWhileGlobalAppendFollows) {
  layered w;
  auto got = resolveFrom(w.start, w.env);
  ASSERT_TRUE(got) << got.error().Text();
  std::vector<std::string> uris;
  for (const PluginRef& r : got->Config().Plugins.Governance) uris.push_back(r.URI);
  EXPECT_EQ(uris, (std::vector<std::string>{w.in("gov/base.wasm"), w.at("home/.config/vorlane/gov/extra.wasm")}));
}

TEST(Resolve, ComposedLayerRefusals) {
  struct Case {
    std::string name, base, ci;
    const errors::Identity& want;
    std::string text;
  } cases[] = {
      {"two empty capabilities", "plugins:\n  providers:\n    - uri: provider/a\n", "plugins:\n  providers:\n    - uri: provider/b\n",
       ErrDuplicateProviderTarget(),
       "workspaceconfig: capability \"\" is bound to more than one provider plugin; keep exactly one plugins.providers "
       "entry per capability: capability is bound to more than one provider plugin"},
      {"importer twice", "plugins:\n  importer:\n    - uri: oci://reg.example.com/imp/x:1\n",
       "plugins:\n  importer:\n    - uri: oci://reg.example.com/imp/x:2\n", ErrDuplicateImporterAttachment(), ""},
      {"capability on linter", "plugins:\n  linter:\n    - uri: provider/a\n      capability: web\n", "", ErrCapabilityOnCrossCuttingSocket(),
       "workspaceconfig: the linter socket is bound by capability \"web\", but the cross-cutting sockets attach by uri: "
       "their plugin serves no capability, so a capability lookup matches nothing; attach it with `uri:` instead: a "
       "cross-cutting socket is bound by capability but attaches by uri"},
      {"empty with", "plugins:\n  providers:\n    - capability: web\n      uri: provider/web\n      with: {}\n", "",
       ErrInertFieldOnProviderSocket(),
       "workspaceconfig: the provider socket binding for capability \"web\" sets `with:`, but provider render "
       "configuration belongs in the Recipe, not the workspace provider binding; remove it: a provider socket binding "
       "sets a field with no referent on that socket"},
      {"colon", "plugins:\n  providers:\n    - capability: web:1\n      uri: provider/web\n", "", ErrColonInProviderBindingCapability(),
       "the provider socket binding for capability \"web:1\": a Recipe's capability reference is read as the capability "
       "up to its last colon and a version pin after it, so the capability a binding names carries no colon; bind the "
       "capability name alone and let each Recipe pin the version it needs: a provider socket binding names a "
       "capability containing a colon, which no Recipe can select"},
      {"no role", "plugins:\n  governance:\n    - uri: ./g.wasm\n", "", ErrGovernanceRoleInvalid(),
       "workspaceconfig: governance attachment \"@/g.wasm\" declares no role; set `role:` to one of "
       "annotation-transform, label-transform, ir-verdict, render-verdict: a governance attachment declares no role or "
       "an unknown role"},
  };
  for (const Case& c : cases) {
    Workspace w;
    w.put(".vorlane-config.yaml", "workspace: {}\n" + c.base);
    if (!c.ci.empty()) w.put(".vorlane-config-append-ci.yaml", c.ci);
    auto got = resolveFrom(w.root);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(Is(got.error(), Error(c.want))) << c.name << ": " << got.error().Text();
    if (!c.text.empty()) {
      EXPECT_EQ(got.error().Text(), strings::ReplaceAll(c.text, "@", w.root)) << c.name;
    }
  }
}

TEST(Resolve, ConfigurationLinkOutOfRoot) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace: {}\n");
  w.file("outside/cfg.yaml", "offline: true\n");
  w.mkdir("sub");
  w.link(w.at("outside/cfg.yaml"), "root/sub/.vorlane-config.yaml");
  const std::string held = w.in("sub/.vorlane-config.yaml");

  auto got = resolveFrom(w.in("sub"));
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), Error(readscope::ErrReadLeadsOutOfWorkspace())));
  EXPECT_NE(got.error().Text().find("--config or VORLANE_CONFIG"), std::string::npos) << got.error().Text();

  HoldResult h = ResolveOrHold(w.in("sub"), "", FlagOverlay{}, table());
  ASSERT_TRUE(h.Held);
  EXPECT_FALSE(h.Workspace);
  EXPECT_FALSE(h.Err);
  EXPECT_EQ(h.Held->Root(), w.root);
  EXPECT_EQ(h.Held->Marker(), Marker::kConfig);
  EXPECT_EQ(h.Held->Files(), std::vector<std::string>{held});
  EXPECT_EQ(h.Held->Refusal().Text(), got.error().Text());
  EXPECT_EQ(h.Held->NamedWith({"a.yaml", "sub/.vorlane-config.yaml"}),
            (std::vector<std::string>{"a.yaml", "sub/.vorlane-config.yaml"}));
  EXPECT_EQ(h.Held->NamedWith({"a.yaml"}), (std::vector<std::string>{"a.yaml", "sub/.vorlane-config.yaml"}));

  // Another file of the cascade that fails wins over the hold.
  w.put(".vorlane-config.yaml", "workspace: {}\noffline: maybe\n");
  HoldResult failing = ResolveOrHold(w.in("sub"), "", FlagOverlay{}, table());
  EXPECT_FALSE(failing.Held);
  EXPECT_TRUE(Is(failing.Err, Error(ErrWorkspaceConfigInvalid()))) << failing.Err.Text();

  // Any other failure comes back as it is, without a second run.
  Workspace plain;
  plain.put(".vorlane-config.yaml", "workspace: {}\nauto_pull: 3\n");
  HoldResult other = ResolveOrHold(plain.root, "", FlagOverlay{}, table());
  EXPECT_FALSE(other.Held);
  EXPECT_TRUE(other.Err);
}

TEST(Resolve, CatalogDirectoriesEndToEnd) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace:\n  catalog_dirs:\n    - present\n    - missing\n");
  w.mkdir("present");
  auto got = resolveFrom(w.root);
  ASSERT_TRUE(got) << got.error().Text();
  CatalogDirList stack = got->ResolveCatalogDirs("", {});
  ASSERT_TRUE(stack.Refusal);
  EXPECT_NE(stack.Refusal.Text().find(w.in(".vorlane-config.yaml") + ":4"), std::string::npos) << stack.Refusal.Text();

  auto env = resolveFrom(w.root, {{"VORLANE_CATALOG_DIRS", w.in("present") + ";" + w.in("gone")}});
  ASSERT_TRUE(env) << env.error().Text();
  CatalogDirList fromEnv = env->ResolveCatalogDirs("", {});
  ASSERT_TRUE(fromEnv.Refusal);
  EXPECT_NE(fromEnv.Refusal.Text().find("the VORLANE_CATALOG_DIRS environment variable"), std::string::npos)
      << fromEnv.Refusal.Text();
}

TEST(Resolve, BadEnvironmentValueNamesTheVariable) {
  Workspace w;
  w.put(".vorlane-config.yaml", "workspace: {}\n");
  auto got = resolveFrom(w.root, {{"VORLANE_AUTO_PULL", "sometimes"}});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("the VORLANE_AUTO_PULL environment variable: ")) << got.error().Text();
}

TEST(Resolve, FlagsSubjectsAndNoWorkspace) {
  Workspace w;
  w.put("ws/.vorlane-config.yaml", "workspace: {}\nauto_pull: true\n");
  const std::string subject = w.put("ws/release.yaml", "x");
  const std::string empty = w.mkdir("empty");

  FlagOverlay flags;
  flags.Offline = true;
  auto none = ResolveWithFlags(empty, "", flags, table());
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_TRUE(none->Config().Offline);
  EXPECT_TRUE(none->FoundNoWorkspace());
  Error refusal = none->CacheWriteRefusal();
  ASSERT_TRUE(refusal);
  ASSERT_NE(As<CacheWriteRefusedError>(refusal), nullptr);
  EXPECT_EQ(As<CacheWriteRefusedError>(refusal)->Root(), empty);
  EXPECT_TRUE(refusal.Text().starts_with("no Vorlane workspace was found from " + empty + " and none was named"));

  // From an explicit start directory the subject changes nothing.
  auto same = none->ForSubject(subject);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Root(), empty);

  auto found = resolveFrom(w.in("ws"), {});
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->CacheWriteRefusal());
}

}  // namespace
}  // namespace vorlane::workspaceconfig
