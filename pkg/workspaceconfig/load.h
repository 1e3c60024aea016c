#pragma once

// Reading one configuration file: a few targeted shape checks that name a precise remedy, then the
// schema, then checks of single values. Every shape or value refusal wraps workspace-config-invalid
// (E0224); a failure to read, parse or decode carries the underlying error instead.
//
// Overlaying is decoding into a copy of the starting value: a key the document writes replaces the
// value, a block is merged key by key, a list is replaced whole, and what it does not write stays.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

// The file alone over the built-in defaults, with its value checks and its workspace.releases
// anchored to the file; the defaults when the file does not exist.
Result<Config> load(const std::string& path);
// The file over composed (which is not changed); a missing file is a read failure. The value
// checks are load's, which the resolver always runs on the same file first.
Result<Config> loadOverlayInto(const std::string& path, const Config& composed);

// The shape checks in order, then the schema; the first refusal. An empty document passes at once.
Error validateBytes(std::string_view bytes, std::string_view path);

// The targeted checks over the document as a generic value.
Error checkConfigShape(const types::Any& doc, std::string_view path);
Error checkRegistryHosts(const types::Any& doc, std::string_view path);
Error checkProviderBindingForms(const types::Any& doc, std::string_view path);
Error checkVerdictAttachmentsNamePlugin(const types::Any& doc, std::string_view path);

// The value checks, also used by the environment bindings and the CI overlay.
Error validateArtifactCacheDir(std::string_view dir);
Error validateSigningKinds(const std::vector<std::string>& kinds);

}  // namespace vorlane::workspaceconfig
