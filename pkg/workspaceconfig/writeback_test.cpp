#include "pkg/workspaceconfig/writeback.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/resolved.h"
#include "pkg/workspaceconfig/workspace_test.h"
#include "pkg/writescope/writescope.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/json/writer.h"
#include "platform/testsupport/peer.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;

const std::string kGolden = "pkg/workspaceconfig/testdata/writeback/";

// A removal's answer in words, for comparisons.
std::string said(const Result<bool>& r) { return r ? (*r ? "removed" : "nothing removed") : r.error().Text(); }

std::string writebackReadFile(const std::string& path) { return os::ReadTextFile(path).value_or("<unreadable>"); }

// Compares with the golden file; VORLANE_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& name, const std::string& got) {
  const std::string path = kGolden + name;
  if (os::Getenv("VORLANE_UPDATE_GOLDEN") == "1") {
    ASSERT_FALSE(os::WriteFile(path, got, 0644));
    return;
  }
  EXPECT_EQ(got, writebackReadFile(path)) << name;
}

RegistryConfig registry(std::string host, std::string name = "") {
  RegistryConfig r;
  r.Host = std::move(host);
  r.Name = std::move(name);
  return r;
}

Config captured() {
  Config c;
  PluginRef helm;
  helm.URI = "provider/helm:1.0.0";
  helm.Capability = "kubernetes";
  PluginRefWith with;
  with.Settings.Set("zeta", types::Any(std::string("z")));
  with.Settings.Set("alpha", types::Any(std::string("a")));
  with.PinnedSources = {{"x.yaml", "never written"}};
  helm.With = with;
  PluginRef labels;
  labels.URI = "oci://registry.example.com/plugins/labels:2.0.0";
  labels.Role = "label-transform";
  PluginRef verdict;
  verdict.URI = "oci://registry.example.com/plugins/policy:1.0.0";
  verdict.Role = "render-verdict";
  PluginRef linter;
  linter.URI = "oci://registry.example.com/plugins/publishing:1.2.0";
  c.Plugins.Providers = {helm};
  c.Plugins.Governance = {labels, verdict};
  c.Plugins.Linter = {linter};
  c.Workspace.CatalogDirs = std::vector<std::string>{"/work/catalog", "/work/shared"};
  return c;
}

// Before-and-after fixtures: comments above and beside untouched keys stay, key order stays, the
// edited list is written afresh (its inner comments go).
TEST(ConfigWriteBackTest, EditsKeepEverythingTheyDoNotTouch) {
  struct Case {
    std::string fixture, after;
    std::function<Error(const std::string&)> edit;
  } cases[] = {
      {"registry-upsert", "registry-upsert.after.yaml",
       [](const std::string& p) {
         RegistryConfig r = registry("new.example.com", "new");
         r.TrustedIdentities = {{"ci@example.com", "", "https://issuer.example"}};
         r.Signing.Required = true;
         return UpsertRegistry(os::Background(), p, r);
       }},
      {"provider-upsert", "provider-upsert.after.yaml",
       [](const std::string& p) { return UpsertProviderBinding(os::Background(), p, "compose", "provider/compose:1.0.0"); }},
      {"linter-remove", "linter-remove.after.yaml",
       [](const std::string& p) {
         auto r = RemovePluginSocketRef(os::Background(), p, "linter", "publishing");
         return r ? Error() : r.error();
       }},
      {"capture", "capture.after.yaml", [](const std::string& p) { return CaptureBuildCritical(os::Background(), p, captured(), false); }},
      {"capture", "capture-all.after.yaml", [](const std::string& p) { return CaptureBuildCritical(os::Background(), p, captured(), true); }},
  };
  for (const auto& c : cases) {
    Workspace ws;
    const std::string path = ws.put(".vorlane-config.yaml", writebackReadFile(kGolden + c.fixture + ".before.yaml"));
    ASSERT_FALSE(c.edit(path)) << c.after;
    const std::string once = writebackReadFile(path);
    expectGolden(c.after, once);
    // The same edit on its own output gives the same bytes.
    ASSERT_FALSE(c.edit(path)) << c.after;
    EXPECT_EQ(writebackReadFile(path), once) << c.after;
  }
}

