#pragma once

// The host's own reader of a module's import section: before anything compiles a module, it
// refuses function imports from modules the sandbox does not provide and derives the host
// functions the module calls. A small strict reader of the binary format, version 1, that reads
// only up to the import section, copies nothing and checks every read against its slice.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::wasm {

// The two names of one function import, in the order the section lists them (repeats kept).
struct functionImport {
  std::string Module;
  std::string Name;
  friend bool operator==(const functionImport&, const functionImport&) = default;
};

// Refuses a module with a function import from a module outside allowedImportModules
// (wasm-manifest-rejected).
Error validateImportModules(std::string_view pluginName, std::span<const uint8_t> module);

// The distinct names the module imports from "extism:host/user", sorted bytewise.
Result<std::vector<std::string>> DeriveHostFunctions(std::string_view pluginName, std::span<const uint8_t> module);

// The function imports of the module; none when it has no import section (or one that a valid
// module could no longer hold, after a section of id 3 or higher).
Result<std::vector<functionImport>> parseFunctionImports(std::span<const uint8_t> module);
Result<std::vector<functionImport>> parseImportSection(std::span<const uint8_t> payload);

template <class T>
struct readResult {
  T value{};
  size_t consumed = 0;
};
Result<readResult<std::string>> readWasmName(std::span<const uint8_t> bytes);
Result<size_t> skipLimits(std::span<const uint8_t> bytes);
// An unsigned LEB128 number of at most five bytes; bits past the 32nd are dropped.
Result<readResult<uint32_t>> readUleb128(std::span<const uint8_t> bytes);

}  // namespace vorlane::wasm
