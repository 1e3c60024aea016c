// The Store and instantiation: linking imports by type, allocating what the module defines,
// initialising tables and memories from active segments in order, then the start function.

#include <algorithm>
#include <cstring>

#include "platform/base/fmt.h"
#include "platform/wasmrt/engine.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {

int64_t TableInst::Grow(uint32_t delta, uint64_t init, uint32_t cap) {
  const uint64_t old = elems.size();
  const uint64_t want = old + delta;
  const uint64_t max = type.limits.max ? *type.limits.max : 0xFFFFFFFFull;
  if (want > max || want > cap) return -1;
  const uint64_t bytes = uint64_t{delta} * kElemBytes;
  if (budget != nullptr && !budget->Take(bytes)) return -1;
  if (!elems.Resize(want, init)) {
    if (budget != nullptr) budget->Give(bytes);
    return -1;
  }
  return static_cast<int64_t>(old);
}

int64_t MemoryInst::Grow(uint32_t delta, uint32_t cap) {
  const uint64_t old = Pages();
  const uint64_t want = old + delta;
  const uint64_t max = type.limits.max ? *type.limits.max : 65536;
  if (want > max || want > cap || want > 65536) return -1;
  const uint64_t bytes = uint64_t{delta} * kPageSize;
  if (budget != nullptr && !budget->Take(bytes)) return -1;
  if (!data.Resize(want * kPageSize)) {
    if (budget != nullptr) budget->Give(bytes);
    return -1;
  }
  return static_cast<int64_t>(old);
}

Instance::Instance() : state_(std::make_unique<detail::InstanceState>()) {}
Instance::~Instance() = default;

const CompiledModule& Instance::Compiled() const { return *state_->compiled_; }

std::optional<Extern> Instance::GetExport(std::string_view name) const {
  const detail::InstanceState& is = *state_;
  for (const Export& e : is.compiled_->module.exports) {
    if (e.name != name) continue;
    switch (e.kind) {
      case ExternKind::kFunc: return Extern::Func(is.funcs_[e.index]);
      case ExternKind::kTable: return Extern::Table(is.tables_[e.index]);
      case ExternKind::kMemory: return Extern::Memory(is.memory_);
      case ExternKind::kGlobal: return Extern::Global(is.globals_[e.index]);
    }
  }
  return std::nullopt;
}

Store::Store(StoreLimits limits)
    : state_(std::make_unique<detail::StoreState>()), limits_(limits), budget_(limits.maxBytes) {}
Store::~Store() = default;

uint32_t Store::TypeId(const FuncType& type) {
  std::string key;
  for (ValType t : type.params) key.push_back(static_cast<char>(t));
  key.push_back('|');
  for (ValType t : type.results) key.push_back(static_cast<char>(t));
  auto [it, inserted] = typeIds_.try_emplace(key, static_cast<uint32_t>(typeIds_.size()));
  return it->second;
}

FuncInst* Store::NewHostFunc(FuncType type, HostFunction fn) {
  FuncInst& f = funcs_.emplace_back();
  f.typeId = TypeId(type);
  f.ownType = std::move(type);
  f.type = &f.ownType;
  f.host = std::move(fn);
  return &f;
}

TableInst* Store::NewTable(TableType type, uint64_t init) {
  const uint64_t bytes = uint64_t{type.limits.min} * TableInst::kElemBytes;
  if (!budget_.Take(bytes)) return nullptr;
  TableInst t;
  t.type = type;
  t.budget = &budget_;
  if (!t.elems.Resize(type.limits.min, init)) {
    budget_.Give(bytes);
    return nullptr;
  }
  return &tables_.emplace_back(std::move(t));
}

MemoryInst* Store::NewMemory(MemoryType type) {
  const uint64_t bytes = uint64_t{type.limits.min} * MemoryInst::kPageSize;
  if (!budget_.Take(bytes)) return nullptr;
  MemoryInst m;
  m.type = type;
  m.budget = &budget_;
  if (!m.data.Resize(static_cast<size_t>(bytes))) {
    budget_.Give(bytes);
    return nullptr;
  }
  return &memories_.emplace_back(std::move(m));
}

GlobalInst* Store::NewGlobal(GlobalType type, uint64_t bits) {
  GlobalInst& g = globals_.emplace_back();
  g.type = type;
  g.bits = bits;
  return &g;
}