// The value our edit left at path in text, as a document of its own; nothing when the key is gone.
std::optional<std::string> valueAt(const std::string& text, const std::vector<std::string>& path, int indent) {
  auto doc = yaml::Parse(text);
  if (!doc || (*doc)->content.empty()) return std::nullopt;
  const yaml::Node* m = (*doc)->content[0].get();
  for (const std::string& key : path) {
    const yaml::Node* next = nullptr;
    for (size_t i = 0; m != nullptr && i + 1 < m->content.size(); i += 2) {
      if (m->content[i]->value == key) next = m->content[i + 1].get();
    }
    if (next == nullptr) return std::nullopt;
    m = next;
  }
  auto encoded = yaml::Encode(*m, indent);
  return encoded ? std::optional<std::string>(*encoded) : std::nullopt;
}

// The same edit done on yaml.v3's nodes (tools/oracles/yaml, mode setkey): the original document
// read by yaml.v3, the edited key given the value our edit wrote, encoded by yaml.v3 at the same
// indentation, gives our bytes.
TEST(ConfigWriteBackTest, SameEditOnYAMLv3NodesGivesTheSameBytes) {
  struct Case {
    std::string before;
    std::vector<std::string> path;
    int indent;
    std::function<Error(const std::string&)> edit;
  } cases[] = {
      {writebackReadFile(kGolden + "registry-upsert.before.yaml"), {"registries"}, 2,
       [](const std::string& p) { return UpsertRegistry(os::Background(), p, registry("new.example.com", "new")); }},
      {writebackReadFile(kGolden + "provider-upsert.before.yaml"), {"plugins", "providers"}, 4,
       [](const std::string& p) { return UpsertProviderBinding(os::Background(), p, "compose", "provider/compose:1.0.0"); }},
      {writebackReadFile(kGolden + "linter-remove.before.yaml"), {"plugins", "linter"}, 2,
       [](const std::string& p) {
         auto r = RemovePluginSocketRef(os::Background(), p, "linter", "publishing");
         return r ? Error() : r.error();
       }},
      {writebackReadFile(kGolden + "registry-upsert.before.yaml"), {"registries"}, 2,
       [](const std::string& p) {
         auto r = RemoveRegistry(os::Background(), p, "old.example.com");
         return r ? Error() : r.error();
       }},
      {"workspace: {}\n# note\nplugins: {}\n", {"plugins", "cli"}, 4,
       [](const std::string& p) { return UpsertCLIPluginRef(os::Background(), p, "oci://r.example.com/cli/x:1.0.0", "sha256:" + std::string(64, 'a')); }},
  };
  std::string request;
  std::vector<std::string> ours;
  for (const auto& c : cases) {
    Workspace ws;
    const std::string path = ws.put(".vorlane-config.yaml", c.before);
    ASSERT_FALSE(c.edit(path));
    ours.push_back(writebackReadFile(path));
    std::string body = "{\"doc\":";
    json::AppendString(body, c.before);
    body += ",\"path\":[";
    for (size_t i = 0; i < c.path.size(); ++i) {
      if (i > 0) body += ",";
      json::AppendString(body, c.path[i]);
    }
    body += "],\"value\":";
    if (auto v = valueAt(ours.back(), c.path, c.indent)) {
      json::AppendString(body, *v);
    } else {
      body += "null";
    }
    body += "}";
    request += "setkey " + std::to_string(c.indent) + " " + std::to_string(body.size()) + "\n" + body;
  }
  auto got = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/yaml", request);
  ASSERT_TRUE(got.has_value()) << "the reference program did not run";
  size_t at = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const size_t nl = got->find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    const size_t len = std::stoul(got->substr(at, nl - at));
    const std::string answer = got->substr(nl + 1, len);
    at = nl + 1 + len;
    EXPECT_EQ("ok\n" + ours[i], answer) << "case " << i;
  }
}

TEST(ConfigWriteBackTest, UpsertOnAMissingFileSeedsIt) {
  Workspace ws;
  const std::string path = ws.in("home/.config/vorlane/config.yaml");
  ASSERT_FALSE(UpsertRegistry(os::Background(), path, registry("registry.example.com")));
  EXPECT_EQ(writebackReadFile(path), "workspace: {}\nregistries:\n    - host: registry.example.com\n");
  EXPECT_EQ(os::Stat(path)->Perm & 0777, 0644u);
  EXPECT_EQ(os::Stat(ws.in("home/.config/vorlane"))->Perm & 0777, 0755u);

  // The dry-run variants give the seeded document and create nothing.
  const std::string other = ws.in("elsewhere/config.yaml");
  auto doc = ProviderBindingDocument(other, "kubernetes", "provider/helm:1.0.0");
  ASSERT_TRUE(doc.has_value()) << doc.error().Text();
  EXPECT_EQ(*doc, "workspace: {}\nplugins:\n    providers:\n        - uri: provider/helm:1.0.0\n          capability: kubernetes\n");
  auto reg = RegistryDocument(other, registry("r.example.com"));
  ASSERT_TRUE(reg.has_value());
  auto att = PluginSocketRefDocument(other, "governance", "oci://r.example.com/labels:1.0.0", "label-transform");
  ASSERT_TRUE(att.has_value());
  EXPECT_FALSE(os::Stat(ws.in("elsewhere")).has_value());
}

