#include "pkg/workspaceconfig/overlay.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/workspace_test.h"

namespace vorlane::workspaceconfig {
namespace {

EnvLookup env(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(EnvOverlay, BooleanRule) {
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"1", true},  {"true", true},   {"TRUE", true},     {"True", true},    {"0", false},
      {"false", false}, {"FALSE", false}, {" true", std::nullopt}, {"true ", std::nullopt}, {"yes", std::nullopt},
      {"2", std::nullopt},
  };
  for (const auto& [value, want] : cases) {
    bool into = !want.value_or(false);
    Error err = applyBool(value, into);
    if (want) {
      EXPECT_FALSE(err) << value;
      EXPECT_EQ(into, *want) << value;
    } else {
      ASSERT_TRUE(err) << value;
      EXPECT_EQ(err.Text(), "invalid boolean \"" + value + "\" (use true, false, 1, or 0)");
    }
  }
}

TEST(EnvOverlay, ListRule) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a;;b;", {"a", "b"}},
      {";", {}},
      {";;", {}},
      {" a ; b", {" a ", " b"}},  // pieces are not trimmed
      {"rel/dir;/abs/dir", {"rel/dir", "/abs/dir"}},
      {"one", {"one"}},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(splitPathList(value), want) << value;

  // A value made only of separators gives a present, empty list: no local catalog at all.
  Config c = Defaults();
  c.Workspace.CatalogDirs = std::vector<std::string>{"/w/lib", "/w/appended"};
  auto applied = applyEnvOverlay(c, env({{"VORLANE_CATALOG_DIRS", ";"}}));
  ASSERT_TRUE(applied);
  ASSERT_TRUE(c.Workspace.CatalogDirs);
  EXPECT_TRUE(c.Workspace.CatalogDirs->empty());
}

TEST(EnvOverlay, EveryBindingInTableOrder) {
  std::map<std::string, std::string, std::less<>> vars = {
      {"VORLANE_DEFAULT_REGISTRY", "reg.example"},
      {"VORLANE_OFFLINE", "1"},
      {"VORLANE_AUTO_PULL", "true"},
      {"VORLANE_ARTIFACT_CACHE_DIR", "var/cache"},
      {"VORLANE_CATALOG_DIRS", "a;b"},
      {"VORLANE_SIGNING_FULCIO_URL", "http://fulcio.local"},  // no https rule here
      {"VORLANE_SIGNING_REKOR_URL", "r"},
      {"VORLANE_SIGNING_TIMESTAMP_URL", "t"},
      {"VORLANE_SKIP_SIGNATURE_VERIFICATION", "0"},
      {"VORLANE_SIGNING_KEY_PATH", "k.pem"},
      {"VORLANE_SIGNING_REQUIRED", "false"},
      {"VORLANE_SIGNING_KINDS", "Component;all"},
      {"VORLANE_UNBOUND", "x"},
  };
  Config c = Defaults();
  c.SkipSignatureVerification = true;
  c.Workspace.Releases.Set("/w/r.yaml", ReleaseCatalogConfig{std::vector<std::string>{"/w/v"}, {}, {}, {}});
  auto applied = applyEnvOverlay(c, env(vars));
  ASSERT_TRUE(applied) << applied.error().Text();
  std::vector<std::string> names;
  for (const envBinding& b : envBindings()) names.emplace_back(b.Variable);
  EXPECT_EQ(*applied, names);
  EXPECT_EQ(names.size(), vars.size() - 1);
  EXPECT_EQ(c.DefaultRegistry, "reg.example");
  EXPECT_TRUE(c.Offline);
  EXPECT_TRUE(c.AutoPull);
  EXPECT_EQ(c.ArtifactCacheDir, "var/cache");
  EXPECT_EQ(c.Workspace.CatalogDirs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.Workspace.Releases.Find("/w/r.yaml")->CatalogDirs, (std::vector<std::string>{"/w/v"}));
  EXPECT_EQ(c.Signing.FulcioURL, "http://fulcio.local");
  EXPECT_EQ(c.Signing.KeyPath, "k.pem");
  EXPECT_FALSE(c.SkipSignatureVerification);
  EXPECT_EQ(c.Signing.Kinds, (std::vector<std::string>{"Component", "all"}));
  EXPECT_EQ(envBindings()[4].Key, "workspace.catalog_dirs");
  EXPECT_EQ(envBindings()[4].Kind, BindingKind::kList);
}

