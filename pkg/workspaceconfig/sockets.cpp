#include "pkg/workspaceconfig/sockets.h"

#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/signing.h"
#include "platform/base/fmt.h"

namespace vorlane::workspaceconfig {

namespace {

// Written once by Init, before any command runs; only read afterwards.
struct socketTable {
  Socket provider, governance, linter, importer;
  std::vector<Socket> entryFunction;
};
socketTable sockets;

}  // namespace

namespace detail {

Result<socketNames> readSocketNames(const registryLookup& lookup) {
  socketNames out;
  const std::pair<std::string_view, std::string*> order[] = {
      {"governance", &out.governance}, {"linter", &out.linter}, {"importer", &out.importer},
      {"provider", &out.provider}};
  for (const auto& [type, into] : order) {
    auto entry = lookup(type);
    if (!entry || entry->Socket.empty()) {
      return std::unexpected(New("workspaceconfig: no workspace socket for plugin type " + std::string(type)));
    }
    *into = entry->Socket;
  }
  return out;
}

void initSockets(const registryLookup& lookup) {
  auto names = readSocketNames(lookup);
  if (!names) Fatal(names.error().Text());
  sockets.governance = Socket(names->governance);
  sockets.linter = Socket(names->linter);
  sockets.importer = Socket(names->importer);
  sockets.provider = Socket(names->provider);
  sockets.entryFunction = {sockets.governance, sockets.linter};
}

}  // namespace detail

void Init() {
  detail::registerConditions();
  detail::initSockets([](std::string_view type) { return plugintype::Lookup(type); });
  detail::initBaseline();
}

const Socket& SocketProvider() { return sockets.provider; }
const Socket& SocketGovernance() { return sockets.governance; }
const Socket& SocketLinter() { return sockets.linter; }
const Socket& SocketImporter() { return sockets.importer; }
const std::vector<Socket>& entryFunctionSockets() { return sockets.entryFunction; }

SocketTier Socket::Tier() const {
  for (const plugintype::Entry& e : plugintype::Entries()) {
    if (e.Socket.empty() || e.Socket != name_) continue;
    switch (e.Tier) {
      case 0: return SocketTierBuildCritical;
      case 1: return SocketTierVerdict;
      default: return SocketTierOutsideBuild;
    }
  }
  return SocketTierOutsideBuild;
}

SocketTier Socket::RefTier(const PluginRef& ref) const {
  if (*this == SocketGovernance()) {
    if (ref.Role == "ir-verdict" || ref.Role == "render-verdict") return SocketTierVerdict;
    if (ref.Role == "label-transform" || ref.Role == "annotation-transform") return SocketTierBuildCritical;
  }
  return Tier();
}

std::vector<PluginRef> PluginSocket::RefsByTier(SocketTier tier) const {
  std::vector<PluginRef> out;
  for (const PluginRef& r : Refs) {
    if (Socket.RefTier(r) == tier) out.push_back(r);
  }
  return out;
}

std::vector<PluginSocket> PluginSockets(const Config& c) {
  return {
      {SocketProvider(), c.Plugins.Providers},
      {SocketGovernance(), c.Plugins.Governance},
      {SocketLinter(), c.Plugins.Linter},
      {SocketImporter(), c.Plugins.Importer},
  };
}

std::vector<VerdictAttachment> VerdictAttachments(const Config& c) {
  std::vector<VerdictAttachment> out;
  for (const PluginSocket& s : PluginSockets(c)) {
    for (PluginRef& r : s.RefsByTier(SocketTierVerdict)) {
      if (!r.URI.empty()) out.push_back({s.Socket, std::move(r)});
    }
  }
  return out;
}

}  // namespace vorlane::workspaceconfig