// The wait for the file's lock is the caller's: an ended context writes nothing.
TEST(ConfigWriteBackTest, AnEndedContextStopsTheWrite) {
  Workspace ws;
  const std::string path = ws.in("home/.config/vorlane/config.yaml");
  auto stopped = os::WithCancel(os::Background());
  stopped.cancel();
  Error err = UpsertRegistry(stopped.ctx, path, registry("registry.example.com"));
  EXPECT_TRUE(Is(err, os::Canceled())) << err.Text();
  EXPECT_FALSE(os::Stat(path).has_value());
}

TEST(ConfigWriteBackTest, RegistryUpsertsMatchHostsByTheirCanonicalSpelling) {
  Workspace ws;
  const std::string path = ws.put(".vorlane-config.yaml",
                                  "registries:\n  - host: registry.example.com\n    name: team\n    advisory: true\n  - host: b.example.com\n");
  // The same host: replaced in place, whole.
  ASSERT_FALSE(UpsertRegistry(os::Background(), path, registry("registry.example.com", "team")));
  EXPECT_EQ(writebackReadFile(path), "registries:\n  - host: registry.example.com\n    name: team\n  - host: b.example.com\n");
  // Spelled otherwise, the same host is found, but the stored spelling would then not be the
  // canonical one the layer validation asks for: refused, nothing written.
  {
    const auto before = ws.everything();
    Error err = UpsertRegistry(os::Background(), path, registry("Registry.Example.com:443", "team"));
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Text().starts_with("workspaceconfig: merged config failed validation: ")) << err.Text();
    EXPECT_EQ(ws.everything(), before);
    auto doc = RegistryDocument(path, registry("Registry.Example.com:443"));
    ASSERT_FALSE(doc.has_value());
  }

  // The alias of another host: E0226, the file byte for byte as it was.
  const auto before = ws.everything();
  Error taken = UpsertRegistry(os::Background(), path, registry("c.example.com", "team"));
  ASSERT_TRUE(taken);
  EXPECT_TRUE(Is(taken, Error(ErrDuplicateRegistryAlias())));
  EXPECT_EQ(taken.Text(),
            "workspaceconfig: registry alias \"team\" is already used by host \"registry.example.com\"; choose a different "
            "alias or address that host directly: registry alias is already used by another host");
  EXPECT_EQ(ws.everything(), before);
  // An entry equal to the stored one still rewrites the file, to the same bytes.
  ASSERT_FALSE(UpsertRegistry(os::Background(), path, registry("b.example.com")));
  EXPECT_EQ(ws.everything(), before);
}

TEST(ConfigWriteBackTest, PluginUpsertsRepointTheirEntry) {
  Workspace ws;
  const std::string path = ws.put(".vorlane-config.yaml",
                                  "plugins:\n"
                                  "  providers:\n"
                                  "    - uri: provider/helm:1.0.0\n"
                                  "      capability: kubernetes\n"
                                  "      with:\n"
                                  "        settings:\n"
                                  "          a: 1\n"
                                  "  governance:\n"
                                  "    - uri: oci://r.example.com/labels:1.0.0\n"
                                  "      role: label-transform\n"
                                  "  importer:\n"
                                  "    - uri: oci://r.example.com/importers/compose:0.1.0\n"
                                  "  cli:\n"
                                  "    - uri: oci://r.example.com/cli/hello:1.0.0\n"
                                  "      digest: sha256:1111111111111111111111111111111111111111111111111111111111111111\n");
  ASSERT_FALSE(UpsertProviderBinding(os::Background(), path, "kubernetes", "provider/helm:2.0.0"));
  ASSERT_FALSE(UpsertPluginSocketRef(os::Background(), path, "governance", "oci://r.example.com/labels:1.0.0", "annotation-transform"));
  ASSERT_FALSE(UpsertPluginSocketRef(os::Background(), path, "importer", "oci://r.example.com/importers/compose:0.2.0", ""));
  ASSERT_FALSE(UpsertCLIPluginRef(os::Background(), path, "oci://r.example.com/cli/hello:1.1.0",
                                  "sha256:2222222222222222222222222222222222222222222222222222222222222222"));
  EXPECT_EQ(writebackReadFile(path),
            "plugins:\n"
            "  providers:\n"
            "    - uri: provider/helm:2.0.0\n"
            "      capability: kubernetes\n"
            "      with:\n"
            "        settings:\n"
            "          a: 1\n"
            "  governance:\n"
            "    - uri: oci://r.example.com/labels:1.0.0\n"
            "      role: label-transform\n"
            "  importer:\n"
            "    - uri: oci://r.example.com/importers/compose:0.2.0\n"
            "  cli:\n"
            "    - uri: oci://r.example.com/cli/hello:1.1.0\n"
            "      digest: sha256:2222222222222222222222222222222222222222222222222222222222222222\n");
}

