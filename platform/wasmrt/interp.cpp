// The interpreter: direct-threaded code (each instruction's first word is its handler's address),
// operands addressed as slots of the current frame, guest calls kept on the Store's own frame
// stack so no native recursion happens per guest call.

// Computed goto is a GNU extension; it is the point of this file.
#pragma GCC diagnostic ignored "-Wpedantic"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/base/fmt.h"
#include "platform/wasmrt/engine.h"
#include "platform/wasmrt/ops.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {

Value Value::F32(float v) { return {ValType::kF32, std::bit_cast<uint32_t>(v)}; }
Value Value::F64(double v) { return {ValType::kF64, std::bit_cast<uint64_t>(v)}; }
float Value::AsF32() const { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }
double Value::AsF64() const { return std::bit_cast<double>(bits); }

const char* TrapMessage(TrapCode code) {
  switch (code) {
    case TrapCode::kUnreachable: return "unreachable";
    case TrapCode::kIntegerDivideByZero: return "integer divide by zero";
    case TrapCode::kIntegerOverflow: return "integer overflow";
    case TrapCode::kInvalidConversion: return "invalid conversion to integer";
    case TrapCode::kOutOfBoundsMemory: return "out of bounds memory access";
    case TrapCode::kOutOfBoundsTable: return "out of bounds table access";
    case TrapCode::kUndefinedElement: return "undefined element";
    case TrapCode::kUninitializedElement: return "uninitialized element";
    case TrapCode::kIndirectCallTypeMismatch: return "indirect call type mismatch";
    case TrapCode::kCallStackExhausted: return "call stack exhausted";
    case TrapCode::kInterrupted: return "interrupted";
    case TrapCode::kHost: return "host function failed";
  }
  return "trap";
}

std::string Trap::Text() const {
  std::string where;
  for (size_t i = 0; i < frames_.size(); ++i) {
    where += i == 0 ? " in " : ", called from ";
    where += Sprintf("%q", frames_[i].function);
    if (frames_[i].repeat > 1) where += Sprintf(" (%d times)", frames_[i].repeat);
  }
  if (cause_) return Sprintf("wasm trap: %s%s: %s", TrapMessage(code_), where, cause_.Text());
  return Sprintf("wasm trap: %s%s", TrapMessage(code_), where);
}

namespace {

// The name of the defined function whose code holds word pc of inst's code.
std::string functionAt(const Instance& inst, const uint64_t* pc) {
  const CompiledModule& cm = *detail::Engine::Of(&inst)->compiled_;
  const uint64_t at = static_cast<uint64_t>(pc - detail::Engine::Of(&inst)->code_);
  auto it = std::upper_bound(cm.funcs.begin(), cm.funcs.end(), at,
                             [](uint64_t v, const CompiledFunc& f) { return v < f.codeStart; });
  if (it == cm.funcs.begin()) return "?";
  const uint32_t index = cm.module.numImportedFuncs + static_cast<uint32_t>(it - cm.funcs.begin() - 1);
  for (const auto& [i, name] : cm.FunctionNames()) {
    if (i == index) return name;
  }
  return Sprintf("func[%d]", index);
}

// The guest functions running at a trap, innermost first: the one at pc in inst, then the callers
// recorded in frames from the top down to base.
std::vector<Trap::Frame> trapFrames(const Instance* inst, const uint64_t* pc, const std::vector<detail::StoreState::Frame>& frames,
                                    size_t base) {
  std::vector<Trap::Frame> out;
  if (inst == nullptr || pc == nullptr) return out;
  auto add = [&out](std::string name) {
    if (!out.empty() && out.back().function == name) {
      ++out.back().repeat;
      return true;
    }
    if (out.size() == Trap::kMaxTrapFrames) return false;
    out.push_back({std::move(name), 1});
    return true;
  };
  add(functionAt(*inst, pc));
  for (size_t i = frames.size(); i > base; --i) {
    const detail::StoreState::Frame& f = frames[i - 1];
    if (!add(functionAt(*f.instance, f.pc - 1))) break;
  }
  return out;
}

inline uint32_t lo(uint64_t w) { return static_cast<uint32_t>(w); }
inline uint32_t hi(uint64_t w) { return static_cast<uint32_t>(w >> 32); }
inline float f32(uint64_t s) { return std::bit_cast<float>(static_cast<uint32_t>(s)); }
inline double f64(uint64_t s) { return std::bit_cast<double>(s); }
inline uint64_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }
inline uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }
inline uint64_t b2u(bool b) { return b ? 1 : 0; }

// Rounding functions may hand a signalling NaN back unchanged; the result must be quiet.
template <class F>
F quiet(F result, F operand) {
  return std::isnan(operand) ? operand + operand : result;
}

