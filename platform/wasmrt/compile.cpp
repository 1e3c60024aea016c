// Validation and translation. Each function body is read once: the validator's operand stack
// (with the polymorphic bottom after unreachable code) runs beside an emitter that gives every
// stack position a fixed frame slot, so operands are addressed in place. local.get is lazy: the
// stack entry names the local's slot until something could change that local, and an operation
// followed by local.set writes straight into the local.

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_set>

#include "platform/base/fmt.h"
#include "platform/wasmrt/ops.h"
#include "platform/wasmrt/reader.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {

std::string ValidationError::Text() const { return Sprintf("wasm: invalid at offset 0x%x: %s", offset_, message_); }

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

Error invalid(std::string message, size_t offset) {
  return Error::Make<ValidationError>(std::move(message), offset);
}

#define TRY(var, expr) WASMRT_TRY(var, expr)
#define TRYE(expr)                        \
  do {                                    \
    if (Error e_ = (expr); e_) return e_; \
  } while (0)

bool matches(ValType actual, ValType expected) {
  return actual == expected || actual == ValType::kUnknown || expected == ValType::kUnknown;
}

// ---- Module-level checks ----

class ModuleChecker {
 public:
  explicit ModuleChecker(const Module& m) : m_(m) {}

  std::unordered_set<uint32_t> refs;  // functions that ref.func may name in bodies

  Error Run() {
    for (const Import& im : m_.imports) {
      switch (im.kind) {
        case ExternKind::kFunc:
          if (im.funcType >= m_.types.size()) return invalid("unknown type", 0);
          break;
        case ExternKind::kTable:
          TRYE(checkLimits(im.table.limits, std::numeric_limits<uint32_t>::max(), "table"));
          break;
        case ExternKind::kMemory:
          TRYE(checkLimits(im.memory.limits, 65536, "memory"));
          break;
        case ExternKind::kGlobal:
          break;
      }
    }
    for (const Function& f : m_.functions) {
      if (f.type >= m_.types.size()) return invalid("unknown type", 0);
    }
    for (const TableType& t : m_.tables) TRYE(checkLimits(t.limits, std::numeric_limits<uint32_t>::max(), "table"));
    if (m_.NumMemories() > 1) return invalid("multiple memories", 0);
    for (const MemoryType& t : m_.memories) TRYE(checkLimits(t.limits, 65536, "memory"));

    // References declared outside function bodies.
    for (const Global& g : m_.globals) noteRef(g.init);
    for (const ElemSegment& e : m_.elems) {
      for (const ConstExpr& c : e.init) noteRef(c);
    }
    for (const Export& e : m_.exports) {
      if (e.kind == ExternKind::kFunc) refs.insert(e.index);
    }

    for (uint32_t i = 0; i < m_.globals.size(); ++i) {
      const Global& g = m_.globals[i];
      TRYE(checkConst(g.init, g.type.type, m_.numImportedGlobals));
    }
    std::set<std::string_view> names;
    for (const Export& e : m_.exports) {
      if (!names.insert(e.name).second) return invalid("duplicate export name", 0);
      switch (e.kind) {
        case ExternKind::kFunc:
          if (e.index >= m_.NumFuncs()) return invalid(Sprintf("unknown function %d", e.index), 0);
          break;
        case ExternKind::kTable:
          if (e.index >= m_.NumTables()) return invalid(Sprintf("unknown table %d", e.index), 0);
          break;
        case ExternKind::kMemory:
          if (e.index >= m_.NumMemories()) return invalid(Sprintf("unknown memory %d", e.index), 0);
          break;
        case ExternKind::kGlobal:
          if (e.index >= m_.NumGlobals()) return invalid(Sprintf("unknown global %d", e.index), 0);
          break;
      }
    }
    if (m_.start) {
      if (*m_.start >= m_.NumFuncs()) return invalid(Sprintf("unknown function %d", *m_.start), 0);
      const FuncType& ft = m_.FuncTypeOf(*m_.start);
      if (!ft.params.empty() || !ft.results.empty()) return invalid("start function", 0);
    }
    for (const ElemSegment& e : m_.elems) {
      if (e.mode == SegmentMode::kActive) {
        if (e.table >= m_.NumTables()) return invalid(Sprintf("unknown table %d", e.table), 0);
        TRYE(checkConst(e.offset, ValType::kI32, m_.numImportedGlobals));
        if (m_.TableOf(e.table).elem != e.type) return invalid("type mismatch", 0);
      }
      for (const ConstExpr& c : e.init) TRYE(checkConst(c, e.type, m_.numImportedGlobals));
    }
    for (const DataSegment& d : m_.datas) {
      if (d.mode == SegmentMode::kActive) {
        if (d.memory >= m_.NumMemories()) return invalid(Sprintf("unknown memory %d", d.memory), 0);
        TRYE(checkConst(d.offset, ValType::kI32, m_.numImportedGlobals));
      }
    }
    return nullptr;
  }

 private:
  void noteRef(const ConstExpr& c) {
    if (c.op == ConstExpr::Op::kRefFunc) refs.insert(static_cast<uint32_t>(c.value));
  }

  Error checkLimits(const Limits& l, uint64_t bound, const char* what) {
    if (std::string_view(what) == "memory") {
      if (l.min > bound || (l.max && *l.max > bound)) return invalid("memory size must be at most 65536 pages (4GiB)", 0);
    }
    if (l.max && l.min > *l.max) return invalid("size minimum must not be greater than maximum", 0);
    return nullptr;
  }

  Error checkConst(const ConstExpr& c, ValType want, uint32_t visibleGlobals) {
    ValType got = c.type;
    switch (c.op) {
      case ConstExpr::Op::kRefFunc:
        if (c.value >= m_.NumFuncs()) return invalid(Sprintf("unknown function %d", c.value), 0);
        break;
      case ConstExpr::Op::kGlobalGet: {
        if (c.value >= visibleGlobals) return invalid(Sprintf("unknown global %d", c.value), 0);
        GlobalType g = m_.GlobalOf(static_cast<uint32_t>(c.value));
        if (g.mut) return invalid("constant expression required", 0);
        got = g.type;
        break;
      }
      default:
        break;
    }
    if (got != want) return invalid("type mismatch", 0);
    return nullptr;
  }

