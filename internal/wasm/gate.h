#pragma once

// The invocation gate: the host calls an export other than describe only when the plug-in's
// describe record declares it, and an export named by identifier only when the identifier has a
// name. The describe gate itself is on the Loader (loader.h).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "internal/wasm/describe.h"
#include "internal/wasm/host.h"
#include "internal/wasm/plugin.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/context.h"

namespace vorlane::wasm {

// What a status-returning invocation hands back: the status the export ended with and its output.
struct ExportStatus {
  uint32_t Status = 0;
  Bytes Output;
};

// The record passed is the one the describe gate returned for this plug-in.
Result<Bytes> InvokeExport(const os::Context& ctx, Plugin& plugin, const HostExport& exportId,
                           std::span<const uint8_t> input, const PluginDescriptor& record);
// The same, handing back a non-zero status instead of failing on it.
Result<ExportStatus> InvokeExportStatus(const os::Context& ctx, Plugin& plugin, const HostExport& exportId,
                                        std::span<const uint8_t> input, const PluginDescriptor& record);
// The authored name when one is given (a binding's or step's `function`), else the identifier.
Result<Bytes> InvokeAuthoredExport(const os::Context& ctx, Plugin& plugin, const HostExport& exportId,
                                   std::string_view authored, const PluginDescriptor& record,
                                   std::span<const uint8_t> input);
// Any declared export by name, handing back its status.
Result<ExportStatus> InvokeNamedExportStatus(const os::Context& ctx, Plugin& plugin, std::string_view exportName,
                                             std::span<const uint8_t> input, const PluginDescriptor& record);

Error ensureListed(const Plugin& plugin, const HostExport& exportId);
Error ensureDeclared(const Plugin& plugin, std::string_view exportName, const PluginDescriptor& record);
bool hasExport(const PluginDescriptor& record, std::string_view exportName);

// The describe output read leniently (unknown keys skipped), then validated.
Result<PluginDescriptor> parseAndValidateDescriptor(std::span<const uint8_t> output, std::string_view pluginName);
// The type a load site expects against the type the plug-in reports.
Error gateExpectedType(std::string_view pluginName, std::string_view expected, const PluginDescriptor& record);

}  // namespace vorlane::wasm
