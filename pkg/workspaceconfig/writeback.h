#pragma once

// The configuration writer: one edit of one configuration file on a user's behalf. The file is
// read (or seeded), validated as a layer, edited on its YAML node tree at the one key concerned
// (every other key keeps its place, style and comments), validated again and written whole
// through a temporary file and a rename, only when the edit changed something. Every failure
// leaves the file as it was.
//
// Writers of one file are serialised by an advisory lock held from the reading to the rename.
// The lock is taken on a file named after the configuration path under the per-user cache root
// (the temporary directory when none resolves), never on the configuration file itself: the
// rename replaces that file, and nothing is left beside it in the user's tree. The wait for the
// lock ends with the caller's context.

#include <string>
#include <string_view>

#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::workspaceconfig {

// What a write records, which decides where it goes by default.
enum ConfigOperation : int {
  ConfigOpRegistry = 0,
  ConfigOpProviderBinding = 1,
  ConfigOpSocketAttachment = 2,
  ConfigOpCLIPlugin = 3,
};
enum ConfigNature : int {
  NatureMachine = 0,
  NatureWorkspace = 1,
};
ConfigNature Nature(ConfigOperation op);

// ---- Upserts and removals: each reads and writes path.
Error UpsertRegistry(const os::Context& ctx, const std::string& path, const RegistryConfig& entry);
Error UpsertProviderBinding(const os::Context& ctx, const std::string& path, std::string_view capability, std::string_view plugin);
Error UpsertPluginSocketRef(const os::Context& ctx, const std::string& path, std::string_view socket, std::string_view uri, std::string_view role);
Error UpsertCLIPluginRef(const os::Context& ctx, const std::string& path, std::string_view uri, std::string_view digest);
Result<bool> RemoveCLIPluginRef(const os::Context& ctx, const std::string& path, std::string_view query);
Result<bool> RemovePluginSocketRef(const os::Context& ctx, const std::string& path, std::string_view socket, std::string_view query);
Result<bool> RemoveProviderBinding(const os::Context& ctx, const std::string& path, std::string_view query);
Result<bool> RemoveRegistry(const os::Context& ctx, const std::string& path, std::string_view token);

// ---- The same upserts for a dry run: the bytes that would be written; the disk is not touched.
Result<std::string> RegistryDocument(const std::string& path, const RegistryConfig& entry);
Result<std::string> ProviderBindingDocument(const std::string& path, std::string_view capability, std::string_view plugin);
Result<std::string> PluginSocketRefDocument(const std::string& path, std::string_view socket, std::string_view uri,
                                            std::string_view role);

// Writes the build-critical socket fields of effective (every reference with all) and its
// workspace.catalog_dirs, when it has that list, into path; always rewrites the file.
Error CaptureBuildCritical(const os::Context& ctx, const std::string& path, const Config& effective, bool all);

// The global-location failure.
const Error& ErrNoGlobalConfigLocation();

}  // namespace vorlane::workspaceconfig
