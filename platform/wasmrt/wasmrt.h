#pragma once

// The WebAssembly engine: compile a module once (decode, validate fully, translate each function to
// the slot-addressed internal code of ops.h), keep or save the compiled form, instantiate it in a
// Store and call its exports. A Store serves one thread at a time; its interrupt flag may be set
// from any thread and stops a running call at the next function entry or loop iteration.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/wasmrt/module.h"
#include "platform/wasmrt/region.h"

namespace vorlane::wasmrt {

// Changes whenever the compiled form's layout or instruction set changes; saved forms of another
// version are refused.
inline constexpr uint32_t kEngineVersion = 3;

// ---- Values ----

// A value with its type. Numbers are kept as their bits (f32 in the low half); a reference is 0 for
// null, the FuncInst's address for a funcref, and a non-zero host-chosen number for an externref.
struct Value {
  ValType type = ValType::kI32;
  uint64_t bits = 0;

  static Value I32(uint32_t v) { return {ValType::kI32, v}; }
  static Value I64(uint64_t v) { return {ValType::kI64, v}; }
  static Value F32Bits(uint32_t v) { return {ValType::kF32, v}; }
  static Value F64Bits(uint64_t v) { return {ValType::kF64, v}; }
  static Value F32(float v);
  static Value F64(double v);
  static Value Null(ValType ref) { return {ref, 0}; }

  uint32_t AsI32() const { return static_cast<uint32_t>(bits); }
  uint64_t AsI64() const { return bits; }
  float AsF32() const;
  double AsF64() const;
};

// ---- Traps ----

enum class TrapCode : uint8_t {
  kUnreachable,
  kIntegerDivideByZero,
  kIntegerOverflow,
  kInvalidConversion,
  kOutOfBoundsMemory,
  kOutOfBoundsTable,
  kUndefinedElement,
  kUninitializedElement,
  kIndirectCallTypeMismatch,
  kCallStackExhausted,
  kInterrupted,
  kHost,  // a host function failed; the trap wraps its error
};

// The message of a trap code: "unreachable", "integer divide by zero", ...
const char* TrapMessage(TrapCode code);

// A trap, with the guest functions that were running: innermost first, each named from the
// module's name section ("func[7]" where it has none), a run of recursion shown once with its
// count, at most kMaxTrapFrames entries.
class Trap final : public ErrorNode {
 public:
  struct Frame {
    std::string function;
    uint32_t repeat = 1;
  };
  static constexpr size_t kMaxTrapFrames = 8;

  explicit Trap(TrapCode code, Error cause = nullptr, std::vector<Frame> frames = {})
      : code_(code), cause_(std::move(cause)), frames_(std::move(frames)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return cause_ ? Unwrapped::One(cause_) : Unwrapped::None(); }
  TrapCode Code() const { return code_; }
  std::string Message() const { return TrapMessage(code_); }
  const std::vector<Frame>& Frames() const { return frames_; }

 private:
  TrapCode code_;
  Error cause_;
  std::vector<Frame> frames_;
};

// A failure to instantiate (unknown or incompatible import); not a trap.
class LinkError final : public ErrorNode {
 public:
  explicit LinkError(std::string message) : message_(std::move(message)) {}
  std::string Text() const override { return "wasm: link: " + message_; }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// A validation failure in a function body or the module's structure.
class ValidationError final : public ErrorNode {
 public:
  ValidationError(std::string message, size_t offset) : message_(std::move(message)), offset_(offset) {}
  std::string Text() const override;
  const std::string& Message() const { return message_; }
  size_t Offset() const { return offset_; }

 private:
  std::string message_;
  size_t offset_;
};

// ---- The compiled form ----

struct CompiledFunc {
  uint32_t type = 0;       // module type index
  uint32_t numParams = 0;
  uint32_t numLocals = 0;  // parameters and declared locals: the frame's first slots
  uint32_t frameSize = 0;  // slots the frame needs: locals and the deepest operand stack
  uint32_t codeStart = 0;  // first word in CompiledModule::code
};

class CompiledModule {
 public:
  Module module;
  std::vector<CompiledFunc> funcs;  // defined functions, in order
  std::vector<uint64_t> code;       // every function's code, operations as Op numbers

