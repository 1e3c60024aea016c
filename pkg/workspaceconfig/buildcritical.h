#pragma once

// Build-critical settings: the plug-in bindings of the sockets that shape rendered output and the
// catalog directories. A build is reproducible only when the workspace's own files carry them;
// the ones that reach a build only from the per-user global file are found here.

#include <string>
#include <vector>

#include "pkg/workspaceconfig/config.h"

namespace vorlane::workspaceconfig {

// One socket's bindings as the configuration holds them, the _append additions composed.
struct socketField {
  std::string Key;  // the key under plugins
  std::vector<PluginRef> Refs;
  friend bool operator==(const socketField&, const socketField&) = default;
};

// A build-critical binding only the global file contributes.
struct BuildCriticalBinding {
  std::string Field;     // "plugins.<key>" or "workspace.catalog_dirs"
  std::string Identity;  // a binding's label, or the directory as composed
  friend bool operator==(const BuildCriticalBinding&, const BuildCriticalBinding&) = default;
};

// The four sockets in table order. With all false only build-critical references are kept and a
// socket that keeps none is left out; with all true every reference of every socket, all four
// sockets listed.
std::vector<socketField> buildCriticalSocketFields(bool all, const Config& c);

// The identity two bindings share when they are the same binding: a provider binding's
// capability; for any other socket uri, capability and function joined with NUL bytes.
std::string providerBindingKey(const PluginRef& ref);
std::string pluginAttachmentKey(const PluginRef& ref);
// "capability %q (%s)", "capability %q" or "uri %q".
std::string pluginRefLabel(const PluginRef& ref);

// The references of full whose identity (by the rule of key) is not among other's.
std::vector<BuildCriticalBinding> globalOnlyRefs(const std::string& key, const std::vector<PluginRef>& full,
                                                 const std::vector<PluginRef>& other);

// The warning a build prints for the bindings, with its line feed.
std::string BuildCriticalWarning(const std::vector<BuildCriticalBinding>& bindings);

}  // namespace vorlane::workspaceconfig