template <class F>
F wasmMin(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a == b) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}
template <class F>
F wasmMax(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}
inline float copysign32(uint64_t a, uint64_t b) {
  return std::bit_cast<float>((lo(a) & 0x7FFFFFFFu) | (lo(b) & 0x80000000u));
}
inline double copysign64(uint64_t a, uint64_t b) {
  return std::bit_cast<double>((a & 0x7FFFFFFFFFFFFFFFull) | (b & 0x8000000000000000ull));
}

// Truncation: 0 ok, else the trap. d holds the operand exactly (f32 widens without loss).
enum TruncKind { kS32, kU32, kS64, kU64 };
inline int truncCheck(double d, TruncKind k) {
  if (std::isnan(d)) return 1;
  switch (k) {
    case kS32: return (d > -2147483649.0 && d < 2147483648.0) ? 0 : 2;
    case kU32: return (d > -1.0 && d < 4294967296.0) ? 0 : 2;
    case kS64: return (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ? 0 : 2;
    case kU64: return (d > -1.0 && d < 18446744073709551616.0) ? 0 : 2;
  }
  return 2;
}
inline uint64_t truncSat(double d, TruncKind k) {
  if (std::isnan(d)) return 0;
  switch (k) {
    case kS32:
      if (d <= -2147483648.0) return static_cast<uint32_t>(std::numeric_limits<int32_t>::min());
      if (d >= 2147483647.0) return static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
      return static_cast<uint32_t>(static_cast<int32_t>(d));
    case kU32:
      if (d <= 0) return 0;
      if (d >= 4294967295.0) return 0xFFFFFFFFu;
      return static_cast<uint32_t>(d);
    case kS64:
      if (d <= -9223372036854775808.0) return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
      if (d >= 9223372036854775808.0) return static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
      return static_cast<uint64_t>(static_cast<int64_t>(d));
    case kU64:
      if (d <= 0) return 0;
      if (d >= 18446744073709551616.0) return ~uint64_t{0};
      return static_cast<uint64_t>(d);
  }
  return 0;
}

// A label table request runs nothing and returns the handler addresses.
Error interpret(Store* store, FuncInst* entry, uint64_t* args, const void* const** labelsOut) {
  static const void* const kLabels[] = {
#define X(name, ...) &&L_##name,
      VORLANE_WASMRT_CONTROL(X) VORLANE_WASMRT_NUMERIC(X) VORLANE_WASMRT_LOADS(X) VORLANE_WASMRT_STORES(X)
#undef X
#define X(name) &&L_##name##Imm,
          VORLANE_WASMRT_IMM(X)
#undef X
#define X(name, op, sign) &&L_BrIf##name, &&L_BrIf##name##Imm,
              VORLANE_WASMRT_CMPBR(X)
#undef X
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kNumOps);
  if (labelsOut != nullptr) {
    *labelsOut = kLabels;
    return nullptr;
  }

  detail::StoreState& st = detail::Engine::Of(*store);
  const std::atomic<bool>& interrupt = detail::Engine::InterruptFlag(*store);
  const size_t baseDepth = st.frames_.size();
  uint64_t* const stackEnd = st.stack_.data() + st.stack_.size();
  const uint32_t maxDepth = store->Limits().maxCallDepth;
  const uint32_t maxMemoryPages = store->Limits().maxMemoryPages;
  const uint32_t maxTableElems = store->Limits().maxTableElems;

  Instance* inst = nullptr;
  detail::InstanceState* is = nullptr;
  const uint64_t* code = nullptr;
  const uint64_t* pc = nullptr;
  uint64_t* fp = nullptr;
  uint8_t* mem = nullptr;
  uint64_t memSize = 0;
  TrapCode trapCode = TrapCode::kUnreachable;
  Error hostError;
  FuncInst* callee = entry;
  uint64_t* calleeArgs = args;
  const uint64_t* retPc = nullptr;

#define NEXT() goto*(reinterpret_cast<const void*>(*pc))
#define TRAP(c)                    \
  do {                             \
    trapCode = TrapCode::c;        \
    goto trap;                     \
  } while (0)
#define LOAD_MEM()                                      \
  do {                                                  \
    if (is->memory_ != nullptr) {                     \
      mem = is->memory_->data.data();                 \
      memSize = is->memory_->data.size();             \
    } else {                                            \
      mem = nullptr;                                    \
      memSize = 0;                                      \
    }                                                   \
  } while (0)
#define W1 pc[1]
#define W2 pc[2]
#define W3 pc[3]
#define DST fp[lo(W1)]

  // The entry call goes through the ordinary call path with no frame to return to.
  if (callee->host) {
    uint64_t* saved = st.stackFree_;
    st.stackFree_ = args + std::max(callee->type->params.size(), callee->type->results.size());
    Error err = callee->host(*store, std::span<const uint64_t>(args, callee->type->params.size()),
                             std::span<uint64_t>(args, callee->type->results.size()));
    st.stackFree_ = saved;
    if (err) return Error::Make<Trap>(TrapCode::kHost, err);
    return nullptr;
  }
  goto enter;

do_call:
  if (callee->host) {
    uint64_t* saved = st.stackFree_;
    st.stackFree_ = calleeArgs + std::max(callee->type->params.size(), callee->type->results.size());
    hostError = callee->host(*store, std::span<const uint64_t>(calleeArgs, callee->type->params.size()),
                             std::span<uint64_t>(calleeArgs, callee->type->results.size()));
    st.stackFree_ = saved;
    if (hostError) TRAP(kHost);
    pc = retPc;
    LOAD_MEM();
    NEXT();
  }
  if (st.frames_.size() - baseDepth >= maxDepth) TRAP(kCallStackExhausted);
  st.frames_.push_back({retPc, fp, inst});
enter: {
  const CompiledFunc* cf = callee->code;
  if (calleeArgs + cf->frameSize > stackEnd) TRAP(kCallStackExhausted);
  if (interrupt.load(std::memory_order_relaxed)) TRAP(kInterrupted);
  fp = calleeArgs;
  if (cf->numLocals > cf->numParams) std::memset(fp + cf->numParams, 0, (cf->numLocals - cf->numParams) * sizeof(uint64_t));
  if (inst != callee->instance) {
    inst = callee->instance;
    is = detail::Engine::Of(inst);
    code = is->code_;
    LOAD_MEM();
  }
  pc = code + cf->codeStart;
  NEXT();
}

L_Unreachable:
  TRAP(kUnreachable);
L_Br:
  pc = code + W1;
  NEXT();
L_BrIfNz:
  if (lo(fp[lo(W1)]) != 0) {
    pc = code + W2;
  } else {
    pc += 3;
  }
  NEXT();
L_BrIfZ:
  if (lo(fp[lo(W1)]) == 0) {
    pc = code + W2;
  } else {
    pc += 3;
  }
  NEXT();
L_BrTable: {
  uint32_t i = lo(fp[lo(W1)]);
  const uint32_t n = hi(W1);
  if (i > n) i = n;
  pc = code + pc[2 + i];
  NEXT();
}
L_Return: {
  if (st.frames_.size() == baseDepth) return nullptr;
  const detail::StoreState::Frame f = st.frames_.back();
  st.frames_.pop_back();
  pc = f.pc;
  fp = f.fp;
  if (inst != f.instance) {
    inst = f.instance;
    is = detail::Engine::Of(inst);
    code = is->code_;
  }
  LOAD_MEM();
  NEXT();
}
L_Call:
  callee = is->funcs_[lo(W1)];
  calleeArgs = fp + hi(W1);
  retPc = pc + 2;
  goto do_call;
L_CallIndirect: {
  const TableInst* t = is->tables_[lo(W2)];
  const uint32_t i = lo(fp[hi(W2)]);
  if (i >= t->elems.size()) TRAP(kUndefinedElement);
  callee = reinterpret_cast<FuncInst*>(t->elems[i]);
  if (callee == nullptr) TRAP(kUninitializedElement);
  if (callee->typeId != is->typeIds_[lo(W1)]) TRAP(kIndirectCallTypeMismatch);
  calleeArgs = fp + hi(W1);
  retPc = pc + 3;
  goto do_call;
}
L_LoopCheck:
  if (interrupt.load(std::memory_order_relaxed)) TRAP(kInterrupted);
  pc += 1;
  NEXT();
L_Copy:
  fp[lo(W1)] = fp[hi(W1)];
  pc += 2;
  NEXT();
L_Const:
  fp[lo(W1)] = W2;
  pc += 3;
  NEXT();
L_Select: {
  const uint64_t a = fp[lo(W2)], b = fp[hi(W2)];
  DST = lo(fp[hi(W1)]) != 0 ? a : b;
  pc += 3;
  NEXT();
}
L_GlobalGet:
  DST = is->globals_[hi(W1)]->bits;
  pc += 2;
  NEXT();
L_GlobalSet:
  is->globals_[hi(W1)]->bits = fp[lo(W1)];
  pc += 2;
  NEXT();
L_MemorySize:
  DST = memSize / MemoryInst::kPageSize;
  pc += 2;
  NEXT();
L_MemoryGrow: {
  const uint32_t delta = lo(fp[hi(W1)]);
  const int64_t old = is->memory_->Grow(delta, maxMemoryPages);
  DST = static_cast<uint32_t>(static_cast<int32_t>(old));
  LOAD_MEM();
  pc += 2;
  NEXT();
}
L_MemoryInit: {
  const uint64_t d = lo(fp[lo(W1)]), s = lo(fp[hi(W1)]), n = lo(fp[lo(W2)]);
  const std::span<const uint8_t> seg = is->datas_[hi(W2)];
  if (s + n > seg.size() || d + n > memSize) TRAP(kOutOfBoundsMemory);
  if (n != 0) std::memcpy(mem + d, seg.data() + s, n);
  pc += 3;
  NEXT();
}
L_DataDrop:
  is->datas_[lo(W1)] = {};
  pc += 2;
  NEXT();
L_MemoryCopy: {
  const uint64_t d = lo(fp[lo(W1)]), s = lo(fp[hi(W1)]), n = lo(fp[lo(W2)]);
  if (s + n > memSize || d + n > memSize) TRAP(kOutOfBoundsMemory);
  if (n != 0) std::memmove(mem + d, mem + s, n);
  pc += 3;
  NEXT();
}
L_MemoryFill: {
  const uint64_t d = lo(fp[lo(W1)]), n = lo(fp[lo(W2)]);
  const uint8_t v = static_cast<uint8_t>(fp[hi(W1)]);
  if (d + n > memSize) TRAP(kOutOfBoundsMemory);
  if (n != 0) std::memset(mem + d, v, n);
  pc += 3;
  NEXT();
}
L_TableGet: {
  const TableInst* t = is->tables_[lo(W2)];
  const uint32_t i = lo(fp[hi(W1)]);
  if (i >= t->elems.size()) TRAP(kOutOfBoundsTable);
  DST = t->elems[i];
  pc += 3;
  NEXT();
}
L_TableSet: {
  TableInst* t = is->tables_[lo(W2)];
  const uint32_t i = lo(fp[lo(W1)]);
  if (i >= t->elems.size()) TRAP(kOutOfBoundsTable);
  t->elems[i] = fp[hi(W1)];
  pc += 3;
  NEXT();
}
L_TableSize:
  DST = static_cast<uint32_t>(is->tables_[hi(W1)]->elems.size());
  pc += 2;
  NEXT();
L_TableGrow: {
  TableInst* t = is->tables_[hi(W2)];
  const uint64_t init = fp[hi(W1)];
  const uint32_t n = lo(fp[lo(W2)]);
  DST = static_cast<uint32_t>(static_cast<int32_t>(t->Grow(n, init, maxTableElems)));
  pc += 3;
  NEXT();
}
L_TableFill: {
  TableInst* t = is->tables_[hi(W2)];
  const uint64_t i = lo(fp[lo(W1)]), n = lo(fp[lo(W2)]);
  const uint64_t v = fp[hi(W1)];
  if (i + n > t->elems.size()) TRAP(kOutOfBoundsTable);
  std::fill_n(t->elems.begin() + static_cast<ptrdiff_t>(i), n, v);
  pc += 3;
  NEXT();
}
L_TableCopy: {
  TableInst* dt = is->tables_[hi(W2)];
  const TableInst* stab = is->tables_[lo(W3)];
  const uint64_t d = lo(fp[lo(W1)]), s = lo(fp[hi(W1)]), n = lo(fp[lo(W2)]);
  if (s + n > stab->elems.size() || d + n > dt->elems.size()) TRAP(kOutOfBoundsTable);
  if (n != 0) std::memmove(dt->elems.data() + d, stab->elems.data() + s, n * sizeof(uint64_t));
  pc += 4;
  NEXT();
}
L_TableInit: {
  TableInst* t = is->tables_[hi(W2)];
  const std::vector<uint64_t>& seg = is->elems_[lo(W3)];
  const uint64_t d = lo(fp[lo(W1)]), s = lo(fp[hi(W1)]), n = lo(fp[lo(W2)]);
  if (s + n > seg.size() || d + n > t->elems.size()) TRAP(kOutOfBoundsTable);
  if (n != 0) std::memcpy(t->elems.data() + d, seg.data() + s, n * sizeof(uint64_t));
  pc += 4;
  NEXT();
}
L_ElemDrop:
  is->elems_[lo(W1)].clear();
  is->elems_[lo(W1)].shrink_to_fit();
  pc += 2;
  NEXT();
L_RefIsNull:
  DST = b2u(fp[hi(W1)] == 0);
  pc += 2;
  NEXT();
L_RefFunc:
  DST = reinterpret_cast<uint64_t>(is->funcs_[hi(W1)]);
  pc += 2;
  NEXT();

  // ---- numeric ----
#define UN(name, expr)         \
  L_##name : {                 \
    const uint64_t a = fp[hi(W1)]; \
    DST = (expr);              \
    pc += 2;                   \
    NEXT();                    \
  }
#define BIN(name, expr)                            \
  L_##name : {                                     \
    const uint64_t a = fp[hi(W1)], b = fp[lo(W2)]; \
    DST = (expr);                                  \
    pc += 3;                                       \
    NEXT();                                        \
  }
