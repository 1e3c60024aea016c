#include "internal/wasm/imports.h"

#include <algorithm>
#include <array>

#include "internal/wasm/host.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"

namespace vorlane::wasm {

namespace {

constexpr std::array<uint8_t, 4> wasmMagicBytes = {0x00, 0x61, 0x73, 0x6D};
constexpr std::array<uint8_t, 4> wasmVersionV1 = {0x01, 0x00, 0x00, 0x00};

constexpr uint8_t kImportSectionID = 2;
constexpr uint8_t kImportKindFunc = 0, kImportKindTable = 1, kImportKindMemory = 2, kImportKindGlobal = 3;

}  // namespace

Result<readResult<uint32_t>> readUleb128(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (size_t k = 0;; ++k) {
    if (k == 5) return std::unexpected(New("uleb128 exceeds 32-bit range (more than 5 bytes)"));
    if (k >= bytes.size()) return std::unexpected(New("uleb128 truncated"));
    const uint8_t b = bytes[k];
    const unsigned shift = 7 * static_cast<unsigned>(k);
    // At shift 28 only the low four bits still land below bit 32; the rest are dropped.
    value |= static_cast<uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return readResult<uint32_t>{value, k + 1};
  }
}

Result<readResult<std::string>> readWasmName(std::span<const uint8_t> bytes) {
  auto length = readUleb128(bytes);
  if (!length) return std::unexpected(Errorf("name length: %w", length.error()));
  const size_t left = bytes.size() - length->consumed;
  if (length->value > left) {
    return std::unexpected(Errorf("name payload of %d bytes overruns available %d", length->value, left));
  }
  std::span<const uint8_t> name = bytes.subspan(length->consumed, length->value);
  return readResult<std::string>{std::string(name.begin(), name.end()), length->consumed + length->value};
}

Result<size_t> skipLimits(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(New("limits truncated at flags byte"));
  const uint8_t flags = bytes[0];
  size_t at = 1;
  auto min = readUleb128(bytes.subspan(at));
  if (!min) return std::unexpected(Errorf("limits min: %w", min.error()));
  at += min->consumed;
  if ((flags & 0x01) != 0) {
    auto max = readUleb128(bytes.subspan(at));
    if (!max) return std::unexpected(Errorf("limits max: %w", max.error()));
    at += max->consumed;
  }
  return at;
}

Result<std::vector<functionImport>> parseImportSection(std::span<const uint8_t> payload) {
  auto count = readUleb128(payload);
  if (!count) return std::unexpected(Errorf("import count: %w", count.error()));
  size_t at = count->consumed;
  // The declared count reserves nothing: a count past the entries present fails at the first
  // missing one, having built only what was read.
  std::vector<functionImport> out;
  for (uint32_t i = 0; i < count->value; ++i) {
    auto module = readWasmName(payload.subspan(at));
    if (!module) return std::unexpected(Errorf("import %d module name: %w", i, module.error()));
    at += module->consumed;
    auto field = readWasmName(payload.subspan(at));
    if (!field) return std::unexpected(Errorf("import %d field name: %w", i, field.error()));
    at += field->consumed;
    if (at >= payload.size()) return std::unexpected(Errorf("import %d descriptor truncated", i));
    const uint8_t kind = payload[at++];
    switch (kind) {
      case kImportKindFunc: {
        auto typeIndex = readUleb128(payload.subspan(at));
        if (!typeIndex) return std::unexpected(Errorf("import %d function type index: %w", i, typeIndex.error()));
        at += typeIndex->consumed;
        out.push_back(functionImport{std::move(module->value), std::move(field->value)});
        break;
      }
      case kImportKindTable: {
        if (at >= payload.size()) return std::unexpected(Errorf("import %d table descriptor truncated", i));
        ++at;  // the reference type
        auto limits = skipLimits(payload.subspan(at));
        if (!limits) return std::unexpected(Errorf("import %d table limits: %w", i, limits.error()));
        at += *limits;
        break;
      }
      case kImportKindMemory: {
        auto limits = skipLimits(payload.subspan(at));
        if (!limits) return std::unexpected(Errorf("import %d memory limits: %w", i, limits.error()));
        at += *limits;
        break;
      }
      case kImportKindGlobal:
        if (payload.size() - at < 2) return std::unexpected(Errorf("import %d global descriptor truncated", i));
        at += 2;  // value type, mutability
        break;
      default:
        return std::unexpected(Errorf("import %d unknown descriptor kind %d", i, kind));
    }
  }
  return out;
}

Result<std::vector<functionImport>> parseFunctionImports(std::span<const uint8_t> module) {
  if (module.size() < 8) {
    return std::unexpected(Errorf("wasm binary too short (%d bytes; need at least 8 for header)", module.size()));
  }
  if (!std::equal(wasmMagicBytes.begin(), wasmMagicBytes.end(), module.begin())) {
    return std::unexpected(Errorf("wasm binary magic mismatch (got %s; want %s)", hex::EncodeToString(module.first(4)),
                                  hex::EncodeToString(wasmMagicBytes)));
  }
  if (!std::equal(wasmVersionV1.begin(), wasmVersionV1.end(), module.begin() + 4)) {
    return std::unexpected(
        Errorf("wasm binary version mismatch (got %s; only 1.0 supported)", hex::EncodeToString(module.subspan(4, 4))));
  }
  size_t at = 8;
  while (at < module.size()) {
    const uint8_t id = module[at++];
    auto size = readUleb128(module.subspan(at));
    if (!size) return std::unexpected(Errorf("wasm section %d size: %w", id, size.error()));
    at += size->consumed;
    const uint64_t end = static_cast<uint64_t>(at) + size->value;
    if (end > module.size()) {
      return std::unexpected(Errorf("wasm section %d size %d overruns binary (end=%d, len=%d)", id, size->value, end,
                                    module.size()));
    }
    std::span<const uint8_t> payload = module.subspan(at, size->value);
    if (id == kImportSectionID) return parseImportSection(payload);
    // Custom and type sections may precede the imports; any later section means there are none.
    if (id != 0 && id != 1) return std::vector<functionImport>{};
    at = static_cast<size_t>(end);
  }
  return std::vector<functionImport>{};
}

Error validateImportModules(std::string_view pluginName, std::span<const uint8_t> module) {
  auto imports = parseFunctionImports(module);
  if (!imports) return Errorf("plugin %q: parsing wasm import section: %w", pluginName, imports.error());
  const auto& allowed = allowedImportModules();
  for (const functionImport& imp : *imports) {
    if (!allowed.contains(imp.Module)) {
      return Errorf("plugin %q imports %s.%s: module %q is not on the import-module allowlist: %w", pluginName,
                    imp.Module, imp.Name, imp.Module, Error(ErrWasmManifestRejected()));
    }
  }
  return nullptr;
}

Result<std::vector<std::string>> DeriveHostFunctions(std::string_view pluginName, std::span<const uint8_t> module) {
  auto imports = parseFunctionImports(module);
  if (!imports) return std::unexpected(Errorf("plugin %q: parsing wasm import section: %w", pluginName, imports.error()));
  std::vector<std::string> names;
  for (functionImport& imp : *imports) {
    if (imp.Module == "extism:host/user") names.push_back(std::move(imp.Name));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vorlane::wasm