TEST(ConfigWriteBackTest, RemovalsMatchByShortNameAndCapability) {
  Workspace ws;
  const std::string body =
      "plugins:\n"
      "  providers:\n"
      "    - uri: provider/helm:1.0.0\n"
      "      capability: kubernetes\n"
      "    - uri: provider/compose:1.0.0\n"
      "      capability: compose\n"
      "  governance:\n"
      "    - uri: oci://a.example.com/team/labels:1.0.0\n"
      "      role: label-transform\n"
      "    - uri: oci://b.example.com/labels\n"
      "      role: annotation-transform\n"
      "    - uri: oci://b.example.com/other:2.0.0\n"
      "      role: label-transform\n"
      "  cli:\n"
      "    - uri: oci://a.example.com/cli/hello:1.0.0\n"
      "      digest: sha256:1111111111111111111111111111111111111111111111111111111111111111\n";
  const std::string path = ws.put(".vorlane-config.yaml", body);
  EXPECT_EQ(said(RemovePluginSocketRef(os::Background(), path, "governance", "labels")), "removed");
  EXPECT_EQ(said(RemoveProviderBinding(os::Background(), path, "compose")), "removed");  // by capability
  EXPECT_EQ(said(RemoveCLIPluginRef(os::Background(), path, "hello")), "removed");
  EXPECT_EQ(writebackReadFile(path),
            "plugins:\n"
            "  providers:\n"
            "    - uri: provider/helm:1.0.0\n"
            "      capability: kubernetes\n"
            "  governance:\n"
            "    - uri: oci://b.example.com/other:2.0.0\n"
            "      role: label-transform\n");
  // Nothing matches: nothing removed, nothing written.
  const auto before = ws.everything();
  EXPECT_EQ(said(RemovePluginSocketRef(os::Background(), path, "governance", "Other")), "nothing removed");
  EXPECT_EQ(said(RemoveProviderBinding(os::Background(), path, "oci://a.example.com/x")), "nothing removed");
  EXPECT_EQ(ws.everything(), before);

  // Without plugins, or without a file at all.
  const std::string bare = ws.put("bare/.vorlane-config.yaml", "offline: true\n");
  EXPECT_EQ(said(RemoveCLIPluginRef(os::Background(), bare, "hello")), "nothing removed");
  EXPECT_EQ(said(RemoveRegistry(os::Background(), bare, "r.example.com")), "nothing removed");
  EXPECT_EQ(said(RemoveProviderBinding(os::Background(), ws.in("none/config.yaml"), "x")), "nothing removed");
  EXPECT_FALSE(os::Stat(ws.in("none")).has_value());
  EXPECT_EQ(writebackReadFile(bare), "offline: true\n");
}

TEST(ConfigWriteBackTest, RegistryRemovalResolvesAliasesInTheFile) {
  Workspace ws;
  const std::string path = ws.put(".vorlane-config.yaml",
                                  "registries:\n  - host: a.example.com\n    name: team\n  - host: b.example.com\n    name: team\n"
                                  "  - host: c.example.com\n    name: solo\n");
  const auto before = ws.everything();
  auto ambiguous = RemoveRegistry(os::Background(), path, "team");
  ASSERT_FALSE(ambiguous.has_value());
  EXPECT_TRUE(Is(ambiguous.error(), Error(ErrAmbiguousRegistryAlias())));
  EXPECT_EQ(ws.everything(), before);
  EXPECT_EQ(said(RemoveRegistry(os::Background(), path, "solo")), "removed");
  EXPECT_EQ(said(RemoveRegistry(os::Background(), path, "B.EXAMPLE.COM")), "removed");
  EXPECT_EQ(said(RemoveRegistry(os::Background(), path, "A.example.com")), "removed");
  EXPECT_EQ(writebackReadFile(path), "{}\n");
}