#define BINI(name, expr)                       \
  L_##name##Imm : {                            \
    const uint64_t a = fp[hi(W1)], b = W2;     \
    DST = (expr);                              \
    pc += 3;                                   \
    NEXT();                                    \
  }
#define S32(x) static_cast<int32_t>(lo(x))
#define S64(x) static_cast<int64_t>(x)
#define U32(x) lo(x)

  UN(I32Eqz, b2u(U32(a) == 0))
  UN(I64Eqz, b2u(a == 0))
#define CMP32(name, op, conv) BIN(name, b2u(conv(a) op conv(b)))
#define CMP64(name, op, conv) BIN(name, b2u(conv(a) op conv(b)))
  CMP32(I32Eq, ==, U32)
  CMP32(I32Ne, !=, U32)
  CMP32(I32LtS, <, S32)
  CMP32(I32LtU, <, U32)
  CMP32(I32GtS, >, S32)
  CMP32(I32GtU, >, U32)
  CMP32(I32LeS, <=, S32)
  CMP32(I32LeU, <=, U32)
  CMP32(I32GeS, >=, S32)
  CMP32(I32GeU, >=, U32)
  CMP64(I64Eq, ==, )
  CMP64(I64Ne, !=, )
  CMP64(I64LtS, <, S64)
  CMP64(I64LtU, <, )
  CMP64(I64GtS, >, S64)
  CMP64(I64GtU, >, )
  CMP64(I64LeS, <=, S64)
  CMP64(I64LeU, <=, )
  CMP64(I64GeS, >=, S64)
  CMP64(I64GeU, >=, )
  CMP32(F32Eq, ==, f32)
  CMP32(F32Ne, !=, f32)
  CMP32(F32Lt, <, f32)
  CMP32(F32Gt, >, f32)
  CMP32(F32Le, <=, f32)
  CMP32(F32Ge, >=, f32)
  CMP64(F64Eq, ==, f64)
  CMP64(F64Ne, !=, f64)
  CMP64(F64Lt, <, f64)
  CMP64(F64Gt, >, f64)
  CMP64(F64Le, <=, f64)
  CMP64(F64Ge, >=, f64)

  UN(I32Clz, static_cast<uint64_t>(std::countl_zero(U32(a))))
  UN(I32Ctz, static_cast<uint64_t>(std::countr_zero(U32(a))))
  UN(I32Popcnt, static_cast<uint64_t>(std::popcount(U32(a))))
  BIN(I32Add, U32(U32(a) + U32(b)))
  BIN(I32Sub, U32(U32(a) - U32(b)))
  BIN(I32Mul, U32(U32(a) * U32(b)))
