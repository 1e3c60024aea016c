// Fuzzing the import reader, which reads every plug-in module before anything else does: whatever
// the bytes (truncated numbers, sizes past the end, huge counts), it answers imports or an error,
// reads nothing outside its slice, and builds no more than it read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "internal/startup/startup.h"
#include "internal/wasm/host.h"
#include "internal/wasm/imports.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startup::Run();
  const std::span<const uint8_t> module(data, size);
  auto imports = wasm::parseFunctionImports(module);
  auto names = wasm::DeriveHostFunctions("fuzz", module);
  const Error refused = wasm::validateImportModules("fuzz", module);
  if (imports.has_value() != names.has_value()) std::abort();
  if (!imports) {
    if (!refused) std::abort();
    return 0;
  }
  size_t built = 0;
  bool allAllowed = true;
  for (const auto& imp : *imports) {
    built += imp.Module.size() + imp.Name.size() + 3;  // two names and a kind byte at least
    allAllowed = allAllowed && wasm::allowedImportModules().contains(imp.Module);
  }
  if (built > size) std::abort();
  if (allAllowed != !refused) std::abort();
  if (!std::is_sorted(names->begin(), names->end()) ||
      std::adjacent_find(names->begin(), names->end()) != names->end()) {
    std::abort();
  }
  return 0;
}