TEST(EnvOverlay, EmptyValueIsUnset) {
  Config c = Defaults();
  c.Offline = true;
  auto applied = applyEnvOverlay(c, env({{"VORLANE_OFFLINE", ""}, {"VORLANE_CATALOG_DIRS", ""}}));
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->empty());
  EXPECT_TRUE(c.Offline);
  EXPECT_FALSE(c.Workspace.CatalogDirs);
}

TEST(EnvOverlay, RefusalsNameTheVariable) {
  struct Case {
    std::string variable, value, message;
    bool invalid;
  };
  const std::vector<Case> cases = {
      {"VORLANE_OFFLINE", " true", "invalid boolean \" true\" (use true, false, 1, or 0)", false},
      {"VORLANE_ARTIFACT_CACHE_DIR", "/abs/cache",
       "artifact_cache_dir \"/abs/cache\" must be a workspace-relative path, not an absolute one; write it relative "
       "to the workspace root (for example `.vorlane/cache`): workspace configuration is invalid",
       true},
      {"VORLANE_SIGNING_KINDS", "Component;recipe",
       "signing.kinds entry \"recipe\" is not a signable artifact kind; use a catalog entity or plugin kind, or "
       "\"all\" for every kind: workspace configuration is invalid",
       true},
  };
  for (const Case& c : cases) {
    Config cfg = Defaults();
    auto applied = applyEnvOverlay(cfg, env({{c.variable, c.value}}));
    ASSERT_FALSE(applied) << c.variable;
    EXPECT_EQ(applied.error().Text(), "the " + c.variable + " environment variable: " + c.message);
    EXPECT_EQ(Is(applied.error(), ErrWorkspaceConfigInvalid()), c.invalid) << c.variable;
    EXPECT_EQ(cfg.ArtifactCacheDir, Defaults().ArtifactCacheDir);  // a refused value changes nothing
    EXPECT_EQ(cfg.Signing.Kinds, Defaults().Signing.Kinds);
  }
}

TEST(FlagOverlay, OfflineFlagOverTheVariable) {
  testing::Workspace w;
  Config c = Defaults();
  ASSERT_TRUE(applyEnvOverlay(c, env({{"VORLANE_OFFLINE", "1"}})));
  ASSERT_TRUE(c.Offline);
  const ResolvedWorkspace ws = w.resolved(c);
  const FlagOverlay flags{"", false};
  const ResolvedWorkspace flagged = ws.WithFlags(flags);
  EXPECT_FALSE(flagged.Config().Offline);
  EXPECT_EQ(flagged.Flags(), flags);
  EXPECT_TRUE(ws.Config().Offline);  // the given workspace is never changed
  EXPECT_EQ(flags.Args(), (std::vector<std::string>{"--offline=false"}));
  EXPECT_EQ((FlagOverlay{"/etc/v.yaml", true}.Args()), (std::vector<std::string>{"--config=/etc/v.yaml", "--offline=true"}));
  Config applied = Defaults();
  EXPECT_EQ(applyFlagOverlay(applied, FlagOverlay{"", true}), (std::vector<std::string>{"--offline"}));
  EXPECT_TRUE(applied.Offline);
}

TEST(FlagOverlay, ConfigOnly) {
  testing::Workspace w;
  const ResolvedWorkspace ws = w.resolved(Defaults());
  const FlagOverlay flags{"/etc/vorlane.yaml", std::nullopt};
  EXPECT_EQ(flags.Args(), (std::vector<std::string>{"--config=/etc/vorlane.yaml"}));
  const ResolvedWorkspace same = ws.WithFlags(flags);
  EXPECT_EQ(same.Config(), ws.Config());
  EXPECT_EQ(same.Flags(), FlagOverlay{});  // nothing recorded
  EXPECT_TRUE(FlagOverlay{}.Args().empty());
}

TEST(FlagOverlay, Lookup) {
  const EnvLookup base = env({{"VORLANE_CONFIG", "/from/env.yaml"}, {"HOME", "/home/u"}});
  // Without a path the base lookup is handed back as it is.
  const EnvLookup plain = FlagOverlay{}.Lookup(base);
  EXPECT_EQ(plain.target_type(), base.target_type());
  EXPECT_EQ(plain("VORLANE_CONFIG"), "/from/env.yaml");
  const EnvLookup over = FlagOverlay{"/from/flag.yaml", std::nullopt}.Lookup(base);
  EXPECT_EQ(over("VORLANE_CONFIG"), "/from/flag.yaml");
  EXPECT_EQ(over("HOME"), "/home/u");
  EXPECT_EQ(over("XDG_CONFIG_HOME"), std::nullopt);
  // No base: the process environment.
  EXPECT_TRUE(FlagOverlay{}.Lookup(nullptr));
}

}  // namespace
}  // namespace vorlane::workspaceconfig