L_I32DivS: {
  const int32_t a = S32(fp[hi(W1)]), b = S32(fp[lo(W2)]);
  if (b == 0) TRAP(kIntegerDivideByZero);
  if (a == std::numeric_limits<int32_t>::min() && b == -1) TRAP(kIntegerOverflow);
  DST = static_cast<uint32_t>(a / b);
  pc += 3;
  NEXT();
}
L_I32DivU: {
  const uint32_t a = U32(fp[hi(W1)]), b = U32(fp[lo(W2)]);
  if (b == 0) TRAP(kIntegerDivideByZero);
  DST = a / b;
  pc += 3;
  NEXT();
}
L_I32RemS: {
  const int32_t a = S32(fp[hi(W1)]), b = S32(fp[lo(W2)]);
  if (b == 0) TRAP(kIntegerDivideByZero);
  DST = b == -1 ? 0 : static_cast<uint32_t>(a % b);
  pc += 3;
  NEXT();
}
L_I32RemU: {
  const uint32_t a = U32(fp[hi(W1)]), b = U32(fp[lo(W2)]);
  if (b == 0) TRAP(kIntegerDivideByZero);
  DST = a % b;
  pc += 3;
  NEXT();
}
  BIN(I32And, U32(a & b))
  BIN(I32Or, U32(a | b))
  BIN(I32Xor, U32(a ^ b))
  BIN(I32Shl, U32(U32(a) << (b & 31)))
  BIN(I32ShrS, static_cast<uint32_t>(S32(a) >> (b & 31)))
  BIN(I32ShrU, U32(a) >> (b & 31))
  BIN(I32Rotl, std::rotl(U32(a), static_cast<int>(b & 31)))
  BIN(I32Rotr, std::rotr(U32(a), static_cast<int>(b & 31)))

  UN(I64Clz, static_cast<uint64_t>(std::countl_zero(a)))
  UN(I64Ctz, static_cast<uint64_t>(std::countr_zero(a)))
  UN(I64Popcnt, static_cast<uint64_t>(std::popcount(a)))
  BIN(I64Add, a + b)
  BIN(I64Sub, a - b)
  BIN(I64Mul, a * b)