  // The code with handler addresses in place of operation numbers, built on first use.
  const uint64_t* Threaded() const;
  // Sets that code where it was built on the way (by Deserialize); before any Threaded().
  void SetThreaded(std::vector<uint64_t> threaded);
  // The defined and imported functions' names (index, name), read on first use when the module
  // was decoded with names deferred.
  const std::vector<std::pair<uint32_t, std::string>>& FunctionNames() const;

 private:
  mutable std::once_flag namesOnce_;
  mutable std::vector<std::pair<uint32_t, std::string>> names_;
  mutable std::once_flag threadedOnce_;
  mutable std::vector<uint64_t> threaded_;
};

// Decodes, validates and compiles a module.
Result<std::shared_ptr<const CompiledModule>> Compile(std::span<const uint8_t> bytes);

// The saved form: a header with the engine version and a checksum of the payload, then the
// module's bytes and the compiled code. Loading checks both and does not validate again.
Bytes Serialize(const CompiledModule& compiled);
Result<std::shared_ptr<const CompiledModule>> Deserialize(std::span<const uint8_t> saved);

// What Deserialize and LoadCompiled fail with (through Is) when the saved form is of another
// engine version, damaged or not a compiled form at all: compile the module again.
const Error& ErrStaleCompiled();

// The compiled form on disk. SaveCompiled writes the file named and nothing else: where it lies,
// temporary names, renames and locks are the caller's.
Error SaveCompiled(const std::string& path, const CompiledModule& compiled);
Result<std::shared_ptr<const CompiledModule>> LoadCompiled(const std::string& path);

// ---- Runtime objects (owned by their Store) ----

class Store;
class Instance;

// A host function reads its arguments from args and writes its results to results, as slot bits
// (see Value). A returned error traps the call with TrapCode::kHost wrapping it.
using HostFunction = std::function<Error(Store& store, std::span<const uint64_t> args, std::span<uint64_t> results)>;

struct FuncInst {
  const FuncType* type = nullptr;  // the module's type, or ownType
  FuncType ownType;                // host functions' own
  uint32_t typeId = 0;           // the Store's canonical id of type, for call_indirect
  Instance* instance = nullptr;  // wasm functions: the owner
  const CompiledFunc* code = nullptr;
  HostFunction host;             // host functions
};

// Tables and memories draw on their Store's budget (StoreLimits::maxBytes); growing past it, past
// their maximum or cap, or past what the host can give answers -1 and changes nothing.
struct TableInst {
  TableType type;
  RegionArray<uint64_t> elems;
  MemoryBudget* budget = nullptr;
  static constexpr uint64_t kElemBytes = sizeof(uint64_t);
  // Grows by delta elements filled with init; the old size, or -1.
  int64_t Grow(uint32_t delta, uint64_t init, uint32_t cap);
};

struct MemoryInst {
  MemoryType type;
  RegionArray<uint8_t> data;
  MemoryBudget* budget = nullptr;
  uint32_t Pages() const { return static_cast<uint32_t>(data.size() / kPageSize); }
  // Grows by delta pages; the old page count, or -1.
  int64_t Grow(uint32_t delta, uint32_t cap);
  static constexpr size_t kPageSize = 65536;
};

struct GlobalInst {
  GlobalType type;
  uint64_t bits = 0;
};

struct Extern {
  ExternKind kind = ExternKind::kFunc;
  FuncInst* func = nullptr;
  TableInst* table = nullptr;
  MemoryInst* memory = nullptr;
  GlobalInst* global = nullptr;

