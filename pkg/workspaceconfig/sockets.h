#pragma once

// The four workspace sockets at which the configuration attaches plug-ins, the three tiers every
// socket and every attachment falls into, and the attachments that return a verdict. The socket
// names come from the plug-in type registry at start-up; everything else is a pure read of a
// configuration passed by value.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/plugintype/plugintype.h"
#include "pkg/workspaceconfig/config.h"

namespace vorlane::workspaceconfig {

// Registers the package's conditions, reads the four socket names from the plug-in type
// registry, fills entryFunctionSockets and parses the built-in trust baseline; a type without a
// socket or a baseline that does not decode stops the program. Part of the
// start-up list.
void Init();

enum SocketTier : uint8_t {
  SocketTierBuildCritical = 0,  // provider bindings, transform governance
  SocketTierVerdict = 1,        // verdict governance, every linter attachment
  SocketTierOutsideBuild = 2,   // importers; any socket no registry row names
};

// A workspace socket, named by the text of its registry row.
class Socket {
 public:
  Socket() = default;
  explicit Socket(std::string name) : name_(std::move(name)) {}
  const std::string& String() const { return name_; }

  // The tier of the first registry row that carries this socket; SocketTierOutsideBuild when
  // none does.
  SocketTier Tier() const;
  // The tier of one attachment on this socket: on the governance socket its role decides
  // (verdict or transform roles), otherwise the socket's tier.
  SocketTier RefTier(const PluginRef& ref) const;

  friend bool operator==(const Socket&, const Socket&) = default;

 private:
  std::string name_;
};

// The four sockets, set once at start-up.
const Socket& SocketProvider();
const Socket& SocketGovernance();
const Socket& SocketLinter();
const Socket& SocketImporter();
// The sockets whose attachments may name an entry function: governance, then linter.
const std::vector<Socket>& entryFunctionSockets();

struct PluginSocket {
  workspaceconfig::Socket Socket;
  std::vector<PluginRef> Refs;
  // The refs at that tier, in list order.
  std::vector<PluginRef> RefsByTier(SocketTier tier) const;
};

struct VerdictAttachment {
  workspaceconfig::Socket Socket;
  PluginRef Ref;
  friend bool operator==(const VerdictAttachment&, const VerdictAttachment&) = default;
};

// provider, governance, linter and importer with their lists, in that order.
std::vector<PluginSocket> PluginSockets(const Config& c);
// The verdict-tier refs of every socket that name a uri: the verdict governance attachments,
// then every linter attachment, each in list order.
std::vector<VerdictAttachment> VerdictAttachments(const Config& c);

namespace detail {
// The four socket names from a registry lookup, in the order governance, linter, importer,
// provider; the first type without a row or with an empty socket is returned as the failure.
struct socketNames {
  std::string governance, linter, importer, provider;
};
using registryLookup = std::function<std::optional<plugintype::Entry>(std::string_view)>;
Result<socketNames> readSocketNames(const registryLookup& lookup);
// Init's body over a given lookup: stops the program with the message when a row is missing.
void initSockets(const registryLookup& lookup);
}  // namespace detail

}  // namespace vorlane::workspaceconfig