// Every refusal leaves the file exactly as it was and nothing beside it.
TEST(ConfigWriteBackTest, FailuresLeaveTheFileAsItWas) {
  struct Case {
    std::string name, content, message;
    std::function<Error(const std::string&)> edit;
  } cases[] = {
      {"empty file", "", "workspaceconfig: %s: top-level document is not a mapping",
       [](const std::string& p) { return UpsertRegistry(os::Background(), p, registry("r.example.com")); }},
      {"only comments", "# nothing yet\n", "workspaceconfig: %s: top-level document is not a mapping",
       [](const std::string& p) { return UpsertCLIPluginRef(os::Background(), p, "oci://r/x:1", "sha256:1"); }},
      {"merged result invalid", "workspace: {}\n", "workspaceconfig: merged config failed validation: ",
       [](const std::string& p) { return UpsertPluginSocketRef(os::Background(), p, "governance", "oci://r.example.com/x:1.0.0", "no-such-role"); }},
      {"existing file invalid", "offline: maybe\n", "",
       [](const std::string& p) { return UpsertRegistry(os::Background(), p, registry("r.example.com")); }},
      {"top-level list", "- a\n- b\n", "",
       [](const std::string& p) { return UpsertRegistry(os::Background(), p, registry("r.example.com")); }},
  };
  for (const auto& c : cases) {
    Workspace ws;
    const std::string path = ws.put(".vorlane-config.yaml", c.content);
    const auto before = ws.everything();
    Error err = c.edit(path);
    ASSERT_TRUE(err) << c.name;
    if (!c.message.empty()) {
      const std::string want = c.message.find("%s") == std::string::npos ? c.message : Sprintf(c.message, path);
      EXPECT_TRUE(err.Text().starts_with(want)) << c.name << ": " << err.Text();
    }
    EXPECT_EQ(ws.everything(), before) << c.name;
  }
  // Arguments are checked before anything is read.
  EXPECT_EQ(UpsertRegistry(os::Background(), "/nonexistent/x", RegistryConfig{}).Text(), "workspaceconfig: UpsertRegistry: registry host is required");
  EXPECT_EQ(RemoveRegistry(os::Background(), "/nonexistent/x", "").error().Text(), "workspaceconfig: RemoveRegistry: token is required");
  EXPECT_EQ(PluginSocketRefDocument("/nonexistent/x", "", "u", "").error().Text(),
            "a plugin attachment needs both the socket it attaches to and the plugin identity to attach");
}

TEST(ConfigWriteBackTest, FileKeepsItsModeAndItsLink) {
  Workspace ws;
  const std::string real = ws.put("config/shared.yaml", "offline: true\n");
  ASSERT_FALSE(os::Chmod(real, 0600));
  ws.link("config/shared.yaml", "root/.vorlane-config.yaml");
  const std::string link = ws.in(".vorlane-config.yaml");
  ASSERT_FALSE(UpsertRegistry(os::Background(), link, registry("r.example.com")));
  EXPECT_TRUE(os::Lstat(link)->IsSymlink());
  EXPECT_EQ(writebackReadFile(real), "offline: true\nregistries:\n    - host: r.example.com\n");
  EXPECT_EQ(os::Stat(real)->Perm & 0777, 0600u);
}

// Two processes adding different registries to one file at once: every entry lands.
TEST(ConfigWriteBackTest, ConcurrentWritersBothKeepTheirEdits) {
  Workspace ws;
  const std::string path = ws.put(".vorlane-config.yaml", "workspace: {}\n");
  constexpr int kEach = 8;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        if (UpsertRegistry(os::Background(), path, registry("p" + std::to_string(p) + "-" + std::to_string(i) + ".example.com"))) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string got = writebackReadFile(path);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kEach; ++i) {
      const std::string host = "p" + std::to_string(p) + "-" + std::to_string(i) + ".example.com";
      EXPECT_NE(got.find("host: " + host + "\n"), std::string::npos) << host;
    }
  }
  EXPECT_EQ(os::ReadDir(ws.root)->size(), 1u);  // no temporary file left beside it
}