  const Module& m_;
};

// ---- Function bodies ----

struct NumInfo {
  Op op;
  bool unary;
  ValType in;
  ValType out;
};

const NumInfo* numericInfo(uint32_t opcode) {
  static const auto table = [] {
    std::vector<NumInfo> t(0x100 + 8, NumInfo{Op::kCount, false, ValType::kUnknown, ValType::kUnknown});
    constexpr ValType I32 = ValType::kI32, I64 = ValType::kI64, F32 = ValType::kF32, F64 = ValType::kF64;
    (void)I32, (void)I64, (void)F32, (void)F64;
#define X(name, opc, shape, in, out) \
  t[(opc) >= 0xFC00 ? 0x100 + ((opc)-0xFC00) : (opc)] = NumInfo{Op::name, #shape[0] == 'U', in, out};
    VORLANE_WASMRT_NUMERIC(X)
#undef X
    return t;
  }();
  uint32_t i = opcode >= 0xFC00 ? 0x100 + (opcode - 0xFC00) : opcode;
  if (i >= table.size() || table[i].op == Op::kCount) return nullptr;
  return &table[i];
}

struct MemInfo {
  Op op;
  uint32_t bytes;
  ValType type;
};

const MemInfo* memInfo(uint8_t opcode) {
  static const auto table = [] {
    std::vector<MemInfo> t(0x40, MemInfo{Op::kCount, 0, ValType::kUnknown});
    constexpr ValType I32 = ValType::kI32, I64 = ValType::kI64, F32 = ValType::kF32, F64 = ValType::kF64;
    (void)I32, (void)I64, (void)F32, (void)F64;
#define X(name, opc, n, ty) t[opc] = MemInfo{Op::name, n, ty};
    VORLANE_WASMRT_LOADS(X)
    VORLANE_WASMRT_STORES(X)
#undef X
    return t;
  }();
  if (opcode >= table.size() || table[opcode].op == Op::kCount) return nullptr;
  return &table[opcode];
}

Op immVariant(Op op) {
  switch (op) {
#define X(name) \
  case Op::name: \
    return Op::name##Imm;
    VORLANE_WASMRT_IMM(X)
#undef X
    default:
      return Op::kCount;
  }
}

// The fused compare-and-branch of a comparison (register or immediate form), or kCount.
Op fusedBranch(Op op) {
  switch (op) {
#define X(name, o, sign)      \
  case Op::name:              \
    return Op::BrIf##name;    \
  case Op::name##Imm:         \
    return Op::BrIf##name##Imm;
    VORLANE_WASMRT_CMPBR(X)
#undef X
    default:
      return Op::kCount;
  }
}

struct Operand {
  ValType type;
  uint32_t slot;
};

struct Ctrl {
  uint8_t opcode = 0;  // 0 function, 0x02 block, 0x03 loop, 0x04 if
  std::vector<ValType> params, results;
  uint32_t height = 0;
  bool unreachable = false;
  bool dead = false;  // inside code that can never run: nothing is emitted
  uint32_t loopPc = 0;
  std::vector<uint32_t> fixups;  // words holding a target to patch with the end's position
  uint32_t elseFixup = kNone;
  uint32_t dupBase = 0;  // an if's saved parameters, for its else arm
  bool sawElse = false;

  const std::vector<ValType>& labelTypes() const { return opcode == 0x03 ? params : results; }
};

class FuncCompiler {
 public:
  FuncCompiler(const Module& m, const ModuleChecker& mc, std::vector<uint64_t>& code)
      : m_(m), mc_(mc), code_(code) {}

  Result<CompiledFunc> Compile(uint32_t index) {
    const Function& fn = m_.functions[index];
    const FuncType& ft = m_.types[fn.type];
    locals_.assign(ft.params.begin(), ft.params.end());
    for (const LocalRun& run : fn.locals) locals_.insert(locals_.end(), run.count, run.type);
    numLocals_ = static_cast<uint32_t>(locals_.size());
    CompiledFunc cf;
    cf.type = fn.type;
    cf.numParams = static_cast<uint32_t>(ft.params.size());
    cf.numLocals = numLocals_;
    cf.codeStart = static_cast<uint32_t>(code_.size());
    Reader r(m_.bytes.data(), fn.bodyStart, fn.bodyEnd, m_.bytes.size());
    ctrls_.clear();
    stack_.clear();
    maxHeight_ = 0;
    Ctrl top;
    top.opcode = 0;
    top.results = ft.results;
    ctrls_.push_back(std::move(top));
    if (Error err = body(r); err) return std::unexpected(err);
    cf.frameSize = numLocals_ + maxHeight_ + 1;
    return cf;
  }

 private:
  // -- emission --
  bool emitting() const { return !ctrls_.back().dead && !ctrls_.back().unreachable; }
  uint32_t pc() const { return static_cast<uint32_t>(code_.size()); }
  void word(uint64_t w) { code_.push_back(w); }
  void emitOp(Op op) {
    lastDstAt_ = kNone;
    code_.push_back(static_cast<uint64_t>(op));
  }
  static uint64_t pack(uint32_t lo, uint32_t hi) { return lo | (static_cast<uint64_t>(hi) << 32); }
  // An instruction whose destination is dst (in w1's low half): remembered for local.set.
  void markDst(uint32_t at, uint32_t dst) {
    lastDstAt_ = at;
    lastDstSlot_ = dst;
  }
  void emitCopy(uint32_t dst, uint32_t src) {
    if (dst == src) return;
    emitOp(Op::Copy);
    word(pack(dst, src));
  }

  uint32_t canonical(size_t i) const { return numLocals_ + static_cast<uint32_t>(i); }

  void materialiseAt(size_t i) {
    if (stack_[i].slot != canonical(i)) {
      if (emitting()) emitCopy(canonical(i), stack_[i].slot);
      stack_[i].slot = canonical(i);
    }
  }
  void materialiseAll() {
    for (size_t i = ctrls_.back().height; i < stack_.size(); ++i) materialiseAt(i);
    // Entries below the current frame were made canonical when it was entered.
  }
  void materialiseTop(size_t n) {
    size_t h = stack_.size();
    size_t from = h >= n ? h - n : 0;
    from = std::max<size_t>(from, ctrls_.back().height);
    for (size_t i = from; i < h; ++i) materialiseAt(i);
  }
  void materialiseLocal(uint32_t local) {
    for (size_t i = 0; i < stack_.size(); ++i) {
      if (stack_[i].slot == local) materialiseAt(i);
    }
  }

  // -- the validator's stack --
  void push(ValType t) {
    stack_.push_back({t, canonical(stack_.size())});
    maxHeight_ = std::max<uint32_t>(maxHeight_, static_cast<uint32_t>(stack_.size()));
  }
  Result<Operand> pop(ValType expect, size_t at) {
    const Ctrl& c = ctrls_.back();
    if (stack_.size() == c.height) {
      if (c.unreachable) return Operand{expect, canonical(stack_.size())};
      return std::unexpected(invalid("type mismatch", at));
    }
    Operand o = stack_.back();
    if (!matches(o.type, expect)) return std::unexpected(invalid("type mismatch", at));
    stack_.pop_back();
    if (o.type == ValType::kUnknown) o.type = expect;
    return o;
  }
  Result<Operand> popAny(size_t at) { return pop(ValType::kUnknown, at); }
  Error popTypes(const std::vector<ValType>& ts, size_t at) {
    for (size_t i = ts.size(); i-- > 0;) {
      auto o = pop(ts[i], at);
      if (!o) return o.error();
    }
    return nullptr;
  }
  // Checks the top against ts and leaves it there, typed as ts, each value where it is.
  Error popPush(const std::vector<ValType>& ts, size_t at) {
    std::vector<Operand> ops(ts.size());
    for (size_t i = ts.size(); i-- > 0;) {
      auto o = pop(ts[i], at);
      if (!o) return o.error();
      ops[i] = *o;
    }
    for (size_t i = 0; i < ts.size(); ++i) {
      uint32_t slot = ops[i].slot < numLocals_ ? ops[i].slot : canonical(stack_.size());
      stack_.push_back({ts[i], slot});
    }
    maxHeight_ = std::max<uint32_t>(maxHeight_, static_cast<uint32_t>(stack_.size()));
    return nullptr;
  }
  void pushTypes(const std::vector<ValType>& ts) {
    for (ValType t : ts) push(t);
  }
  void setUnreachable() {
    Ctrl& c = ctrls_.back();
    stack_.resize(c.height);
    c.unreachable = true;
    lastDstAt_ = kNone;
  }

  // Checks the top of the stack against a label's types without popping (for br_if, br_table).
  Error peekTypes(const std::vector<ValType>& ts, size_t at) {
    const Ctrl& c = ctrls_.back();
    size_t n = ts.size();
    for (size_t k = 0; k < n; ++k) {
      size_t depthFromTop = n - k;  // position of ts[k] from the top, 1-based
      if (stack_.size() < c.height + depthFromTop) {
        if (!c.unreachable) return invalid("type mismatch", at);
        continue;
      }
      if (!matches(stack_[stack_.size() - depthFromTop].type, ts[k])) return invalid("type mismatch", at);
    }
    return nullptr;
  }

  // -- branches --
  // Emits the copies that move the top values into a label's slots, then a jump to it.
  bool branchNeedsCopies(const Ctrl& target) const {
    size_t n = target.labelTypes().size();
    return n > 0 && stack_.size() >= n && canonical(stack_.size() - n) != canonical(target.height);
  }
  void emitBranchCopies(const Ctrl& target) {
    size_t n = target.labelTypes().size();
    size_t src = stack_.size() - n;
    for (size_t i = 0; i < n; ++i) emitCopy(canonical(target.height + i), canonical(src + i));
  }
  void emitJumpTo(Ctrl& target) {
    emitOp(Op::Br);
    jumpTarget(target);
  }
  // Appends the target word of a jump to target.
  void jumpTarget(Ctrl& target) {
    if (target.opcode == 0x03) {
      word(target.loopPc);
    } else {
      target.fixups.push_back(pc());
      word(0);
    }
  }
  void patchHere(std::vector<uint32_t>& fixups) {
    for (uint32_t at : fixups) code_[at] = pc();
    fixups.clear();
  }

  // -- reading --
  Result<std::pair<std::vector<ValType>, std::vector<ValType>>> blockType(Reader& r) {
    size_t at = r.Pos();
    if (r.Remaining() == 0) return std::unexpected(r.EndError());
    uint8_t b = r.Data()[r.Pos()];
    std::pair<std::vector<ValType>, std::vector<ValType>> out;
    if (b == 0x40) {
      r.Skip(1);
      return out;
    }
    if (b == 0x7F || b == 0x7E || b == 0x7D || b == 0x7C || b == 0x70 || b == 0x6F) {
      r.Skip(1);
      out.second.push_back(static_cast<ValType>(b));
      return out;
    }
    if (b == 0x7B) return std::unexpected(invalid("128-bit vectors (SIMD) are not supported", at));
    auto idx = r.S33();
    if (!idx) return std::unexpected(idx.error());
    if (*idx < 0 || static_cast<uint64_t>(*idx) >= m_.types.size()) return std::unexpected(invalid("unknown type", at));
    const FuncType& ft = m_.types[static_cast<size_t>(*idx)];
    out.first = ft.params;
    out.second = ft.results;
    return out;
  }

  Result<std::pair<uint32_t, uint32_t>> memarg(Reader& r, uint32_t natural, size_t at) {
    auto align = r.U32();
    if (!align) return std::unexpected(align.error());
    auto offset = r.U32();
    if (!offset) return std::unexpected(offset.error());
    if (m_.NumMemories() == 0) return std::unexpected(invalid("unknown memory 0", at));
    if (*align >= 32 || (1u << *align) > natural) {
      return std::unexpected(invalid("alignment must not be larger than natural", at));
    }
    return std::make_pair(*align, *offset);
  }

  Error zeroByte(Reader& r) {
    size_t at = r.Pos();
    auto b = r.Byte();
    if (!b) return b.error();
    if (*b != 0) return Error::Make<DecodeError>("zero byte expected", at);
    return nullptr;
  }

  Result<ValType> localType(uint32_t idx, size_t at) {
    if (idx >= locals_.size()) return std::unexpected(invalid(Sprintf("unknown local %d", idx), at));
    return locals_[idx];
  }

  // The frame offset of a call whose n arguments are on top of the stack.
  uint32_t callOffset(size_t nparams) const { return canonical(stack_.size() - nparams); }

  // -- emitting value producers --
  void emitUnary(Op op, uint32_t src, ValType out) {
    push(out);
    if (!emitting()) return;
    emitOp(op);
    uint32_t dst = stack_.back().slot;
    markDst(pc(), dst);
    word(pack(dst, src));
  }
  void emitBinary(Op op, uint32_t a, uint32_t b, ValType out) {
    push(out);
    if (!emitting()) return;
    emitOp(op);
    uint32_t dst = stack_.back().slot;
    markDst(pc(), dst);
    word(pack(dst, a));
    word(b);
  }

  Error body(Reader& r);
  Error instr(Reader& r, uint32_t opcode, size_t at);

  const Module& m_;
  const ModuleChecker& mc_;
  std::vector<uint64_t>& code_;
  std::vector<ValType> locals_;
  uint32_t numLocals_ = 0;
  std::vector<Ctrl> ctrls_;
  std::vector<Operand> stack_;
  uint32_t maxHeight_ = 0;
  uint32_t lastDstAt_ = kNone;
  uint32_t lastDstSlot_ = 0;
  // A pending constant that the next binary operation may take as its immediate.
  uint32_t lastConstAt_ = kNone;
};

Error FuncCompiler::body(Reader& r) {
  while (!ctrls_.empty()) {
    size_t at = r.Pos();
    if (r.Remaining() == 0) return Error::Make<DecodeError>("unexpected end of section or function", at);
    auto b = r.Byte();
    if (!b) return b.error();
    uint32_t opcode = *b;
    if (opcode == 0xFC) {
      auto sub = r.U32();
      if (!sub) return sub.error();
      opcode = 0xFC00 + std::min<uint32_t>(*sub, 0xFF);
    } else if (opcode == 0xFD) {
      return Error::Make<DecodeError>("128-bit vectors (SIMD) are not supported", at);
    }
    TRYE(instr(r, opcode, at));
  }
  if (r.Remaining() != 0) return Error::Make<DecodeError>("section size mismatch", r.Pos());
  return nullptr;
}

Error FuncCompiler::instr(Reader& r, uint32_t opcode, size_t at) {
  const uint32_t constAt = lastConstAt_;
  lastConstAt_ = kNone;
  switch (opcode) {
    case 0x00:  // unreachable
      if (emitting()) emitOp(Op::Unreachable);
      setUnreachable();
      return nullptr;
    case 0x01:
      return nullptr;
    case 0x02:
    case 0x03:
    case 0x04: {
      TRY(bt, blockType(r));
      Operand cond{ValType::kI32, 0};
      if (opcode == 0x04) {
        TRY(c, pop(ValType::kI32, at));
        cond = c;
      }
      TRYE(popPush(bt.first, at));
      // Everything below and the parameters move to their own slots.
      size_t height = stack_.size() - bt.first.size();
      materialiseAll();
      bool parentEmits = emitting();
      Ctrl c;
      c.opcode = static_cast<uint8_t>(opcode);
      c.params = bt.first;
      c.results = bt.second;
      c.height = static_cast<uint32_t>(height);
      c.dead = !parentEmits;
      lastDstAt_ = kNone;
      if (opcode == 0x03) {
        c.loopPc = pc();
        if (parentEmits) emitOp(Op::LoopCheck);
      } else if (opcode == 0x04) {
        if (parentEmits) {
          if (!c.params.empty()) {
            // The then arm may overwrite the parameters; the else arm gets a saved copy.
            c.dupBase = canonical(stack_.size() + 1);
            maxHeight_ = std::max<uint32_t>(maxHeight_, static_cast<uint32_t>(stack_.size() + 1 + c.params.size()));
            for (size_t i = 0; i < c.params.size(); ++i) emitCopy(c.dupBase + static_cast<uint32_t>(i), canonical(height + i));
          }
          emitOp(Op::BrIfZ);
          word(cond.slot);
          c.elseFixup = pc();
          word(0);
        }
      }
      ctrls_.push_back(std::move(c));
      return nullptr;
    }
    case 0x05: {  // else
      Ctrl& c = ctrls_.back();
      if (c.opcode != 0x04 || c.sawElse) return invalid("else without if", at);
      TRYE(popPush(c.results, at));
      if (stack_.size() != c.height + c.results.size()) return invalid("type mismatch", at);
      if (emitting()) {
        materialiseAll();
        emitOp(Op::Br);
        c.fixups.push_back(pc());
        word(0);
      }
      if (c.elseFixup != kNone) {
        code_[c.elseFixup] = pc();
        c.elseFixup = kNone;
      }
      stack_.resize(c.height);
      c.sawElse = true;
      c.unreachable = false;
      lastDstAt_ = kNone;
      pushTypes(c.params);
      if (!c.dead) {
        for (size_t i = 0; i < c.params.size(); ++i) emitCopy(canonical(c.height + i), c.dupBase + static_cast<uint32_t>(i));
      }
      return nullptr;
    }
    case 0x0B: {  // end
      Ctrl& c = ctrls_.back();
      TRYE(popPush(c.results, at));
      if (stack_.size() != c.height + c.results.size()) return invalid("type mismatch", at);
      if (c.opcode == 0x04 && !c.sawElse && c.params != c.results) return invalid("type mismatch", at);
      if (emitting()) materialiseAll();
      for (size_t i = c.height; i < stack_.size(); ++i) stack_[i].slot = canonical(i);
      if (c.elseFixup != kNone) {
        code_[c.elseFixup] = pc();
        // An if without else passes its parameters through as results: they are in place.
      }
      patchHere(c.fixups);
      lastDstAt_ = kNone;
      if (c.opcode == 0) {
        // The function's end: results to the frame's first slots.
        for (size_t i = 0; i < c.results.size(); ++i) emitCopy(static_cast<uint32_t>(i), canonical(i));
        emitOp(Op::Return);
        ctrls_.pop_back();
        return nullptr;
      }
      ctrls_.pop_back();
      return nullptr;
    }
    case 0x0C:
    case 0x0D: {  // br, br_if
      TRY(depth, r.U32());
      if (depth >= ctrls_.size()) return invalid("unknown label", at);
      Ctrl& target = ctrls_[ctrls_.size() - 1 - depth];
      const std::vector<ValType> types = target.labelTypes();
      if (opcode == 0x0C) {
        TRYE(popPush(types, at));
        if (emitting()) {
          materialiseTop(types.size());
          emitBranchCopies(target);
          emitJumpTo(target);
        }
        setUnreachable();
        return nullptr;
      }
      TRY(cond, pop(ValType::kI32, at));
      TRYE(popPush(types, at));
      if (emitting()) {
        materialiseTop(types.size());
        if (!branchNeedsCopies(target)) {
          // A comparison or eqz just computed into a temporary feeds the branch directly.
          const uint32_t prev = lastDstAt_ == kNone ? kNone : lastDstAt_ - 1;
          const bool fresh = prev != kNone && lastDstSlot_ == cond.slot && cond.slot == canonical(stack_.size());
          const Op prevOp = fresh ? static_cast<Op>(code_[prev]) : Op::kCount;
          if (fresh && fusedBranch(prevOp) != Op::kCount && prev + 3 == pc()) {
            const uint64_t w1 = code_[prev + 1], w2 = code_[prev + 2];
            // The list pairs each register form with its immediate form.
            const bool imm = (static_cast<uint32_t>(fusedBranch(prevOp)) - static_cast<uint32_t>(Op::BrIfI32Eq)) % 2 == 1;
            code_.resize(prev);
            emitOp(fusedBranch(prevOp));
            if (!imm) {
              word(pack(static_cast<uint32_t>(w1 >> 32), static_cast<uint32_t>(w2)));
            } else {
              word(w1 >> 32);
              word(w2);
            }
            jumpTarget(target);
          } else if (fresh && prevOp == Op::I32Eqz && prev + 2 == pc()) {
            const uint64_t w1 = code_[prev + 1];
            code_.resize(prev);
            emitOp(Op::BrIfZ);
            word(w1 >> 32);
            jumpTarget(target);
          } else {
            emitOp(Op::BrIfNz);
            word(cond.slot);
            jumpTarget(target);
          }
        } else {
          emitOp(Op::BrIfZ);
          word(cond.slot);
          uint32_t skip = pc();
          word(0);
          emitBranchCopies(target);
          emitJumpTo(target);
          code_[skip] = pc();
        }
      }
      lastDstAt_ = kNone;
      return nullptr;
    }
    case 0x0E: {  // br_table
      TRY(n, r.U32());
      if (n > r.Remaining()) return r.EndError();
      std::vector<uint32_t> depths;
      depths.reserve(n + 1);
      for (uint32_t i = 0; i <= n; ++i) {
        TRY(d, r.U32());
        if (d >= ctrls_.size()) return invalid("unknown label", at);
        depths.push_back(d);
      }
      TRY(idx, pop(ValType::kI32, at));
      const size_t arity = ctrls_[ctrls_.size() - 1 - depths.back()].labelTypes().size();
      for (uint32_t d : depths) {
        const Ctrl& t = ctrls_[ctrls_.size() - 1 - d];
        if (t.labelTypes().size() != arity) return invalid("type mismatch", at);
        TRYE(peekTypes(t.labelTypes(), at));
      }
      if (emitting()) {
        materialiseTop(arity);
        emitOp(Op::BrTable);
        word(pack(idx.slot, n));
        uint32_t table = pc();
        for (uint32_t i = 0; i <= n; ++i) word(0);
        for (uint32_t i = 0; i <= n; ++i) {
          Ctrl& t = ctrls_[ctrls_.size() - 1 - depths[i]];
          if (!branchNeedsCopies(t)) {
            if (t.opcode == 0x03) {
              code_[table + i] = t.loopPc;
            } else {
              t.fixups.push_back(table + i);
            }
          } else {
            code_[table + i] = pc();
            emitBranchCopies(t);
            emitJumpTo(t);
          }
        }
      }
      setUnreachable();
      return nullptr;
    }
    case 0x0F: {  // return
      const std::vector<ValType> results = ctrls_.front().results;
      TRYE(popPush(results, at));
      if (emitting()) {
        materialiseTop(results.size());
        size_t base = stack_.size() - results.size();
        for (size_t i = 0; i < results.size(); ++i) emitCopy(static_cast<uint32_t>(i), canonical(base + i));
        emitOp(Op::Return);
      }
      setUnreachable();
      return nullptr;
    }
    case 0x10: {  // call
      TRY(f, r.U32());
      if (f >= m_.NumFuncs()) return invalid(Sprintf("unknown function %d", f), at);
      const FuncType& ft = m_.FuncTypeOf(f);
      TRYE(popPush(ft.params, at));
      if (emitting()) materialiseTop(ft.params.size());
      uint32_t off = callOffset(ft.params.size());
      stack_.resize(stack_.size() - ft.params.size());
      if (emitting()) {
        emitOp(Op::Call);
        word(pack(f, off));
      }
      pushTypes(ft.results);
      // The callee's frame sits above the arguments.
      maxHeight_ = std::max<uint32_t>(maxHeight_, static_cast<uint32_t>(stack_.size() + 1));
      return nullptr;
    }
    case 0x11: {  // call_indirect
      TRY(ti, r.U32());
      TRY(table, r.U32());
      if (table >= m_.NumTables()) return invalid(Sprintf("unknown table %d", table), at);
      if (ti >= m_.types.size()) return invalid("unknown type", at);
      if (m_.TableOf(table).elem != ValType::kFuncRef) return invalid("type mismatch", at);
      TRY(idx, pop(ValType::kI32, at));
      const FuncType& ft = m_.types[ti];
      TRYE(popPush(ft.params, at));
      if (emitting()) materialiseTop(ft.params.size());
      uint32_t off = callOffset(ft.params.size());
      stack_.resize(stack_.size() - ft.params.size());
      if (emitting()) {
        emitOp(Op::CallIndirect);
        word(pack(ti, off));
        word(pack(table, idx.slot));
      }
      pushTypes(ft.results);
      maxHeight_ = std::max<uint32_t>(maxHeight_, static_cast<uint32_t>(stack_.size() + 1));
      return nullptr;
    }
    case 0x1A: {  // drop
      TRY(o, popAny(at));
      (void)o;
      lastDstAt_ = kNone;
      return nullptr;
    }
    case 0x1B:
    case 0x1C: {  // select
      ValType t = ValType::kUnknown;
      if (opcode == 0x1C) {
        TRY(n, r.U32());
        if (n != 1) return invalid("invalid result arity", at);
        size_t tat = r.Pos();
        TRY(b, r.Byte());
        if (!(b == 0x7F || b == 0x7E || b == 0x7D || b == 0x7C || b == 0x70 || b == 0x6F)) {
          return invalid(b == 0x7B ? "128-bit vectors (SIMD) are not supported" : "malformed value type", tat);
        }
        t = static_cast<ValType>(b);
      }
      TRY(cond, pop(ValType::kI32, at));
      TRY(b2, pop(t, at));
      TRY(a2, pop(t, at));
      if (opcode == 0x1B) {
        if (IsRefType(a2.type) || IsRefType(b2.type)) return invalid("type mismatch", at);
        if (a2.type != ValType::kUnknown && b2.type != ValType::kUnknown && a2.type != b2.type) {
          return invalid("type mismatch", at);
        }
        t = a2.type != ValType::kUnknown ? a2.type : b2.type;
        if (a2.type == ValType::kUnknown && b2.type == ValType::kUnknown) t = ValType::kUnknown;
      }
      push(t);
      if (emitting()) {
        emitOp(Op::Select);
        uint32_t dst = stack_.back().slot;
        markDst(pc(), dst);
        word(pack(dst, cond.slot));
        word(pack(a2.slot, b2.slot));
      }
      return nullptr;
    }
    case 0x20: {  // local.get
      TRY(x, r.U32());
      TRY(t, localType(x, at));
      stack_.push_back({t, x});
      maxHeight_ = std::max<uint32_t>(maxHeight_, static_cast<uint32_t>(stack_.size()));
      lastDstAt_ = kNone;
      return nullptr;
    }
    case 0x21:
    case 0x22: {  // local.set, local.tee
      TRY(x, r.U32());
      TRY(t, localType(x, at));
      TRY(v, pop(t, at));
      if (emitting()) {
        bool others = false;
        for (const Operand& o : stack_) others |= o.slot == x;
        if (lastDstAt_ != kNone && v.slot == lastDstSlot_ && v.slot == canonical(stack_.size()) && !others) {
          code_[lastDstAt_] = (code_[lastDstAt_] & ~uint64_t{0xFFFFFFFF}) | x;
        } else {
          materialiseLocal(x);
          emitCopy(x, v.slot);
        }
      }
      lastDstAt_ = kNone;
      if (opcode == 0x22) {
        stack_.push_back({t, emitting() ? x : canonical(stack_.size())});
        maxHeight_ = std::max<uint32_t>(maxHeight_, static_cast<uint32_t>(stack_.size()));
      }
      return nullptr;
    }
    case 0x23: {  // global.get
      TRY(g, r.U32());
      if (g >= m_.NumGlobals()) return invalid(Sprintf("unknown global %d", g), at);
      push(m_.GlobalOf(g).type);
      if (emitting()) {
        emitOp(Op::GlobalGet);
        markDst(pc(), stack_.back().slot);
        word(pack(stack_.back().slot, g));
      }
      return nullptr;
    }
    case 0x24: {  // global.set
      TRY(g, r.U32());
      if (g >= m_.NumGlobals()) return invalid(Sprintf("unknown global %d", g), at);
      GlobalType gt = m_.GlobalOf(g);
      if (!gt.mut) return invalid("global is immutable", at);
      TRY(v, pop(gt.type, at));
      if (emitting()) {
        emitOp(Op::GlobalSet);
        word(pack(v.slot, g));
      }
      return nullptr;
    }
    case 0x25:
    case 0x26: {  // table.get, table.set
      TRY(t, r.U32());
      if (t >= m_.NumTables()) return invalid(Sprintf("unknown table %d", t), at);
      ValType et = m_.TableOf(t).elem;
      if (opcode == 0x25) {
        TRY(i, pop(ValType::kI32, at));
        push(et);
        if (emitting()) {
          emitOp(Op::TableGet);
          markDst(pc(), stack_.back().slot);
          word(pack(stack_.back().slot, i.slot));
          word(t);
        }
      } else {
        TRY(v, pop(et, at));
        TRY(i, pop(ValType::kI32, at));
        if (emitting()) {
          emitOp(Op::TableSet);
          word(pack(i.slot, v.slot));
          word(t);
        }
      }
      return nullptr;
    }
    case 0x3F:
    case 0x40: {  // memory.size, memory.grow
      TRYE(zeroByte(r));
      if (m_.NumMemories() == 0) return invalid("unknown memory 0", at);
      if (opcode == 0x3F) {
        push(ValType::kI32);
        if (emitting()) {
          emitOp(Op::MemorySize);
          markDst(pc(), stack_.back().slot);
          word(stack_.back().slot);
        }
      } else {
        TRY(d, pop(ValType::kI32, at));
        push(ValType::kI32);
        if (emitting()) {
          emitOp(Op::MemoryGrow);
          markDst(pc(), stack_.back().slot);
          word(pack(stack_.back().slot, d.slot));
        }
      }
      return nullptr;
    }
    case 0x41: {
      TRY(v, r.S32());
      push(ValType::kI32);
      if (emitting()) {
        uint32_t start = pc();
        emitOp(Op::Const);
        markDst(pc(), stack_.back().slot);
        word(stack_.back().slot);
        word(static_cast<uint32_t>(v));
        lastConstAt_ = start;
      }
      return nullptr;
    }
    case 0x42: {
      TRY(v, r.S64());
      push(ValType::kI64);
      if (emitting()) {
        uint32_t start = pc();
        emitOp(Op::Const);
        markDst(pc(), stack_.back().slot);
        word(stack_.back().slot);
        word(static_cast<uint64_t>(v));
        lastConstAt_ = start;
      }
      return nullptr;
    }
    case 0x43:
    case 0x44: {
      uint64_t bits = 0;
      if (opcode == 0x43) {
        TRY(v, r.Fixed32());
        bits = v;
      } else {
        TRY(v, r.Fixed64());
        bits = v;
      }
      push(opcode == 0x43 ? ValType::kF32 : ValType::kF64);
      if (emitting()) {
        emitOp(Op::Const);
        markDst(pc(), stack_.back().slot);
        word(stack_.back().slot);
        word(bits);
      }
      return nullptr;
    }
    case 0xA7:  // i32.wrap_i64: readers of an i32 use the low half, so this only retypes
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF: {  // reinterpretations: same bits
      ValType in = opcode == 0xA7 ? ValType::kI64
                   : opcode == 0xBC ? ValType::kF32
                   : opcode == 0xBD ? ValType::kF64
                   : opcode == 0xBE ? ValType::kI32
                                    : ValType::kI64;
      ValType out = opcode == 0xA7 ? ValType::kI32
                    : opcode == 0xBC ? ValType::kI32
                    : opcode == 0xBD ? ValType::kI64
                    : opcode == 0xBE ? ValType::kF32
                                     : ValType::kF64;
      TRY(v, pop(in, at));
      stack_.push_back({out, v.slot});
      lastDstAt_ = kNone;
      return nullptr;
    }
    case 0xD0: {  // ref.null
      size_t tat = r.Pos();
      TRY(b, r.Byte());
      if (b != 0x70 && b != 0x6F) return Error::Make<DecodeError>("malformed reference type", tat);
      push(static_cast<ValType>(b));
      if (emitting()) {
        emitOp(Op::Const);
        markDst(pc(), stack_.back().slot);
        word(stack_.back().slot);
        word(0);
      }
      return nullptr;
    }
    case 0xD1: {  // ref.is_null
      TRY(v, popAny(at));
      if (!IsRefType(v.type) && v.type != ValType::kUnknown) return invalid("type mismatch", at);
      emitUnary(Op::RefIsNull, v.slot, ValType::kI32);
      return nullptr;
    }
    case 0xD2: {  // ref.func
      TRY(f, r.U32());
      if (f >= m_.NumFuncs()) return invalid(Sprintf("unknown function %d", f), at);
      if (!mc_.refs.contains(f)) return invalid("undeclared function reference", at);
      push(ValType::kFuncRef);
      if (emitting()) {
        emitOp(Op::RefFunc);
        markDst(pc(), stack_.back().slot);
        word(pack(stack_.back().slot, f));
      }
      return nullptr;
    }
    case 0xFC08: {  // memory.init
      TRY(seg, r.U32());
      TRYE(zeroByte(r));
      if (m_.NumMemories() == 0) return invalid("unknown memory 0", at);
      if (!m_.dataCount) return Error::Make<DecodeError>("data count section required", at);
      if (seg >= *m_.dataCount) return invalid(Sprintf("unknown data segment %d", seg), at);
      TRY(n, pop(ValType::kI32, at));
      TRY(s, pop(ValType::kI32, at));
      TRY(d, pop(ValType::kI32, at));
      if (emitting()) {
        emitOp(Op::MemoryInit);
        word(pack(d.slot, s.slot));
        word(pack(n.slot, seg));
      }
      return nullptr;
    }
    case 0xFC09: {  // data.drop
      TRY(seg, r.U32());
      if (!m_.dataCount) return Error::Make<DecodeError>("data count section required", at);
      if (seg >= *m_.dataCount) return invalid(Sprintf("unknown data segment %d", seg), at);
      if (emitting()) {
        emitOp(Op::DataDrop);
        word(seg);
      }
      return nullptr;
    }
    case 0xFC0A:
    case 0xFC0B: {  // memory.copy, memory.fill
      TRYE(zeroByte(r));
      if (opcode == 0xFC0A) TRYE(zeroByte(r));
      if (m_.NumMemories() == 0) return invalid("unknown memory 0", at);
      TRY(n, pop(ValType::kI32, at));
      TRY(s, pop(ValType::kI32, at));
      TRY(d, pop(ValType::kI32, at));
      if (emitting()) {
        emitOp(opcode == 0xFC0A ? Op::MemoryCopy : Op::MemoryFill);
        word(pack(d.slot, s.slot));
        word(n.slot);
      }
      return nullptr;
    }
    case 0xFC0C: {  // table.init
      TRY(seg, r.U32());
      TRY(t, r.U32());
      if (t >= m_.NumTables()) return invalid(Sprintf("unknown table %d", t), at);
      if (seg >= m_.elems.size()) return invalid(Sprintf("unknown elem segment %d", seg), at);
      if (m_.elems[seg].type != m_.TableOf(t).elem) return invalid("type mismatch", at);
      TRY(n, pop(ValType::kI32, at));
      TRY(s, pop(ValType::kI32, at));
      TRY(d, pop(ValType::kI32, at));
      if (emitting()) {
        emitOp(Op::TableInit);
        word(pack(d.slot, s.slot));
        word(pack(n.slot, t));
        word(seg);
      }
      return nullptr;
    }
    case 0xFC0D: {  // elem.drop
      TRY(seg, r.U32());
      if (seg >= m_.elems.size()) return invalid(Sprintf("unknown elem segment %d", seg), at);
      if (emitting()) {
        emitOp(Op::ElemDrop);
        word(seg);
      }
      return nullptr;
    }
    case 0xFC0E: {  // table.copy
      TRY(dt, r.U32());
      TRY(st, r.U32());
      if (dt >= m_.NumTables()) return invalid(Sprintf("unknown table %d", dt), at);
      if (st >= m_.NumTables()) return invalid(Sprintf("unknown table %d", st), at);
      if (m_.TableOf(dt).elem != m_.TableOf(st).elem) return invalid("type mismatch", at);
      TRY(n, pop(ValType::kI32, at));
      TRY(s, pop(ValType::kI32, at));
      TRY(d, pop(ValType::kI32, at));
      if (emitting()) {
        emitOp(Op::TableCopy);
        word(pack(d.slot, s.slot));
        word(pack(n.slot, dt));
        word(st);
      }
      return nullptr;
    }
    case 0xFC0F:
    case 0xFC10:
    case 0xFC11: {  // table.grow, table.size, table.fill
      TRY(t, r.U32());
      if (t >= m_.NumTables()) return invalid(Sprintf("unknown table %d", t), at);
      ValType et = m_.TableOf(t).elem;
      if (opcode == 0xFC10) {
        push(ValType::kI32);
        if (emitting()) {
          emitOp(Op::TableSize);
          markDst(pc(), stack_.back().slot);
          word(pack(stack_.back().slot, t));
        }
      } else if (opcode == 0xFC0F) {
        TRY(n, pop(ValType::kI32, at));
        TRY(v, pop(et, at));
        push(ValType::kI32);
        if (emitting()) {
          emitOp(Op::TableGrow);
          markDst(pc(), stack_.back().slot);
          word(pack(stack_.back().slot, v.slot));
          word(pack(n.slot, t));
        }
      } else {
        TRY(n, pop(ValType::kI32, at));
        TRY(v, pop(et, at));
        TRY(i, pop(ValType::kI32, at));
        if (emitting()) {
          emitOp(Op::TableFill);
          word(pack(i.slot, v.slot));
          word(pack(n.slot, t));
        }
      }
      return nullptr;
    }
    default:
      break;
  }
  if (opcode >= 0x28 && opcode <= 0x3E) {
    const MemInfo* mi = memInfo(static_cast<uint8_t>(opcode));
    TRY(ma, memarg(r, mi->bytes, at));
    if (opcode <= 0x35) {
      TRY(a, pop(ValType::kI32, at));
      push(mi->type);
      if (emitting()) {
        emitOp(mi->op);
        markDst(pc(), stack_.back().slot);
        word(pack(stack_.back().slot, a.slot));
        word(ma.second);
      }
    } else {
      TRY(v, pop(mi->type, at));
      TRY(a, pop(ValType::kI32, at));
      if (emitting()) {
        emitOp(mi->op);
        word(pack(a.slot, v.slot));
        word(ma.second);
      }
    }
    return nullptr;
  }
  if (const NumInfo* ni = numericInfo(opcode)) {
    if (ni->unary) {
      TRY(a, pop(ni->in, at));
      emitUnary(ni->op, a.slot, ni->out);
      return nullptr;
    }
    TRY(b2, pop(ni->in, at));
    TRY(a2, pop(ni->in, at));
    // `x; const c; op` with the constant just emitted: fold it into an immediate form.
    Op imm = immVariant(ni->op);
    if (imm != Op::kCount && constAt != kNone && emitting() && constAt + 3 == pc() &&
        b2.slot == static_cast<uint32_t>(code_[constAt + 1])) {
      uint64_t c = code_[constAt + 2];
      code_.resize(constAt);
      push(ni->out);
      emitOp(imm);
      uint32_t dst = stack_.back().slot;
      markDst(pc(), dst);
      word(pack(dst, a2.slot));
      word(c);
      return nullptr;
    }
    emitBinary(ni->op, a2.slot, b2.slot, ni->out);
    return nullptr;
  }
  if (opcode >= 0xFC00) return Error::Make<DecodeError>("illegal opcode", at);
  return Error::Make<DecodeError>("illegal opcode", at);
}

}  // namespace

Result<std::shared_ptr<const CompiledModule>> Compile(std::span<const uint8_t> bytes) {
  auto decoded = Decode(bytes);
  if (!decoded) return std::unexpected(decoded.error());
  auto out = std::make_shared<CompiledModule>();
  out->module = std::move(*decoded);
  ModuleChecker mc(out->module);
  if (Error err = mc.Run(); err) return std::unexpected(err);
  FuncCompiler fc(out->module, mc, out->code);
  out->funcs.reserve(out->module.functions.size());
  for (uint32_t i = 0; i < out->module.functions.size(); ++i) {
    auto cf = fc.Compile(i);
    if (!cf) return std::unexpected(cf.error());
    out->funcs.push_back(*cf);
  }
  return std::shared_ptr<const CompiledModule>(std::move(out));
}

}  // namespace vorlane::wasmrt
