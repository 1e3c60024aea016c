#pragma once

// The decoded form of a WebAssembly 2.0 module: every section as read, names and custom sections
// kept. Function bodies stay as byte ranges into the module's own copy of its bytes; the validator
// and compiler (compile.h) read them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::wasmrt {

enum class ValType : uint8_t {
  kUnknown = 0,  // the validator's bottom type on a polymorphic stack; never in a module
  kI32 = 0x7F,
  kI64 = 0x7E,
  kF32 = 0x7D,
  kF64 = 0x7C,
  kV128 = 0x7B,
  kFuncRef = 0x70,
  kExternRef = 0x6F,
};

bool IsRefType(ValType t);
bool IsNumType(ValType t);
// "i32", "funcref", ...
const char* ValTypeName(ValType t);

struct FuncType {
  std::vector<ValType> params;
  std::vector<ValType> results;
  friend bool operator==(const FuncType&, const FuncType&) = default;
};

struct Limits {
  uint32_t min = 0;
  std::optional<uint32_t> max;
};

struct TableType {
  ValType elem = ValType::kFuncRef;
  Limits limits;
};

struct MemoryType {
  Limits limits;  // in 64 KiB pages
};

struct GlobalType {
  ValType type = ValType::kI32;
  bool mut = false;
};

enum class ExternKind : uint8_t { kFunc = 0, kTable = 1, kMemory = 2, kGlobal = 3 };

// A constant expression of 2.0: one instruction followed by end.
struct ConstExpr {
  enum class Op : uint8_t { kI32, kI64, kF32, kF64, kRefNull, kRefFunc, kGlobalGet };
  Op op = Op::kI32;
  uint64_t value = 0;  // the constant's bits, or the function / global index
  ValType type = ValType::kI32;  // the value's type (for kRefNull the reference type)
};

struct Import {
  std::string module;
  std::string name;
  ExternKind kind = ExternKind::kFunc;
  uint32_t funcType = 0;
  TableType table;
  MemoryType memory;
  GlobalType global;
};

struct Export {
  std::string name;
  ExternKind kind = ExternKind::kFunc;
  uint32_t index = 0;
};

struct Global {
  GlobalType type;
  ConstExpr init;
};

enum class SegmentMode : uint8_t { kActive, kPassive, kDeclarative };

struct ElemSegment {
  SegmentMode mode = SegmentMode::kActive;
  uint32_t table = 0;
  ConstExpr offset;
  ValType type = ValType::kFuncRef;
  std::vector<ConstExpr> init;
};

struct DataSegment {
  SegmentMode mode = SegmentMode::kActive;
  uint32_t memory = 0;
  ConstExpr offset;
  uint32_t start = 0;  // offset of the bytes in Module::bytes
  uint32_t size = 0;
};

struct LocalRun {
  uint32_t count = 0;
  ValType type = ValType::kI32;
};

struct Function {
  uint32_t type = 0;
  std::vector<LocalRun> locals;
  uint32_t numLocals = 0;  // declared locals, parameters not included
  uint32_t bodyStart = 0;  // first instruction, offset in Module::bytes
  uint32_t bodyEnd = 0;    // one past the final end
};

struct CustomSection {
  std::string name;
  uint32_t start = 0;  // payload after the name, offset in Module::bytes
  uint32_t size = 0;
};

struct Module {
  Bytes bytes;  // the module's binary, owned

  std::vector<FuncType> types;
  std::vector<Import> imports;
  std::vector<Function> functions;  // defined functions only
  std::vector<TableType> tables;    // defined tables only
  std::vector<MemoryType> memories;
  std::vector<Global> globals;
  std::vector<Export> exports;
  std::optional<uint32_t> start;
  std::vector<ElemSegment> elems;
  std::vector<DataSegment> datas;
  std::optional<uint32_t> dataCount;
  std::vector<CustomSection> customs;

  // From the "name" custom section when it is well formed: the module's name and function names.
  // Left empty when decoded with names deferred (DecodeNames reads them then).
  std::string moduleName;
  std::vector<std::pair<uint32_t, std::string>> functionNames;
  bool namesDeferred = false;

  // Counts in each index space, imports first.
  uint32_t numImportedFuncs = 0, numImportedTables = 0, numImportedMemories = 0, numImportedGlobals = 0;

  uint32_t NumFuncs() const { return numImportedFuncs + static_cast<uint32_t>(functions.size()); }
  uint32_t NumTables() const { return numImportedTables + static_cast<uint32_t>(tables.size()); }
  uint32_t NumMemories() const { return numImportedMemories + static_cast<uint32_t>(memories.size()); }
  uint32_t NumGlobals() const { return numImportedGlobals + static_cast<uint32_t>(globals.size()); }

  // Type of function / table / memory / global by index (imports first); the index must exist.
  const FuncType& FuncTypeOf(uint32_t func) const;
  uint32_t FuncTypeIndexOf(uint32_t func) const;
  TableType TableOf(uint32_t table) const;
  MemoryType MemoryOf(uint32_t memory) const;
  GlobalType GlobalOf(uint32_t global) const;

  std::span<const uint8_t> CustomBytes(const CustomSection& c) const {
    return std::span<const uint8_t>(bytes).subspan(c.start, c.size);
  }
};

// A decoding failure: the message and the byte offset it refers to.
class DecodeError final : public ErrorNode {
 public:
  DecodeError(std::string message, size_t offset) : message_(std::move(message)), offset_(offset) {}
  std::string Text() const override;
  const std::string& Message() const { return message_; }
  size_t Offset() const { return offset_; }

 private:
  std::string message_;
  size_t offset_;
};

// Decodes a binary module (structure only; function bodies are checked by Compile). Modules that
// use 128-bit vectors are refused. With deferNames the name section is kept as a custom section
// but not read: names are wanted only when a trap is reported, and reading them is much of the
// cost of loading a saved compiled form.
Result<Module> Decode(std::span<const uint8_t> bytes, bool deferNames = false);

struct ModuleNames {
  std::string module;
  std::vector<std::pair<uint32_t, std::string>> functions;
};
// The names of m, read from its name section now if Decode deferred them.
ModuleNames DecodeNames(const Module& m);

}  // namespace vorlane::wasmrt
