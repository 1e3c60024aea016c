#include <gtest/gtest.h>

#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/resolve_test.h"
#include "platform/base/strings.h"

namespace vorlane::workspaceconfig {
namespace {

using testing::Workspace;
using testing::resolveFrom;

Config withRegistries(std::vector<std::pair<std::string, std::string>> entries) {
  Config c;
  for (auto& [host, name] : entries) c.Registries.push_back(RegistryConfig{.Host = host, .Name = name});
  return c;
}

TEST(Registries, AliasTokens) {
  const Config c = withRegistries({{"one.example.com", "hub"}, {"two.example.com", "hub"}, {"three.example.com", "two.example.com"}});
  auto ambiguous = c.ResolveRegistry("hub");
  ASSERT_FALSE(ambiguous);
  EXPECT_TRUE(Is(ambiguous.error(), Error(ErrAmbiguousRegistryAlias())));
  EXPECT_EQ(ambiguous.error().Text(),
            "registry alias \"hub\" matches 2 hosts ([one.example.com two.example.com]); address the registry by host or "
            "remove the duplicate alias: registry alias matches more than one host");
  // An alias wins over the same text read as a host.
  EXPECT_EQ(c.ResolveRegistry("two.example.com").value(), "three.example.com");
  EXPECT_EQ(c.ResolveRegistry("https://Other.example.com:5000/team/app").value(), "Other.example.com:5000");
  EXPECT_FALSE(c.aliasHost("").value());
}

TEST(Registries, DefaultRegistryResolution) {
  struct Case {
    std::string name, file, env;
    std::string want;     // the resolved default registry
    std::string refusal;  // the whole refusal text; "@" stands for the configuration file
  } cases[] = {
      {"alias", "default_registry: hub\n", "", "hub.example.com", ""},
      {"host with path", "default_registry: reg.example.com/team\n", "", "reg.example.com/team", ""},
      {"alias with path",
       "default_registry: hub/team/apps\n",
       "",
       "",
       "@: default_registry \"hub/team/apps\" is the name of the registries entry \"hub\" followed by a path, and an "
       "entry's name stands for that entry's host alone; write \"hub\" to use the entry, or its host followed by the "
       "path, \"hub.example.com/team/apps\": workspace configuration is invalid"},
      {"alias with bad path",
       "default_registry: hub/Team\n",
       "",
       "",
       "@: default_registry \"hub/Team\" is the name of the registries entry \"hub\" followed by a path, and an entry's "
       "name stands for that entry's host alone; write \"hub\" to use the entry, or its host, \"hub.example.com\", "
       "followed by a repository path: workspace configuration is invalid"},
      {"port 443 in the file", "default_registry: reg.example.com:443\n", "", "", "@: default_registry \"reg.example.com:443\""},
      {"port 443 from the variable", "", "reg.example.com:443", "",
       "the VORLANE_DEFAULT_REGISTRY environment variable: default_registry \"reg.example.com:443\""},
      {"credentials never repeated", "default_registry: https://user:secret@reg.example.com\n", "", "",
       "@: default_registry (a value carrying credentials, not repeated here)"},
  };
  for (const Case& c : cases) {
    Workspace w;
    const std::string file = w.put(".vorlane-config.yaml", "workspace: {}\nregistries:\n  - host: hub.example.com\n    name: hub\n" + c.file);
    auto got = resolveFrom(w.root, {{"VORLANE_DEFAULT_REGISTRY", c.env}});
    if (c.refusal.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
      EXPECT_EQ(got->Config().DefaultRegistry, c.want) << c.name;
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(Is(got.error(), Error(ErrWorkspaceConfigInvalid()))) << c.name;
    EXPECT_TRUE(got.error().Text().starts_with(strings::ReplaceAll(c.refusal, "@", file))) << c.name << ": " << got.error().Text();
    EXPECT_EQ(got.error().Text().find("secret"), std::string::npos) << c.name;
  }
}

TEST(Registries, AmbiguousDefaultRegistryNamesItsFile) {
  Workspace w;
  const std::string file = w.put(".vorlane-config.yaml",
                                 "workspace: {}\ndefault_registry: hub\nregistries:\n  - host: a.example.com\n    name: hub\n"
                                 "  - host: b.example.com\n    name: hub\n");
  auto got = resolveFrom(w.root);
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), Error(ErrAmbiguousRegistryAlias())));
  EXPECT_TRUE(got.error().Text().starts_with(file + ": default_registry: registry alias \"hub\" matches 2 hosts "
                                              "([a.example.com b.example.com])"))
      << got.error().Text();
}

TEST(Registries, LocationsAndConfiguredHosts) {
  Config c = withRegistries({{"hub.example.com", "hub"}, {"mirror.example.com", ""}});
  c.DefaultRegistry = "reg.example.com/team/apps";
  EXPECT_EQ(c.DefaultRegistryLocation(), (registryhost::Location{"reg.example.com", "team/apps"}));
  const struct {
    std::string reference;
    bool want;
  } cases[] = {
      {"reg.example.com/team/apps/x:1", true}, {"mirror.example.com/x", true}, {"hub.example.com/x", true},
      {"Mirror.example.com/x", false},        {"mirror.example.com:443/x", false}, {"elsewhere.example.com/x", false},
      {"", false},
  };
  for (const auto& k : cases) EXPECT_EQ(c.IsConfiguredRegistry(k.reference), k.want) << k.reference;
  c.DefaultRegistry = "hub";
  EXPECT_TRUE(c.IsConfiguredRegistry("hub.example.com/x"));
  c.DefaultRegistry = "hub.example.com";
  EXPECT_EQ(c.DefaultRegistryLocation().Path, "");
}

}  // namespace
}  // namespace vorlane::workspaceconfig