L_I64DivS: {
  const int64_t a = S64(fp[hi(W1)]), b = S64(fp[lo(W2)]);
  if (b == 0) TRAP(kIntegerDivideByZero);
  if (a == std::numeric_limits<int64_t>::min() && b == -1) TRAP(kIntegerOverflow);
  DST = static_cast<uint64_t>(a / b);
  pc += 3;
  NEXT();
}
L_I64DivU: {
  const uint64_t a = fp[hi(W1)], b = fp[lo(W2)];
  if (b == 0) TRAP(kIntegerDivideByZero);
  DST = a / b;
  pc += 3;
  NEXT();
}
L_I64RemS: {
  const int64_t a = S64(fp[hi(W1)]), b = S64(fp[lo(W2)]);
  if (b == 0) TRAP(kIntegerDivideByZero);
  DST = b == -1 ? 0 : static_cast<uint64_t>(a % b);
  pc += 3;
  NEXT();
}
L_I64RemU: {
  const uint64_t a = fp[hi(W1)], b = fp[lo(W2)];
  if (b == 0) TRAP(kIntegerDivideByZero);
  DST = a % b;
  pc += 3;
  NEXT();
}
  BIN(I64And, a & b)
  BIN(I64Or, a | b)
  BIN(I64Xor, a ^ b)
  BIN(I64Shl, a << (b & 63))
  BIN(I64ShrS, static_cast<uint64_t>(S64(a) >> (b & 63)))
  BIN(I64ShrU, a >> (b & 63))
  BIN(I64Rotl, std::rotl(a, static_cast<int>(b & 63)))
  BIN(I64Rotr, std::rotr(a, static_cast<int>(b & 63)))

  UN(F32Abs, U32(a) & 0x7FFFFFFFu)
  UN(F32Neg, U32(a) ^ 0x80000000u)
  UN(F32Ceil, bitsOf(quiet(std::ceil(f32(a)), f32(a))))
  UN(F32Floor, bitsOf(quiet(std::floor(f32(a)), f32(a))))
  UN(F32Trunc, bitsOf(quiet(std::trunc(f32(a)), f32(a))))
  UN(F32Nearest, bitsOf(quiet(std::nearbyint(f32(a)), f32(a))))
  UN(F32Sqrt, bitsOf(std::sqrt(f32(a))))
  BIN(F32Add, bitsOf(f32(a) + f32(b)))
  BIN(F32Sub, bitsOf(f32(a) - f32(b)))
  BIN(F32Mul, bitsOf(f32(a) * f32(b)))
  BIN(F32Div, bitsOf(f32(a) / f32(b)))
  BIN(F32Min, bitsOf(wasmMin(f32(a), f32(b))))
  BIN(F32Max, bitsOf(wasmMax(f32(a), f32(b))))
  BIN(F32Copysign, bitsOf(copysign32(a, b)))
  UN(F64Abs, a & 0x7FFFFFFFFFFFFFFFull)
  UN(F64Neg, a ^ 0x8000000000000000ull)
  UN(F64Ceil, bitsOf(quiet(std::ceil(f64(a)), f64(a))))
  UN(F64Floor, bitsOf(quiet(std::floor(f64(a)), f64(a))))
  UN(F64Trunc, bitsOf(quiet(std::trunc(f64(a)), f64(a))))
  UN(F64Nearest, bitsOf(quiet(std::nearbyint(f64(a)), f64(a))))
  UN(F64Sqrt, bitsOf(std::sqrt(f64(a))))
  BIN(F64Add, bitsOf(f64(a) + f64(b)))
  BIN(F64Sub, bitsOf(f64(a) - f64(b)))
  BIN(F64Mul, bitsOf(f64(a) * f64(b)))
  BIN(F64Div, bitsOf(f64(a) / f64(b)))
  BIN(F64Min, bitsOf(wasmMin(f64(a), f64(b))))
  BIN(F64Max, bitsOf(wasmMax(f64(a), f64(b))))
  BIN(F64Copysign, bitsOf(copysign64(a, b)))