  static Extern Func(FuncInst* f) { return {ExternKind::kFunc, f, nullptr, nullptr, nullptr}; }
  static Extern Table(TableInst* t) { return {ExternKind::kTable, nullptr, t, nullptr, nullptr}; }
  static Extern Memory(MemoryInst* m) { return {ExternKind::kMemory, nullptr, nullptr, m, nullptr}; }
  static Extern Global(GlobalInst* g) { return {ExternKind::kGlobal, nullptr, nullptr, nullptr, g}; }
};

namespace detail {
struct InstanceState;  // what the interpreter reads of an instance (engine.h)
struct StoreState;     // the value stack and frames of the calls under way (engine.h)
struct Engine;         // the interpreter's way in
}  // namespace detail

class Instance {
 public:
  Instance();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  std::optional<Extern> GetExport(std::string_view name) const;
  const CompiledModule& Compiled() const;

 private:
  friend struct detail::Engine;
  std::unique_ptr<detail::InstanceState> state_;
};

struct StoreLimits {
  uint32_t maxMemoryPages = 65536;       // cap on any memory, in 64 KiB pages
  uint32_t maxTableElems = 10000000;     // cap on any table
  // Bytes all memories and tables of the Store may take together (table elements at 8 bytes),
  // with whatever else the owner draws from Budget(); past it growth answers -1 and
  // instantiation fails.
  uint64_t maxBytes = UINT64_MAX;
  uint32_t maxCallDepth = 20000;         // nested wasm calls before "call stack exhausted"
  uint32_t stackSlots = 1u << 20;        // 8-byte value slots shared by all frames of a call
};

class Store {
 public:
  explicit Store(StoreLimits limits = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  FuncInst* NewHostFunc(FuncType type, HostFunction fn);
  // A table or memory of its minimum size; nullptr when the budget or the host has no room.
  TableInst* NewTable(TableType type, uint64_t init = 0);
  MemoryInst* NewMemory(MemoryType type);
  GlobalInst* NewGlobal(GlobalType type, uint64_t bits);

  // Instantiates with one extern per import, in import order. Link failures are LinkErrors; a
  // trap while initialising tables or memories or in the start function is returned as the trap
  // (effects before it stay, as the standard says). Without runStart the caller runs the start
  // function itself.
  Result<Instance*> Instantiate(std::shared_ptr<const CompiledModule> compiled, std::span<const Extern> imports,
                                bool runStart = true);

  // Calls a function with arguments of its parameter types.
  Result<std::vector<Value>> Call(FuncInst* func, std::span<const Value> args);

  // Interruption: the flag stops a running call with TrapCode::kInterrupted and stays set (every
  // later call stops at once) until cleared. Safe from any thread.
  void Interrupt() { interrupt_.store(true, std::memory_order_relaxed); }
  void ClearInterrupt() { interrupt_.store(false, std::memory_order_relaxed); }
  bool Interrupted() const { return interrupt_.load(std::memory_order_relaxed); }

  const StoreLimits& Limits() const { return limits_; }
  // What memories, tables and the owner's other spaces draw on.
  MemoryBudget& Budget() { return budget_; }
  uint32_t TypeId(const FuncType& type);

 private:
  friend struct detail::Engine;
  // Set from any thread; the interpreter reads it at function entries and loop iterations.
  std::atomic<bool> interrupt_{false};
  std::unique_ptr<detail::StoreState> state_;
  StoreLimits limits_;
  MemoryBudget budget_;
  std::deque<FuncInst> funcs_;
  std::deque<TableInst> tables_;
  std::deque<MemoryInst> memories_;
  std::deque<GlobalInst> globals_;
  std::deque<Instance> instances_;
  std::unordered_map<std::string, uint32_t> typeIds_;
};

// The interpreter's handler address of each operation, by Op number.
const void* const* HandlerAddresses();

// Runs func with its arguments in args[0..params) and leaves its results in args[0..results).
// args must point into the store's value stack, above the slots of the calls under way.
Error Execute(Store& store, FuncInst* func, uint64_t* args);

}  // namespace vorlane::wasmrt
