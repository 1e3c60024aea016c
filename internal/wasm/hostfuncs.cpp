#include "internal/wasm/hostfuncs.h"

#include "internal/wasm/host.h"
#include "internal/wasm/plugin_internal.h"
#include "platform/base/fmt.h"
#include "platform/os/log.h"

namespace vorlane::wasm {

Result<hostFunctionSignature> hostFunctionSignatureFor(std::string_view name) {
  const auto& table = hostFunctionSignatures();
  auto it = table.find(name);
  if (it == table.end()) return std::unexpected(Errorf("no registered signature for host function %s", name));
  return it->second;
}

namespace {

hostFunctionSignature signatureOrFatal(std::string_view name, std::string_view fault) {
  auto sig = hostFunctionSignatureFor(name);
  if (!sig) Fatal(std::string(fault) + std::string(name));
  return *sig;
}

// Host time is counted from entry to exit, also when the handler leaves by an exception.
class hostTimeScope {
 public:
  explicit hostTimeScope(hostTimeAccount& account) : account_(account) { account_.enter(); }
  ~hostTimeScope() { account_.leave(); }
  hostTimeScope(const hostTimeScope&) = delete;
  hostTimeScope& operator=(const hostTimeScope&) = delete;

 private:
  hostTimeAccount& account_;
};

}  // namespace

wasmrt::HostFunc newBoundHostFunction(std::string_view name, hostFunctionHandler handler) {
  const hostFunctionSignature sig = signatureOrFatal(name, "wasm: no registered signature for host function ");
  wasmrt::HostFunc f;
  f.name = std::string(name);
  f.params = sig.params;
  f.results = sig.results;
  // A compiled module, and its host functions, serve every instance made from it: the plug-in
  // is found in the call's context each time.
  f.callback = [name = std::string(name), handler = std::move(handler)](wasmrt::CurrentPlugin& current,
                                                                       std::span<uint64_t> stack) -> Error {
    const os::Context& ctx = current.Context();
    Plugin* p = callingPluginFromContext(ctx);
    if (p == nullptr) return Errorf("wasm: host function %s was called outside a plugin call", name);
    hostTimeScope scope(stateOf(*p).hostTime);
    handler(ctx, *p, current, stack);
    return nullptr;
  };
  return f;
}

wasmrt::HostFunc inertHostFunction(std::string_view name) {
  const hostFunctionSignature sig =
      signatureOrFatal(name, "wasm: describe-only stub requested for host function with no registered signature: ");
  wasmrt::HostFunc f;
  f.name = std::string(name);
  f.params = sig.params;
  f.results = sig.results;
  f.callback = [results = sig.results.size()](wasmrt::CurrentPlugin&, std::span<uint64_t> stack) -> Error {
    for (size_t i = 0; i < results && i < stack.size(); ++i) stack[i] = 0;
    return nullptr;
  };
  return f;
}

// ---- the output host functions ----

std::string levelLabel(uint64_t level) {
  switch (level) {
    case 0: return "trace";
    case 1: return "debug";
    case 2: return "info";
    case 3: return "warn";
    case 4: return "error";
    default: return Sprintf("level=%d", level);
  }
}

void handleVorlaneLog(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack) {
  const uint64_t level = stack[0];
  auto message = current.ReadString(stack[1]);
  if (!message) {
    os::Logf("plugin %q: vorlane_log: memory read failed: %v", p.Name(), message.error());
    return;
  }
  os::Logf("plugin %q [%s] %s", p.Name(), levelLabel(level), *message);
}

void handleVorlaneEmitWarning(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack) {
  static constexpr std::string_view kWhat[] = {"code", "message", "path"};
  std::string parts[3];
  for (int i = 0; i < 3; ++i) {
    auto s = current.ReadString(stack[i]);
    if (!s) {
      os::Logf("plugin %q: vorlane_emit_warning: memory read failed at %s: %v", p.Name(), kWhat[i], s.error());
      return;
    }
    parts[i] = std::move(*s);
  }
  appendWarning(p, Sprintf("plugin %s: %s [code=%s, path=%s]", p.Name(), parts[1], parts[0], parts[2]));
}

void handleCLIWrite(Plugin& p, wasmrt::CurrentPlugin& current, os::Writer* writer, std::string_view hostFunction,
                    std::span<uint64_t> stack) {
  if (writer == nullptr) return;
  const auto offset = static_cast<uint32_t>(stack[0]);
  const auto count = static_cast<uint32_t>(stack[1]);
  auto bytes = current.Read(offset, count);
  if (!bytes) {
    os::Logf("plugin %q: %s: memory read of %d bytes at offset %d out of bounds", p.Name(), hostFunction, count,
             offset);
    return;
  }
  std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (Error err = writer->Write(data)) {
    os::Logf("plugin %q: %s: writing %d bytes to the stream failed: %v", p.Name(), hostFunction, count, err);
  }
}

uint64_t writeEnvelopeBytes(Plugin& p, wasmrt::CurrentPlugin& current, std::span<const uint8_t> encoded) {
  auto offset = current.WriteBytes(encoded);
  if (!offset) {
    os::Logf("plugin %q: source host function: memory write failed: %v", p.Name(), offset.error());
    return 0;
  }
  return *offset;
}

// ---- constructors ----

wasmrt::HostFunc hostFunctionVorlaneLog() {
  return newBoundHostFunction("vorlane_log", [](const os::Context&, Plugin& p, wasmrt::CurrentPlugin& c,
                                                std::span<uint64_t> s) { handleVorlaneLog(p, c, s); });
}

wasmrt::HostFunc hostFunctionVorlaneEmitWarning() {
  return newBoundHostFunction("vorlane_emit_warning", [](const os::Context&, Plugin& p, wasmrt::CurrentPlugin& c,
                                                         std::span<uint64_t> s) { handleVorlaneEmitWarning(p, c, s); });
}

wasmrt::HostFunc hostFunctionVorlaneFetchExternalInput() {
  return newBoundHostFunction("vorlane_fetch_external_input",
                              [](const os::Context& ctx, Plugin& p, wasmrt::CurrentPlugin& c, std::span<uint64_t> s) {
                                handleVorlaneFetchExternalInput(ctx, p, c, s);
                              });
}

wasmrt::HostFunc hostFunctionVorlanePackSource() {
  return newBoundHostFunction("vorlane_pack_source", [](const os::Context&, Plugin& p, wasmrt::CurrentPlugin& c,
                                                        std::span<uint64_t> s) { handleVorlanePackSource(p, c, s); });
}

wasmrt::HostFunc hostFunctionVorlaneReadSourceFile() {
  return newBoundHostFunction("vorlane_read_source_file",
                              [](const os::Context&, Plugin& p, wasmrt::CurrentPlugin& c, std::span<uint64_t> s) {
                                handleVorlaneReadSourceFile(p, c, s);
                              });
}

wasmrt::HostFunc hostFunctionVorlaneParseSource() {
  return newBoundHostFunction("vorlane_parse_source",
                              [](const os::Context& ctx, Plugin& p, wasmrt::CurrentPlugin& c, std::span<uint64_t> s) {
                                handleVorlaneParseSource(ctx, p, c, s);
                              });
}

wasmrt::HostFunc hostFunctionCLIWriteStdout() {
  return newBoundHostFunction("vorlane_cli_write_stdout",
                              [](const os::Context&, Plugin& p, wasmrt::CurrentPlugin& c, std::span<uint64_t> s) {
                                handleCLIWrite(p, c, stateOf(p).stdoutWriter.get(), "vorlane_cli_write_stdout", s);
                              });
}

wasmrt::HostFunc hostFunctionCLIWriteStderr() {
  return newBoundHostFunction("vorlane_cli_write_stderr",
                              [](const os::Context&, Plugin& p, wasmrt::CurrentPlugin& c, std::span<uint64_t> s) {
                                handleCLIWrite(p, c, stateOf(p).stderrWriter.get(), "vorlane_cli_write_stderr", s);
                              });
}

// ---- builders ----

namespace {

wasmrt::HostFunc declaredHostFunction(const std::string& name) {
  if (name == "vorlane_log") return hostFunctionVorlaneLog();
  if (name == "vorlane_emit_warning") return hostFunctionVorlaneEmitWarning();
  if (name == "vorlane_fetch_external_input") return hostFunctionVorlaneFetchExternalInput();
  if (name == "vorlane_pack_source") return hostFunctionVorlanePackSource();
  if (name == "vorlane_read_source_file") return hostFunctionVorlaneReadSourceFile();
  if (name == "vorlane_parse_source") return hostFunctionVorlaneParseSource();
  Fatal("wasm: hostFunctionsForDeclared called with name not in allowlist-builder set: " + name);
}

}  // namespace

std::vector<wasmrt::HostFunc> hostFunctionsForDeclared(const std::vector<std::string>& names) {
  std::vector<wasmrt::HostFunc> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(declaredHostFunction(n));
  return out;
}

std::vector<wasmrt::HostFunc> hostFunctionsForDeclaredCLI(const std::vector<std::string>& names) {
  std::vector<wasmrt::HostFunc> out;
  out.reserve(names.size());
  for (const std::string& n : names) {
    if (n == "vorlane_cli_write_stdout") out.push_back(hostFunctionCLIWriteStdout());
    else if (n == "vorlane_cli_write_stderr") out.push_back(hostFunctionCLIWriteStderr());
    else out.push_back(declaredHostFunction(n));
  }
  return out;
}

std::vector<wasmrt::HostFunc> describeOnlyHostFunctions(const std::vector<std::string>& names) {
  std::vector<wasmrt::HostFunc> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(inertHostFunction(n));
  return out;
}

}  // namespace vorlane::wasm