#define TRUNC(name, conv, kind, result)                    \
  L_##name : {                                             \
    const double d = conv(fp[hi(W1)]);                     \
    if (const int bad = truncCheck(d, kind); bad != 0) {   \
      if (bad == 1) TRAP(kInvalidConversion);              \
      TRAP(kIntegerOverflow);                              \
    }                                                      \
    DST = (result);                                        \
    pc += 2;                                               \
    NEXT();                                                \
  }
  TRUNC(I32TruncF32S, f32, kS32, static_cast<uint32_t>(static_cast<int32_t>(d)))
  TRUNC(I32TruncF32U, f32, kU32, static_cast<uint32_t>(d))
  TRUNC(I32TruncF64S, f64, kS32, static_cast<uint32_t>(static_cast<int32_t>(d)))
  TRUNC(I32TruncF64U, f64, kU32, static_cast<uint32_t>(d))
  TRUNC(I64TruncF32S, f32, kS64, static_cast<uint64_t>(static_cast<int64_t>(d)))
  TRUNC(I64TruncF32U, f32, kU64, static_cast<uint64_t>(d))
  TRUNC(I64TruncF64S, f64, kS64, static_cast<uint64_t>(static_cast<int64_t>(d)))
  TRUNC(I64TruncF64U, f64, kU64, static_cast<uint64_t>(d))
  UN(I64ExtendI32S, static_cast<uint64_t>(static_cast<int64_t>(S32(a))))
  UN(I64ExtendI32U, static_cast<uint64_t>(U32(a)))
  UN(F32ConvertI32S, bitsOf(static_cast<float>(S32(a))))
  UN(F32ConvertI32U, bitsOf(static_cast<float>(U32(a))))
  UN(F32ConvertI64S, bitsOf(static_cast<float>(S64(a))))
  UN(F32ConvertI64U, bitsOf(static_cast<float>(a)))
  UN(F32DemoteF64, bitsOf(static_cast<float>(f64(a))))
  UN(F64ConvertI32S, bitsOf(static_cast<double>(S32(a))))
  UN(F64ConvertI32U, bitsOf(static_cast<double>(U32(a))))
  UN(F64ConvertI64S, bitsOf(static_cast<double>(S64(a))))
  UN(F64ConvertI64U, bitsOf(static_cast<double>(a)))
  UN(F64PromoteF32, bitsOf(static_cast<double>(f32(a))))
  UN(I32Extend8S, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(a))))
  UN(I32Extend16S, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(a))))
  UN(I64Extend8S, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(a))))
  UN(I64Extend16S, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(a))))
  UN(I64Extend32S, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(a))))
  UN(I32TruncSatF32S, truncSat(f32(a), kS32))
  UN(I32TruncSatF32U, truncSat(f32(a), kU32))
  UN(I32TruncSatF64S, truncSat(f64(a), kS32))
  UN(I32TruncSatF64U, truncSat(f64(a), kU32))
  UN(I64TruncSatF32S, truncSat(f32(a), kS64))
  UN(I64TruncSatF32U, truncSat(f32(a), kU64))
  UN(I64TruncSatF64S, truncSat(f64(a), kS64))
  UN(I64TruncSatF64U, truncSat(f64(a), kU64))

  // ---- memory ----