namespace {

Error linkError(std::string message) { return Error::Make<LinkError>(std::move(message)); }

bool limitsMatch(uint64_t actualMin, std::optional<uint32_t> actualMax, const Limits& want) {
  if (actualMin < want.min) return false;
  if (want.max) {
    if (!actualMax || *actualMax > *want.max) return false;
  }
  return true;
}

uint64_t evalConst(const ConstExpr& c, const detail::InstanceState& is) {
  switch (c.op) {
    case ConstExpr::Op::kGlobalGet: return is.globals_[c.value]->bits;
    case ConstExpr::Op::kRefFunc: return reinterpret_cast<uint64_t>(is.funcs_[c.value]);
    case ConstExpr::Op::kRefNull: return 0;
    default: return c.value;
  }
}

}  // namespace

Result<Instance*> Store::Instantiate(std::shared_ptr<const CompiledModule> compiled, std::span<const Extern> imports,
                                     bool runStart) {
  const Module& m = compiled->module;
  if (imports.size() != m.imports.size()) {
    return std::unexpected(linkError(Sprintf("module needs %d imports, %d given", m.imports.size(), imports.size())));
  }
  for (size_t i = 0; i < imports.size(); ++i) {
    const Import& im = m.imports[i];
    const Extern& ex = imports[i];
    const std::string where = Sprintf("%s.%s", im.module, im.name);
    bool ok = ex.kind == im.kind;
    if (ok) {
      switch (im.kind) {
        case ExternKind::kFunc:
          ok = ex.func != nullptr && *ex.func->type == m.types[im.funcType];
          break;
        case ExternKind::kTable:
          ok = ex.table != nullptr && ex.table->type.elem == im.table.elem &&
               limitsMatch(ex.table->elems.size(), ex.table->type.limits.max, im.table.limits);
          break;
        case ExternKind::kMemory:
          ok = ex.memory != nullptr && limitsMatch(ex.memory->Pages(), ex.memory->type.limits.max, im.memory.limits);
          break;
        case ExternKind::kGlobal:
          ok = ex.global != nullptr && ex.global->type.type == im.global.type && ex.global->type.mut == im.global.mut;
          break;
      }
    }
    if (!ok) return std::unexpected(linkError(Sprintf("incompatible import type for %s", where)));
  }
  for (const MemoryType& mt : m.memories) {
    if (mt.limits.min > limits_.maxMemoryPages) {
      return std::unexpected(linkError(Sprintf("memory of %d pages exceeds the cap of %d pages", mt.limits.min, limits_.maxMemoryPages)));
    }
  }
  for (const TableType& tt : m.tables) {
    if (tt.limits.min > limits_.maxTableElems) {
      return std::unexpected(linkError(Sprintf("table of %d elements exceeds the cap of %d", tt.limits.min, limits_.maxTableElems)));
    }
  }

  uint64_t need = 0;
  for (const MemoryType& mt : m.memories) need += uint64_t{mt.limits.min} * MemoryInst::kPageSize;
  for (const TableType& tt : m.tables) need += uint64_t{tt.limits.min} * TableInst::kElemBytes;
  if (need > budget_.Limit() - budget_.Used()) {
    return std::unexpected(linkError(Sprintf("memory and tables of %d bytes exceed the cap of %d bytes", need, budget_.Limit())));
  }

  Instance& inst = instances_.emplace_back();
  detail::InstanceState& is = *detail::Engine::Of(&inst);
  is.compiled_ = compiled;
  is.code_ = compiled->Threaded();
  for (const FuncType& ft : m.types) is.typeIds_.push_back(TypeId(ft));
  for (size_t i = 0; i < imports.size(); ++i) {
    const Extern& ex = imports[i];
    switch (ex.kind) {
      case ExternKind::kFunc: is.funcs_.push_back(ex.func); break;
      case ExternKind::kTable: is.tables_.push_back(ex.table); break;
      case ExternKind::kMemory: is.memory_ = ex.memory; break;
      case ExternKind::kGlobal: is.globals_.push_back(ex.global); break;
    }
  }
  is.funcs_.reserve(m.NumFuncs());
  for (size_t i = 0; i < m.functions.size(); ++i) {
    FuncInst& f = funcs_.emplace_back();
    f.type = &m.types[m.functions[i].type];
    f.typeId = is.typeIds_[m.functions[i].type];
    f.instance = &inst;
    f.code = &compiled->funcs[i];
    is.funcs_.push_back(&f);
  }
  for (const TableType& tt : m.tables) {
    TableInst* t = NewTable(tt);
    if (t == nullptr) return std::unexpected(linkError(Sprintf("cannot allocate a table of %d elements", tt.limits.min)));
    is.tables_.push_back(t);
  }
  for (const MemoryType& mt : m.memories) {
    is.memory_ = NewMemory(mt);
    if (is.memory_ == nullptr) return std::unexpected(linkError(Sprintf("cannot allocate a memory of %d pages", mt.limits.min)));
  }
  for (const Global& g : m.globals) is.globals_.push_back(NewGlobal(g.type, evalConst(g.init, is)));
  for (const ElemSegment& seg : m.elems) {
    std::vector<uint64_t> refs;
    refs.reserve(seg.init.size());
    for (const ConstExpr& c : seg.init) refs.push_back(evalConst(c, is));
    is.elems_.push_back(std::move(refs));
  }
  for (const DataSegment& d : m.datas) {
    is.datas_.push_back(std::span<const uint8_t>(m.bytes).subspan(d.start, d.size));
  }

  for (size_t i = 0; i < m.elems.size(); ++i) {
    const ElemSegment& seg = m.elems[i];
    if (seg.mode == SegmentMode::kActive) {
      const uint64_t offset = static_cast<uint32_t>(evalConst(seg.offset, is));
      TableInst* t = is.tables_[seg.table];
      std::vector<uint64_t>& refs = is.elems_[i];
      if (offset + refs.size() > t->elems.size()) return std::unexpected(Error::Make<Trap>(TrapCode::kOutOfBoundsTable));
      std::copy(refs.begin(), refs.end(), t->elems.begin() + static_cast<ptrdiff_t>(offset));
    }
    if (seg.mode != SegmentMode::kPassive) is.elems_[i].clear();
  }
  for (size_t i = 0; i < m.datas.size(); ++i) {
    const DataSegment& d = m.datas[i];
    if (d.mode != SegmentMode::kActive) continue;
    const uint64_t offset = static_cast<uint32_t>(evalConst(d.offset, is));
    MemoryInst* mem = is.memory_;
    if (offset + d.size > mem->data.size()) return std::unexpected(Error::Make<Trap>(TrapCode::kOutOfBoundsMemory));
    if (d.size != 0) std::memcpy(mem->data.data() + offset, m.bytes.data() + d.start, d.size);
    is.datas_[i] = {};
  }
  if (m.start && runStart) {
    auto r = Call(is.funcs_[*m.start], {});
    if (!r) return std::unexpected(r.error());
  }
  return &inst;
}

