#pragma once

// The registry of plug-in types: the fixed, ordered table that names every kind of plug-in, the
// export each must declare, the workspace socket that binds it, its tier and the exports the host
// calls on it. Constant data, readable from any thread at any time, also during start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::plugintype {

// The value of `plugin_type` in a describe record, of `metadata.pluginType` in a Plugin entity
// and the scope of a plug-in reference "<pluginType>/<name>".
using Type = std::string;
// 0, 1 or 2; the workspace configuration reads it through a socket name.
using Tier = int;
// How plug-ins of a type are attached.
using Mechanism = std::string;
// A governance role ("annotation-transform", "label-transform", "ir-verdict", "render-verdict").
using Role = std::string;

enum class LoadProfile : uint8_t { kBuild = 0, kCLI = 1 };

// The export every plug-in of the type must declare: with IsPrefix any export whose name begins
// with Name does; an empty Name requires nothing.
struct MinExport {
  std::string Name;
  bool IsPrefix = false;
  friend bool operator==(const MinExport&, const MinExport&) = default;
};

struct Entry {
  plugintype::Type Type;
  std::string Label;  // the noun used in messages
  plugintype::MinExport MinExport;
  std::string Socket;  // the workspace-configuration socket binding the type; empty when none
  plugintype::Tier Tier = 0;
  plugintype::Mechanism Mechanism;
  plugintype::LoadProfile LoadProfile = plugintype::LoadProfile::kBuild;
  std::vector<std::string> HostExports;  // the exports the host calls, in order
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The entry of that type, as a copy, so no caller can change the registry; nothing when the
// registry has no such type.
std::optional<Entry> Lookup(std::string_view type);

// Every entry, in the registry's order (copies).
std::vector<Entry> Entries();

}  // namespace vorlane::plugintype
