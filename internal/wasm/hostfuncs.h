#pragma once

// The eight host functions a guest imports from "extism:host/user": their binding (the calling
// plug-in found through the call's context, host time accounted, arguments read from the guest's
// blocks, a reply written back), the three builders of the load profiles, and the handlers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/host.h"
#include "internal/wasm/plugin.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/io.h"
#include "platform/wasmrt/plugin.h"

namespace vorlane::wasm {

// A failure that knows its reply code (one of abi/hostfuncerror.h); its text and its chain are
// those of Err.
class CodedHostError final : public ErrorNode {
 public:
  CodedHostError(std::string code, Error err) : Code(std::move(code)), Err(std::move(err)) {}
  std::string Text() const override { return Err.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }

  std::string Code;
  Error Err;
};

Result<hostFunctionSignature> hostFunctionSignatureFor(std::string_view name);

// A host function's work, given the calling plug-in; it answers in the stack and never fails the call.
using hostFunctionHandler =
    std::function<void(const os::Context& ctx, Plugin& plugin, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack)>;
wasmrt::HostFunc newBoundHostFunction(std::string_view name, hostFunctionHandler handler);

wasmrt::HostFunc hostFunctionVorlaneLog();
wasmrt::HostFunc hostFunctionVorlaneEmitWarning();
wasmrt::HostFunc hostFunctionVorlaneFetchExternalInput();
wasmrt::HostFunc hostFunctionVorlanePackSource();
wasmrt::HostFunc hostFunctionVorlaneReadSourceFile();
wasmrt::HostFunc hostFunctionVorlaneParseSource();
wasmrt::HostFunc hostFunctionCLIWriteStdout();
wasmrt::HostFunc hostFunctionCLIWriteStderr();
// A stub with the name's signature that writes 0 into its results and does nothing else.
wasmrt::HostFunc inertHostFunction(std::string_view name);

// The builders of the build, cli and describe profiles, over the names a module imports.
std::vector<wasmrt::HostFunc> hostFunctionsForDeclared(const std::vector<std::string>& names);
std::vector<wasmrt::HostFunc> hostFunctionsForDeclaredCLI(const std::vector<std::string>& names);
std::vector<wasmrt::HostFunc> describeOnlyHostFunctions(const std::vector<std::string>& names);

std::string levelLabel(uint64_t level);

// The handlers.
void handleVorlaneLog(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack);
void handleVorlaneEmitWarning(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack);
void handleCLIWrite(Plugin& p, wasmrt::CurrentPlugin& current, os::Writer* writer, std::string_view hostFunction,
                    std::span<uint64_t> stack);
void handleVorlaneFetchExternalInput(const os::Context& ctx, Plugin& p, wasmrt::CurrentPlugin& current,
                                     std::span<uint64_t> stack);
void handleVorlanePackSource(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack);
void handleVorlaneReadSourceFile(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack);
void handleVorlaneParseSource(const os::Context& ctx, Plugin& p, wasmrt::CurrentPlugin& current,
                              std::span<uint64_t> stack);

// Hands an encoded reply to the guest: the new block's offset, or 0 (and a log line) when it
// cannot be written.
uint64_t writeEnvelopeBytes(Plugin& p, wasmrt::CurrentPlugin& current, std::span<const uint8_t> encoded);

// The source host functions' path handling, exposed for their tests.
struct resolvedPath {
  std::string path;
  std::string code;  // empty on success
  Error err;
};
resolvedPath resolveUnderSourceRoot(const Plugin& p, std::string_view path);
Error sourceFileReadable(const Plugin& p, std::string_view platformPath, std::string_view guestPath);

}  // namespace vorlane::wasm