Result<std::vector<Value>> Store::Call(FuncInst* func, std::span<const Value> args) {
  if (func == nullptr) return std::unexpected(New("wasm: call: no function"));
  const FuncType& ft = *func->type;
  if (args.size() != ft.params.size()) {
    return std::unexpected(Errorf("wasm: call: %d arguments given, the function takes %d", args.size(), ft.params.size()));
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].type != ft.params[i]) {
      return std::unexpected(Errorf("wasm: call: argument %d is %s, want %s", i, ValTypeName(args[i].type), ValTypeName(ft.params[i])));
    }
  }
  detail::StoreState& ss = *state_;
  if (ss.stack_.empty()) {
    ss.stack_.allocate(limits_.stackSlots);
    ss.stackFree_ = ss.stack_.data();
    ss.frames_.reserve(limits_.maxCallDepth + 1);
  }
  uint64_t* base = ss.stackFree_;
  const size_t n = std::max(ft.params.size(), ft.results.size());
  if (base + n > ss.stack_.data() + ss.stack_.size()) return std::unexpected(Error::Make<Trap>(TrapCode::kCallStackExhausted));
  for (size_t i = 0; i < args.size(); ++i) base[i] = args[i].bits;
  if (Error err = Execute(*this, func, base); err) return std::unexpected(err);
  std::vector<Value> out;
  out.reserve(ft.results.size());
  for (size_t i = 0; i < ft.results.size(); ++i) {
    const ValType t = ft.results[i];
    uint64_t bits = base[i];
    if (t == ValType::kI32 || t == ValType::kF32) bits &= 0xFFFFFFFFu;
    out.push_back({t, bits});
  }
  return out;
}

}  // namespace vorlane::wasmrt
