#pragma once

// Where each effective setting of a resolved workspace came from: its value as displayed, the
// layer that decided it and the place in that layer's file. A key is attributed to the highest
// layer that writes it, whatever it writes; a list and its _append companion count as one key;
// signing.required names the first layer that turned it on, since none can turn it off.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"
#include "pkg/yamlpos/yamlpos.h"

namespace vorlane::workspaceconfig {

inline constexpr std::string_view kDefaultsLabel = "(built-in defaults)";

enum OriginKind : uint8_t { OriginDefaults = 0, OriginFile = 1, OriginEnv = 2, OriginFlag = 3 };

struct ValueOrigin {
  std::string Field;   // the dotted key
  std::string Value;   // the effective value as displayed
  std::string Source;  // the deciding layer's label
  std::optional<yamlpos::FieldSpan> Position;  // only for a file source, where the key stands

  // The kind of Source and its name (the path, the variable, the whole flag; empty for the
  // defaults).
  std::pair<OriginKind, std::string> Layer() const;
  friend bool operator==(const ValueOrigin&, const ValueOrigin&) = default;
};

// One row of the key table.
struct originField {
  std::string_view name;
  bool scalar = true;
  std::string (*display)(const Config& c);
};
// The keys in their answer order: the scalars, then the lists and maps.
const std::vector<originField>& originFields();

// The prefix naming where default_registry was set: "<file>: ", "the <VAR> environment variable: "
// or nothing for the defaults.
std::string defaultRegistryLayer(const std::vector<std::string>& files, const EnvLookup& lookup, const Config& composed);
// Resolves default_registry of the composed value in place and checks it.
Error resolveDefaultRegistry(Config& c, const std::vector<std::string>& files, const EnvLookup& lookup);

}  // namespace vorlane::workspaceconfig
