#include "pkg/workspaceconfig/sockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::workspaceconfig {
namespace {

PluginRef ref(std::string uri, std::string role = "", std::string capability = "", std::string function = "") {
  return {std::move(uri), std::move(capability), std::move(function), std::move(role), std::nullopt};
}

TEST(Sockets, NamesFromTheRegistry) {
  EXPECT_EQ(SocketProvider().String(), "provider");
  EXPECT_EQ(SocketGovernance().String(), "governance");
  EXPECT_EQ(SocketLinter().String(), "linter");
  EXPECT_EQ(SocketImporter().String(), "importer");
  ASSERT_EQ(entryFunctionSockets().size(), 2u);
  EXPECT_EQ(entryFunctionSockets()[0], SocketGovernance());
  EXPECT_EQ(entryFunctionSockets()[1], SocketLinter());
}

TEST(Sockets, AMissingRowIsReportedInOrder) {
  const auto without = [](std::string missing, bool emptySocket) {
    return [=](std::string_view type) -> std::optional<plugintype::Entry> {
      auto e = plugintype::Lookup(type);
      if (type != missing) return e;
      if (!emptySocket) return std::nullopt;
      e->Socket.clear();
      return e;
    };
  };
  for (const char* type : {"governance", "linter", "importer", "provider"}) {
    for (bool emptySocket : {false, true}) {
      auto got = detail::readSocketNames(without(type, emptySocket));
      ASSERT_FALSE(got) << type;
      EXPECT_EQ(got.error().Text(), std::string("workspaceconfig: no workspace socket for plugin type ") + type);
    }
  }
  // With every row missing, governance is the one named: it is read first.
  auto none = detail::readSocketNames([](std::string_view) { return std::optional<plugintype::Entry>(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "workspaceconfig: no workspace socket for plugin type governance");
}

TEST(SocketsDeathTest, AMissingRowStopsStartUp) {
  EXPECT_DEATH(detail::initSockets([](std::string_view type) -> std::optional<plugintype::Entry> {
                 if (type == "importer") return std::nullopt;
                 return plugintype::Lookup(type);
               }),
               "workspaceconfig: no workspace socket for plugin type importer");
}

TEST(Sockets, TierOfASocket) {
  struct Case {
    std::string socket;
    SocketTier want;
  };
  const std::vector<Case> cases = {
      {"provider", SocketTierBuildCritical}, {"governance", SocketTierBuildCritical},
      {"linter", SocketTierVerdict},         {"importer", SocketTierOutsideBuild},
      {"cli", SocketTierOutsideBuild},       {"parser", SocketTierOutsideBuild},
      {"pipeline-step", SocketTierOutsideBuild}, {"providers", SocketTierOutsideBuild},
      {"", SocketTierOutsideBuild},
  };
  for (const auto& c : cases) EXPECT_EQ(Socket(c.socket).Tier(), c.want) << c.socket;
}

TEST(Sockets, TierOfAnAttachment) {
  struct Case {
    Socket socket;
    std::string role;
    SocketTier want;
  };
  const std::vector<Case> cases = {
      {SocketGovernance(), "ir-verdict", SocketTierVerdict},
      {SocketGovernance(), "render-verdict", SocketTierVerdict},
      {SocketGovernance(), "label-transform", SocketTierBuildCritical},
      {SocketGovernance(), "annotation-transform", SocketTierBuildCritical},
      {SocketGovernance(), "", SocketTierBuildCritical},
      {SocketGovernance(), "IR-Verdict", SocketTierBuildCritical},
      {SocketLinter(), "label-transform", SocketTierVerdict},
      {SocketLinter(), "", SocketTierVerdict},
      {SocketProvider(), "ir-verdict", SocketTierBuildCritical},
      {SocketImporter(), "render-verdict", SocketTierOutsideBuild},
      {Socket("cli"), "ir-verdict", SocketTierOutsideBuild},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.socket.RefTier(ref("u", c.role)), c.want) << c.socket.String() << " " << c.role;
  }
}

TEST(Sockets, SocketsOfAConfiguration) {
  Config c;
  c.Plugins.Providers = {ref("provider/helm", "", "kubernetes")};
  c.Plugins.Governance = {ref("g1", "label-transform"), ref("g2", "ir-verdict")};
  c.Plugins.GovernanceAppend = {ref("folded-elsewhere", "ir-verdict")};
  c.Plugins.Linter = {ref("l1")};
  c.Plugins.Importer = {ref("importer/compose")};
  c.Plugins.CLI = {{"c", "sha256:x"}};
  const std::vector<PluginSocket> got = PluginSockets(c);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Socket, SocketProvider());
  EXPECT_EQ(got[0].Refs, c.Plugins.Providers);
  EXPECT_EQ(got[1].Socket, SocketGovernance());
  EXPECT_EQ(got[1].Refs, c.Plugins.Governance);
  EXPECT_EQ(got[2].Socket, SocketLinter());
  EXPECT_EQ(got[3].Socket, SocketImporter());
  EXPECT_EQ(got[1].RefsByTier(SocketTierBuildCritical), std::vector<PluginRef>{ref("g1", "label-transform")});
  EXPECT_EQ(got[1].RefsByTier(SocketTierVerdict), std::vector<PluginRef>{ref("g2", "ir-verdict")});
  EXPECT_TRUE(got[1].RefsByTier(SocketTierOutsideBuild).empty());
  EXPECT_EQ(got[3].RefsByTier(SocketTierOutsideBuild).size(), 1u);
  EXPECT_TRUE(PluginSockets(Config{})[0].Refs.empty());
}

TEST(Sockets, VerdictAttachments) {
  Config c;
  c.Plugins.Linter = {ref("linter/a"), ref("linter/b", "label-transform")};
  c.Plugins.Governance = {ref("governance/rv", "render-verdict"), ref("", "ir-verdict", "by-capability"),
                          ref("governance/t", "annotation-transform"), ref("", "ir-verdict", "", "verdict_only")};
  c.Plugins.Providers = {ref("provider/helm", "ir-verdict", "kubernetes")};
  c.Plugins.Importer = {ref("importer/x", "render-verdict")};
  const std::vector<VerdictAttachment> want = {
      {SocketGovernance(), ref("governance/rv", "render-verdict")},
      {SocketLinter(), ref("linter/a")},
      {SocketLinter(), ref("linter/b", "label-transform")},
  };
  EXPECT_EQ(VerdictAttachments(c), want);

  // The same plug-in at both verdict roles is listed twice.
  Config twice;
  twice.Plugins.Governance = {ref("governance/p", "ir-verdict"), ref("governance/p", "render-verdict")};
  EXPECT_EQ(VerdictAttachments(twice).size(), 2u);
  EXPECT_TRUE(VerdictAttachments(Config{}).empty());
}

TEST(Sockets, GovernanceLists) {
  PluginsConfig p;
  p.Governance = {ref("a", "label-transform"), ref("b", "ir-verdict"), ref("c", "annotation-transform"),
                  ref("d", "render-verdict"), ref("e"), ref("f", "ir-verdict")};
  p.GovernanceAppend = {ref("z", "ir-verdict")};
  auto uris = [](const std::vector<PluginRef>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs) out.push_back(r.URI);
    return out;
  };
  EXPECT_EQ(uris(p.TransformGovernanceRefs()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(uris(p.VerdictGovernanceRefs()), (std::vector<std::string>{"b", "d", "f"}));
  EXPECT_EQ(uris(p.GovernanceRefsForRole("ir-verdict")), (std::vector<std::string>{"b", "f"}));
  EXPECT_EQ(uris(p.GovernanceRefsForRole("")), (std::vector<std::string>{"e"}));
  EXPECT_TRUE(p.GovernanceRefsForRole("IR-verdict").empty());
}

}  // namespace
}  // namespace vorlane::workspaceconfig