TEST(ConfigWriteBackTest, CaptureThatAddsNothingStillRewrites) {
  Workspace ws;
  const std::string path = ws.put(".vorlane-config.yaml", "offline:    true   # spaced out\n");
  ASSERT_FALSE(CaptureBuildCritical(os::Background(), path, Config{}, false));
  EXPECT_EQ(writebackReadFile(path), "offline: true # spaced out\n");
  // An effective list that is present and empty is written as such.
  Config none;
  none.Workspace.CatalogDirs = std::vector<std::string>{};
  ASSERT_FALSE(CaptureBuildCritical(os::Background(), path, none, false));
  EXPECT_EQ(writebackReadFile(path), "offline: true # spaced out\nworkspace:\n    catalog_dirs: []\n");
}

std::map<std::string, std::string> kNoEnv;

ResolvedWorkspace resolvedWith(const Workspace& ws, std::string platform, std::map<std::string, std::string> env,
                               Marker marker = Marker::kConfig) {
  detail::resolvedFields f;
  f.root = ws.root;
  f.marker = marker;
  f.platform = std::move(platform);
  f.lookup = [env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  return newResolvedWorkspace(std::move(f));
}

TEST(ConfigWriteBackTest, DestinationsFollowTheOperationAndTheFlags) {
  Workspace ws;
  const auto w = resolvedWith(ws, "linux", {{"HOME", "/home/u"}});
  const std::string local = ws.in(".vorlane-config.yaml");
  const std::string global = "/home/u/.config/vorlane/config.yaml";
  struct Case {
    ConfigOperation op;
    bool global, workspace;
    std::string want;
  } cases[] = {
      {ConfigOpProviderBinding, false, false, local}, {ConfigOpSocketAttachment, false, false, local},
      {ConfigOpRegistry, false, false, global},       {ConfigOpCLIPlugin, false, false, global},
      {ConfigOpRegistry, false, true, local},         {ConfigOpProviderBinding, true, false, global},
  };
  for (const auto& c : cases) {
    auto got = w.WriteDestination(c.op, c.global, c.workspace);
    ASSERT_TRUE(got.has_value()) << c.op << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.op << " " << c.global << c.workspace;
  }
  EXPECT_EQ(w.WriteDestination(ConfigOpRegistry, true, true).error().Text(),
            "workspaceconfig: --global and --workspace cannot be combined; choose at most one");
  // VORLANE_CONFIG is the global file, unchanged.
  EXPECT_EQ(*resolvedWith(ws, "linux", {{"VORLANE_CONFIG", "rel/cfg.yaml"}}).GlobalConfigFile(), "rel/cfg.yaml");
  auto none = resolvedWith(ws, "windows", {{"HOME", "/home/u"}}).WriteDestination(ConfigOpRegistry, false, false);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(),
            "no location resolves for the global configuration file: pass --config, or set the VORLANE_CONFIG environment "
            "variable, or APPDATA on Windows / XDG_CONFIG_HOME or HOME elsewhere");
  // The workspace file behind a link out of the root is refused.
  ws.file("outside/cfg.yaml", "{}\n");
  ws.link(ws.at("outside/cfg.yaml"), "root/.vorlane-config.yaml");
  auto out = w.WriteDestination(ConfigOpProviderBinding, false, false);
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(Is(out.error(), Error(writescope::ErrWriteLeadsOutOfWorkspace())));
}

TEST(ConfigWriteBackTest, MachineLocations) {
  Workspace ws;
  const auto w = resolvedWith(ws, "linux", {{"HOME", "/home/u"}});
  EXPECT_EQ(*w.MachineCacheRoot(), "/home/u/.cache/vorlane");
  auto artifacts = w.MachineArtifactCache();
  ASSERT_TRUE(artifacts.has_value());
  EXPECT_EQ(artifacts->second, "artifacts");
  EXPECT_EQ(*w.CommandExtensionCache(), (std::pair<std::string, std::string>{ws.root, ".vorlane/cache"}));
  const auto nowhere = resolvedWith(ws, "linux", {{"HOME", "/home/u"}}, Marker::kNoWorkspace);
  EXPECT_EQ(*nowhere.CommandExtensionCache(), *nowhere.MachineArtifactCache());
  auto unresolved = resolvedWith(ws, "linux", {}).MachineArtifactCache();
  ASSERT_FALSE(unresolved.has_value());
  EXPECT_TRUE(unresolved.error().Text().starts_with("no machine-wide cache location resolves: ")) << unresolved.error().Text();
}

}  // namespace
}  // namespace vorlane::workspaceconfig