#define LOAD(name, ctype, conv)                                     \
  L_##name : {                                                      \
    const uint64_t ea = static_cast<uint64_t>(lo(fp[hi(W1)])) + W2; \
    if (ea + sizeof(ctype) > memSize) TRAP(kOutOfBoundsMemory);     \
    ctype v;                                                        \
    std::memcpy(&v, mem + ea, sizeof(ctype));                       \
    DST = (conv);                                                   \
    pc += 3;                                                        \
    NEXT();                                                         \
  }
  LOAD(I32Load, uint32_t, v)
  LOAD(I64Load, uint64_t, v)
  LOAD(F32Load, uint32_t, v)
  LOAD(F64Load, uint64_t, v)
  LOAD(I32Load8S, int8_t, static_cast<uint32_t>(static_cast<int32_t>(v)))
  LOAD(I32Load8U, uint8_t, static_cast<uint32_t>(v))
  LOAD(I32Load16S, int16_t, static_cast<uint32_t>(static_cast<int32_t>(v)))
  LOAD(I32Load16U, uint16_t, static_cast<uint32_t>(v))
  LOAD(I64Load8S, int8_t, static_cast<uint64_t>(static_cast<int64_t>(v)))
  LOAD(I64Load8U, uint8_t, static_cast<uint64_t>(v))
  LOAD(I64Load16S, int16_t, static_cast<uint64_t>(static_cast<int64_t>(v)))
  LOAD(I64Load16U, uint16_t, static_cast<uint64_t>(v))
  LOAD(I64Load32S, int32_t, static_cast<uint64_t>(static_cast<int64_t>(v)))
  LOAD(I64Load32U, uint32_t, static_cast<uint64_t>(v))
