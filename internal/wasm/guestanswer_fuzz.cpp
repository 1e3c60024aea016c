// Fuzzing what the host reads of a guest's answers: the describe output (read leniently, then
// validated), a socket's output record (read strictly) and the failure fields it carries. Whatever
// the bytes, each answers a record or a refusal carrying its condition, and never crashes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "internal/startup/startup.h"
#include "internal/wasm/gate.h"
#include "internal/wasm/guestoutput.h"
#include "internal/wasm/host.h"
#include "pkg/plugintype/plugintype.h"

using namespace vorlane;

namespace {

std::string_view cut(std::string_view& rest) {
  const size_t at = rest.find('\0');
  std::string_view head = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startup::Run();
  if (size == 0) return 0;
  const std::span<const uint8_t> body(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto record = wasm::parseAndValidateDescriptor(body, "fuzz");
      if (record && !plugintype::Lookup(record->PluginType)) std::abort();
      if (!record && !Is(record.error(), Error(wasm::ErrWasmManifestRejected()))) std::abort();
      break;
    }
    case 1: {
      abi::ParseOutput out;
      Error err = wasm::DecodeGuestOutputCBOR("parse", body, out);
      if (err) {
        if (!Is(err, Error(wasm::ErrWasmOutputShape()))) std::abort();
        break;
      }
      (void)wasm::GuestDiagnosticSeverities("fuzz", "parse", out.Diagnostics);
      Error raised = wasm::GuestReturnedError("fuzz", "parse", out.Error, "", "");
      if (out.Error.empty() != !raised) std::abort();
      break;
    }
    default: {
      std::string_view rest(reinterpret_cast<const char*>(body.data()), body.size());
      const std::string_view message = cut(rest), code = cut(rest), shortCode = cut(rest);
      Error raised = wasm::GuestReturnedError("fuzz", "call", message, code, shortCode);
      if (message.empty() != !raised) std::abort();
      if (raised && !Is(raised, Error(wasm::ErrWasmGuestError()))) std::abort();
      break;
    }
  }
  return 0;
}