#define STORE(name, ctype)                                          \
  L_##name : {                                                      \
    const uint64_t ea = static_cast<uint64_t>(lo(fp[lo(W1)])) + W2; \
    if (ea + sizeof(ctype) > memSize) TRAP(kOutOfBoundsMemory);     \
    const ctype v = static_cast<ctype>(fp[hi(W1)]);                 \
    std::memcpy(mem + ea, &v, sizeof(ctype));                       \
    pc += 3;                                                        \
    NEXT();                                                         \
  }
  STORE(I32Store, uint32_t)
  STORE(I64Store, uint64_t)
  STORE(F32Store, uint32_t)
  STORE(F64Store, uint64_t)
  STORE(I32Store8, uint8_t)
  STORE(I32Store16, uint16_t)
  STORE(I64Store8, uint8_t)
  STORE(I64Store16, uint16_t)
  STORE(I64Store32, uint32_t)

  // ---- immediates ----
  BINI(I32Add, U32(U32(a) + U32(b)))
  BINI(I32Sub, U32(U32(a) - U32(b)))
  BINI(I32Mul, U32(U32(a) * U32(b)))
  BINI(I32And, U32(a & b))
  BINI(I32Or, U32(a | b))
  BINI(I32Xor, U32(a ^ b))
  BINI(I32Shl, U32(U32(a) << (b & 31)))
  BINI(I32ShrS, static_cast<uint32_t>(S32(a) >> (b & 31)))
  BINI(I32ShrU, U32(a) >> (b & 31))
  BINI(I32Eq, b2u(U32(a) == U32(b)))
  BINI(I32Ne, b2u(U32(a) != U32(b)))
  BINI(I32LtS, b2u(S32(a) < S32(b)))
  BINI(I32LtU, b2u(U32(a) < U32(b)))
  BINI(I32GtS, b2u(S32(a) > S32(b)))
  BINI(I32GtU, b2u(U32(a) > U32(b)))
  BINI(I32LeS, b2u(S32(a) <= S32(b)))
  BINI(I32LeU, b2u(U32(a) <= U32(b)))
  BINI(I32GeS, b2u(S32(a) >= S32(b)))
  BINI(I32GeU, b2u(U32(a) >= U32(b)))
  BINI(I32Rotl, std::rotl(U32(a), static_cast<int>(b & 31)))
  BINI(I32Rotr, std::rotr(U32(a), static_cast<int>(b & 31)))

  // ---- compare and branch ----
#define CMPBR(name, op, sign)                           \
  L_BrIf##name : {                                      \
    if (sign##32(fp[lo(W1)]) op sign##32(fp[hi(W1)])) { \
      pc = code + W2;                                   \
    } else {                                            \
      pc += 3;                                          \
    }                                                   \
    NEXT();                                             \
  }                                                     \
  L_BrIf##name##Imm : {                                 \
    if (sign##32(fp[lo(W1)]) op sign##32(W2)) {         \
      pc = code + W3;                                   \
    } else {                                            \
      pc += 4;                                          \
    }                                                   \
    NEXT();                                             \
  }
  VORLANE_WASMRT_CMPBR(CMPBR)
  BINI(I64Add, a + b)
  BINI(I64Sub, a - b)
  BINI(I64And, a & b)
  BINI(I64Shl, a << (b & 63))
  BINI(I64ShrU, a >> (b & 63))

trap: {
  std::vector<Trap::Frame> where = trapFrames(inst, pc, st.frames_, baseDepth);
  st.frames_.resize(baseDepth);
  return Error::Make<Trap>(trapCode, trapCode == TrapCode::kHost ? hostError : nullptr, std::move(where));
}
}

}  // namespace

const void* const* HandlerAddresses() {
  const void* const* labels = nullptr;
  (void)interpret(nullptr, nullptr, nullptr, &labels);
  return labels;
}

void CompiledModule::SetThreaded(std::vector<uint64_t> threaded) {
  std::call_once(threadedOnce_, [&] { threaded_ = std::move(threaded); });
}

const std::vector<std::pair<uint32_t, std::string>>& CompiledModule::FunctionNames() const {
  if (!module.namesDeferred) return module.functionNames;
  std::call_once(namesOnce_, [this] { names_ = DecodeNames(module).functions; });
  return names_;
}

const uint64_t* CompiledModule::Threaded() const {
  std::call_once(threadedOnce_, [this] {
    const void* const* labels = HandlerAddresses();
    threaded_ = code;
    for (size_t i = 0; i < code.size(); i += OpLength(&code[i])) {
      threaded_[i] = reinterpret_cast<uint64_t>(labels[code[i]]);
    }
  });
  return threaded_.data();
}

Error Execute(Store& store, FuncInst* func, uint64_t* args) { return interpret(&store, func, args, nullptr); }

}  // namespace vorlane::wasmrt
