// Binary decoder: sections in their fixed order, LEB128 numbers of any padding up to their
// maximal width, names checked as UTF-8. Every failure names the offset it was found at.

#include <cstring>
#include <string_view>

#include "platform/base/fmt.h"
#include "platform/base/utf8.h"
#include "platform/wasmrt/module.h"
#include "platform/wasmrt/reader.h"

namespace vorlane::wasmrt {

bool IsRefType(ValType t) { return t == ValType::kFuncRef || t == ValType::kExternRef; }
bool IsNumType(ValType t) {
  return t == ValType::kI32 || t == ValType::kI64 || t == ValType::kF32 || t == ValType::kF64;
}

const char* ValTypeName(ValType t) {
  switch (t) {
    case ValType::kI32: return "i32";
    case ValType::kI64: return "i64";
    case ValType::kF32: return "f32";
    case ValType::kF64: return "f64";
    case ValType::kV128: return "v128";
    case ValType::kFuncRef: return "funcref";
    case ValType::kExternRef: return "externref";
    case ValType::kUnknown: break;
  }
  return "unknown";
}

std::string DecodeError::Text() const { return Sprintf("wasm: offset 0x%x: %s", offset_, message_); }

const FuncType& Module::FuncTypeOf(uint32_t func) const { return types[FuncTypeIndexOf(func)]; }

uint32_t Module::FuncTypeIndexOf(uint32_t func) const {
  if (func < numImportedFuncs) {
    uint32_t n = 0;
    for (const Import& im : imports) {
      if (im.kind != ExternKind::kFunc) continue;
      if (n++ == func) return im.funcType;
    }
  }
  return functions[func - numImportedFuncs].type;
}

namespace {
template <class T, class F>
T importedNth(const Module& m, ExternKind kind, uint32_t index, F get) {
  uint32_t n = 0;
  for (const Import& im : m.imports) {
    if (im.kind != kind) continue;
    if (n++ == index) return get(im);
  }
  Fatal("wasmrt: imported index out of range");
}
}  // namespace

TableType Module::TableOf(uint32_t t) const {
  if (t < numImportedTables) return importedNth<TableType>(*this, ExternKind::kTable, t, [](const Import& i) { return i.table; });
  return tables[t - numImportedTables];
}
MemoryType Module::MemoryOf(uint32_t t) const {
  if (t < numImportedMemories) return importedNth<MemoryType>(*this, ExternKind::kMemory, t, [](const Import& i) { return i.memory; });
  return memories[t - numImportedMemories];
}
GlobalType Module::GlobalOf(uint32_t t) const {
  if (t < numImportedGlobals) return importedNth<GlobalType>(*this, ExternKind::kGlobal, t, [](const Import& i) { return i.global; });
  return globals[t - numImportedGlobals].type;
}

// ---- Reader ----

Error Reader::Fail(std::string message) const { return Error::Make<DecodeError>(std::move(message), pos_); }

Error Reader::EndError() const {
  return Fail(end_ == moduleEnd_ ? "unexpected end" : "unexpected end of section or function");
}

Result<uint8_t> Reader::Byte() {
  if (pos_ >= end_) return std::unexpected(EndError());
  return data_[pos_++];
}

Result<uint64_t> Reader::leb(int maxBits, bool isSigned) {
  const int maxBytes = (maxBits + 6) / 7;
  uint64_t result = 0;
  int shift = 0;
  for (int i = 0;; ++i) {
    if (pos_ >= end_) return std::unexpected(EndError());
    const uint8_t b = data_[pos_];
    if (i == maxBytes - 1) {
      if (b & 0x80) return std::unexpected(Fail("integer representation too long"));
      const int used = maxBits - 7 * i;
      const uint8_t rest = static_cast<uint8_t>((b & 0x7F) >> used);
      if (!isSigned) {
        if (rest != 0) return std::unexpected(Fail("integer too large"));
      } else {
        const bool sign = (b >> (used - 1)) & 1;
        const uint8_t want = sign ? static_cast<uint8_t>(0x7F >> used) : 0;
        if (rest != want) return std::unexpected(Fail("integer too large"));
      }
    }
    ++pos_;
    if (shift < 64) result |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if (!(b & 0x80)) {
      if (isSigned && shift < 64 && (b & 0x40)) result |= ~uint64_t{0} << shift;
      return result;
    }
  }
}

Result<uint32_t> Reader::U32() {
  auto v = leb(32, false);
  if (!v) return std::unexpected(v.error());
  return static_cast<uint32_t>(*v);
}
Result<int32_t> Reader::S32() {
  auto v = leb(32, true);
  if (!v) return std::unexpected(v.error());
  return static_cast<int32_t>(static_cast<uint32_t>(*v));
}
Result<int64_t> Reader::S33() {
  auto v = leb(33, true);
  if (!v) return std::unexpected(v.error());
  return static_cast<int64_t>(*v);
}
Result<int64_t> Reader::S64() {
  auto v = leb(64, true);
  if (!v) return std::unexpected(v.error());
  return static_cast<int64_t>(*v);
}
Result<uint32_t> Reader::Fixed32() {
  if (end_ - pos_ < 4) {
    pos_ = end_;
    return std::unexpected(EndError());
  }
  uint32_t v;
  std::memcpy(&v, data_ + pos_, 4);
  pos_ += 4;
  return v;
}
Result<uint64_t> Reader::Fixed64() {
  if (end_ - pos_ < 8) {
    pos_ = end_;
    return std::unexpected(EndError());
  }
  uint64_t v;
  std::memcpy(&v, data_ + pos_, 8);
  pos_ += 8;
  return v;
}

#define TRY(var, expr) WASMRT_TRY(var, expr)
#define TRYE(expr)                          \
  do {                                      \
    if (Error e_ = (expr); e_) return e_;   \
  } while (0)
#define TRYV(expr)                                       \
  do {                                                   \
    auto r_ = (expr);                                    \
    if (!r_) return r_.error();                          \
  } while (0)

namespace {

Result<std::string> readName(Reader& r) {
  TRY(n, r.U32());
  if (n > r.Remaining()) return std::unexpected(r.Fail("length out of bounds"));
  std::string s(reinterpret_cast<const char*>(r.Data() + r.Pos()), n);
  if (!utf8::ValidString(s)) return std::unexpected(r.Fail("malformed UTF-8 encoding"));
  r.Skip(n);
  return s;
}

// The name section is advisory: a malformed one is kept as a custom section and otherwise ignored.
std::optional<ModuleNames> readNames(const Module& m, const CustomSection& c) {
  const Bytes& b = m.bytes;
  Reader r(b.data(), c.start, c.start + c.size, b.size());
  ModuleNames out;
  while (r.Remaining() > 0) {
    auto id = r.Byte();
    auto size = id ? r.U32() : Result<uint32_t>(std::unexpected(id.error()));
    if (!size || *size > r.Remaining()) return std::nullopt;
    Reader sub(b.data(), r.Pos(), r.Pos() + *size, b.size());
    r.Skip(*size);
    if (*id == 0) {
      auto n = readName(sub);
      if (!n) return std::nullopt;
      out.module = std::move(*n);
    } else if (*id == 1) {
      auto count = sub.U32();
      if (!count) return std::nullopt;
      for (uint32_t i = 0; i < *count; ++i) {
        auto idx = sub.U32();
        if (!idx) return std::nullopt;
        auto n = readName(sub);
        if (!n) return std::nullopt;
        out.functions.emplace_back(*idx, std::move(*n));
      }
    }
  }
  return out;
}

Result<ValType> readValType(Reader& r) {
  size_t at = r.Pos();
  TRY(b, r.Byte());
  switch (b) {
    case 0x7F: case 0x7E: case 0x7D: case 0x7C: case 0x70: case 0x6F:
      return static_cast<ValType>(b);
    case 0x7B:
      return std::unexpected(Error::Make<DecodeError>("128-bit vectors (SIMD) are not supported", at));
    default:
      return std::unexpected(Error::Make<DecodeError>("malformed value type", at));
  }
}

Result<ValType> readRefType(Reader& r) {
  size_t at = r.Pos();
  TRY(b, r.Byte());
  if (b == 0x70 || b == 0x6F) return static_cast<ValType>(b);
  return std::unexpected(Error::Make<DecodeError>("malformed reference type", at));
}

Result<Limits> readLimits(Reader& r) {
  size_t at = r.Pos();
  TRY(flag, r.Byte());
  if (flag > 1) return std::unexpected(Error::Make<DecodeError>("integer too large", at));
  Limits l;
  TRY(mn, r.U32());
  l.min = mn;
  if (flag == 1) {
    TRY(mx, r.U32());
    l.max = mx;
  }
  return l;
}

Result<GlobalType> readGlobalType(Reader& r) {
  GlobalType g;
  TRY(t, readValType(r));
  g.type = t;
  size_t at = r.Pos();
  TRY(m, r.Byte());
  if (m > 1) return std::unexpected(Error::Make<DecodeError>("malformed mutability", at));
  g.mut = m == 1;
  return g;
}

}  // namespace

Result<ConstExpr> ReadConstExpr(Reader& r) {
  ConstExpr e;
  size_t at = r.Pos();
  TRY(op, r.Byte());
  switch (op) {
    case 0x41: {
      TRY(v, r.S32());
      e = {ConstExpr::Op::kI32, static_cast<uint32_t>(v), ValType::kI32};
      break;
    }
    case 0x42: {
      TRY(v, r.S64());
      e = {ConstExpr::Op::kI64, static_cast<uint64_t>(v), ValType::kI64};
      break;
    }
    case 0x43: {
      TRY(v, r.Fixed32());
      e = {ConstExpr::Op::kF32, v, ValType::kF32};
      break;
    }
    case 0x44: {
      TRY(v, r.Fixed64());
      e = {ConstExpr::Op::kF64, v, ValType::kF64};
      break;
    }
    case 0xD0: {
      TRY(t, readRefType(r));
      e = {ConstExpr::Op::kRefNull, 0, t};
      break;
    }
    case 0xD2: {
      TRY(f, r.U32());
      e = {ConstExpr::Op::kRefFunc, f, ValType::kFuncRef};
      break;
    }
    case 0x23: {
      TRY(g, r.U32());
      e = {ConstExpr::Op::kGlobalGet, g, ValType::kUnknown};
      break;
    }
    case 0x0B:
      return std::unexpected(Error::Make<DecodeError>("type mismatch", at));
    default:
      return std::unexpected(Error::Make<DecodeError>("constant expression required", at));
  }
  at = r.Pos();
  TRY(end, r.Byte());
  if (end != 0x0B) {
    return std::unexpected(Error::Make<DecodeError>(end == 0x41 || end == 0x42 || end == 0x43 || end == 0x44 || end == 0x23
                                                        ? "type mismatch"
                                                        : "constant expression required",
                                                    at));
  }
  return e;
}

namespace {

// The position of each section id in the required order (custom sections excepted).
int sectionRank(uint8_t id) {
  switch (id) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 8;
    case 9: return 9;
    case 12: return 10;
    case 10: return 11;
    case 11: return 12;
    default: return -1;
  }
}

class Decoder {
 public:
  Decoder(Module& m, bool deferNames) : m_(m), deferNames_(deferNames) {}

  Error Run() {
    const Bytes& b = m_.bytes;
    Reader r(b.data(), 0, b.size(), b.size());
    if (b.size() < 4) return r.Fail(b.size() == 0 ? "unexpected end" : "magic header not detected");
    if (std::memcmp(b.data(), "\0asm", 4) != 0) return r.Fail("magic header not detected");
    if (b.size() < 8) {
      r.Skip(4);
      return r.Fail("unexpected end");
    }
    r.Skip(4);
    static const uint8_t kVersion[4] = {1, 0, 0, 0};
    if (std::memcmp(b.data() + 4, kVersion, 4) != 0) return r.Fail("unknown binary version");
    r.Skip(4);
    int lastRank = 0;
    bool sawCode = false;
    while (r.Remaining() > 0) {
      size_t idAt = r.Pos();
      auto id = r.Byte();
      if (!id) return id.error();
      auto size = r.U32();
      if (!size) return size.error();
      if (*size > r.Remaining()) return r.Fail("length out of bounds");
      Reader s(b.data(), r.Pos(), r.Pos() + *size, b.size());
      r.Skip(*size);
      if (*id != 0) {
        int rank = sectionRank(*id);
        if (rank < 0) return Error::Make<DecodeError>("malformed section id", idAt);
        if (rank <= lastRank) return Error::Make<DecodeError>("unexpected content after last section", idAt);
        lastRank = rank;
      }
      Error err;
      switch (*id) {
        case 0: err = custom(s); break;
        case 1: err = typeSection(s); break;
        case 2: err = importSection(s); break;
        case 3: err = functionSection(s); break;
        case 4: err = tableSection(s); break;
        case 5: err = memorySection(s); break;
        case 6: err = globalSection(s); break;
        case 7: err = exportSection(s); break;
        case 8: err = startSection(s); break;
        case 9: err = elemSection(s); break;
        case 10: err = codeSection(s); sawCode = true; break;
        case 11: err = dataSection(s); break;
        case 12: err = dataCountSection(s); break;
      }
      if (err) return err;
      if (s.Remaining() != 0) return s.Fail("section size mismatch");
    }
    if (!sawCode && !m_.functions.empty()) {
      return r.Fail("function and code section have inconsistent lengths");
    }
    if (m_.dataCount && *m_.dataCount != m_.datas.size()) {
      return r.Fail("data count and data section have inconsistent lengths");
    }
    return nullptr;
  }

 private:
  Error custom(Reader& s) {
    auto name = readName(s);
    if (!name) return name.error();
    CustomSection c{*name, static_cast<uint32_t>(s.Pos()), static_cast<uint32_t>(s.Remaining())};
    s.Skip(s.Remaining());
    if (c.name == "name" && !deferNames_) {
      if (auto n = readNames(m_, c)) {
        m_.moduleName = std::move(n->module);
        m_.functionNames = std::move(n->functions);
      }
    }
    m_.customs.push_back(std::move(c));
    return nullptr;
  }

  // A vector's count, refused when it could not possibly fit in what is left (each entry takes at
  // least minBytes), so a hostile count reserves nothing.
  Result<uint32_t> count(Reader& s, size_t minBytes = 1) {
    auto n = s.U32();
    if (!n) return n;
    if (static_cast<uint64_t>(*n) * minBytes > s.Remaining()) {
      s.Skip(s.Remaining());
      return std::unexpected(s.EndError());
    }
    return n;
  }

  Error typeSection(Reader& s) {
    TRY(n, count(s, 3));
    for (uint32_t i = 0; i < n; ++i) {
      size_t at = s.Pos();
      TRY(form, s.Byte());
      if (form != 0x60) return Error::Make<DecodeError>("integer representation too long", at);
      FuncType ft;
      TRY(np, count(s));
      for (uint32_t k = 0; k < np; ++k) {
        TRY(t, readValType(s));
        ft.params.push_back(t);
      }
      TRY(nr, count(s));
      for (uint32_t k = 0; k < nr; ++k) {
        TRY(t, readValType(s));
        ft.results.push_back(t);
      }
      m_.types.push_back(std::move(ft));
    }
    return nullptr;
  }

  Error importSection(Reader& s) {
    TRY(n, count(s, 4));
    for (uint32_t i = 0; i < n; ++i) {
      Import im;
      TRY(mod, readName(s));
      TRY(name, readName(s));
      im.module = std::move(mod);
      im.name = std::move(name);
      size_t at = s.Pos();
      TRY(kind, s.Byte());
      switch (kind) {
        case 0: {
          TRY(t, s.U32());
          im.funcType = t;
          ++m_.numImportedFuncs;
          break;
        }
        case 1: {
          TRY(t, readRefType(s));
          TRY(l, readLimits(s));
          im.table = {t, l};
          ++m_.numImportedTables;
          break;
        }
        case 2: {
          TRY(l, readLimits(s));
          im.memory = {l};
          ++m_.numImportedMemories;
          break;
        }
        case 3: {
          TRY(g, readGlobalType(s));
          im.global = g;
          ++m_.numImportedGlobals;
          break;
        }
        default:
          return Error::Make<DecodeError>("malformed import kind", at);
      }
      im.kind = static_cast<ExternKind>(kind);
      m_.imports.push_back(std::move(im));
    }
    return nullptr;
  }

  Error functionSection(Reader& s) {
    TRY(n, count(s));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(t, s.U32());
      Function f;
      f.type = t;
      m_.functions.push_back(f);
    }
    return nullptr;
  }

  Error tableSection(Reader& s) {
    TRY(n, count(s, 3));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(t, readRefType(s));
      TRY(l, readLimits(s));
      m_.tables.push_back({t, l});
    }
    return nullptr;
  }

  Error memorySection(Reader& s) {
    TRY(n, count(s, 2));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(l, readLimits(s));
      m_.memories.push_back({l});
    }
    return nullptr;
  }

  Error globalSection(Reader& s) {
    TRY(n, count(s, 4));
    for (uint32_t i = 0; i < n; ++i) {
      TRY(t, readGlobalType(s));
      TRY(e, ReadConstExpr(s));
      m_.globals.push_back({t, e});
    }
    return nullptr;
  }

  Error exportSection(Reader& s) {
    TRY(n, count(s, 3));
    for (uint32_t i = 0; i < n; ++i) {
      Export ex;
      TRY(name, readName(s));
      ex.name = std::move(name);
      size_t at = s.Pos();
      TRY(kind, s.Byte());
      if (kind > 3) return Error::Make<DecodeError>("malformed export kind", at);
      ex.kind = static_cast<ExternKind>(kind);
      TRY(idx, s.U32());
      ex.index = idx;
      m_.exports.push_back(std::move(ex));
    }
    return nullptr;
  }

  Error startSection(Reader& s) {
    TRY(f, s.U32());
    m_.start = f;
    return nullptr;
  }

  Error elemSection(Reader& s) {
    TRY(n, count(s));
    for (uint32_t i = 0; i < n; ++i) {
      size_t at = s.Pos();
      TRY(flags, s.U32());
      if (flags > 7) return Error::Make<DecodeError>("malformed elements segment kind", at);
      ElemSegment seg;
      seg.mode = (flags & 1) == 0 ? SegmentMode::kActive
                                  : ((flags & 2) ? SegmentMode::kDeclarative : SegmentMode::kPassive);
      if (seg.mode == SegmentMode::kActive) {
        if (flags & 2) {
          TRY(t, s.U32());
          seg.table = t;
        }
        TRY(off, ReadConstExpr(s));
        seg.offset = off;
      }
      const bool exprs = (flags & 4) != 0;
      if (flags & 3) {
        if (exprs) {
          TRY(t, readRefType(s));
          seg.type = t;
        } else {
          size_t kat = s.Pos();
          TRY(kind, s.Byte());
          if (kind != 0) return Error::Make<DecodeError>("malformed element kind", kat);
        }
      }
      TRY(k, count(s));
      for (uint32_t j = 0; j < k; ++j) {
        if (exprs) {
          TRY(e, ReadConstExpr(s));
          seg.init.push_back(e);
        } else {
          TRY(f, s.U32());
          seg.init.push_back({ConstExpr::Op::kRefFunc, f, ValType::kFuncRef});
        }
      }
      m_.elems.push_back(std::move(seg));
    }
    return nullptr;
  }

  Error codeSection(Reader& s) {
    size_t at = s.Pos();
    TRY(n, count(s));
    if (n != m_.functions.size()) {
      return Error::Make<DecodeError>("function and code section have inconsistent lengths", at);
    }
    for (uint32_t i = 0; i < n; ++i) {
      TRY(size, s.U32());
      if (size > s.Remaining()) return s.Fail("length out of bounds");
      Reader f(m_.bytes.data(), s.Pos(), s.Pos() + size, m_.bytes.size());
      s.Skip(size);
      Function& fn = m_.functions[i];
      TRY(runs, count(f, 2));
      uint64_t total = 0;
      for (uint32_t k = 0; k < runs; ++k) {
        size_t cat = f.Pos();
        TRY(c, f.U32());
        TRY(t, readValType(f));
        total += c;
        if (total > kMaxLocals) return Error::Make<DecodeError>("too many locals", cat);
        fn.locals.push_back({c, t});
      }
      fn.numLocals = static_cast<uint32_t>(total);
      fn.bodyStart = static_cast<uint32_t>(f.Pos());
      fn.bodyEnd = static_cast<uint32_t>(f.End());
    }
    return nullptr;
  }

  Error dataSection(Reader& s) {
    TRY(n, count(s));
    for (uint32_t i = 0; i < n; ++i) {
      size_t at = s.Pos();
      TRY(flags, s.U32());
      DataSegment seg;
      if (flags > 2) return Error::Make<DecodeError>("malformed data segment kind", at);
      seg.mode = flags == 1 ? SegmentMode::kPassive : SegmentMode::kActive;
      if (flags == 2) {
        TRY(mi, s.U32());
        seg.memory = mi;
      }
      if (flags != 1) {
        TRY(off, ReadConstExpr(s));
        seg.offset = off;
      }
      TRY(len, s.U32());
      if (len > s.Remaining()) return s.Fail("unexpected end of section or function");
      seg.start = static_cast<uint32_t>(s.Pos());
      seg.size = len;
      s.Skip(len);
      m_.datas.push_back(seg);
    }
    return nullptr;
  }

  Error dataCountSection(Reader& s) {
    TRY(n, s.U32());
    m_.dataCount = n;
    return nullptr;
  }

  Module& m_;
  bool deferNames_;
};

}  // namespace

ModuleNames DecodeNames(const Module& m) {
  if (!m.namesDeferred) return {m.moduleName, m.functionNames};
  // As Decode reads them: the last well-formed name section holds.
  ModuleNames out;
  for (const CustomSection& c : m.customs) {
    if (c.name != "name") continue;
    if (auto n = readNames(m, c)) out = std::move(*n);
  }
  return out;
}

Result<Module> Decode(std::span<const uint8_t> bytes, bool deferNames) {
  Module m;
  m.bytes.assign(bytes.begin(), bytes.end());
  m.namesDeferred = deferNames;
  Decoder d(m, deferNames);
  if (Error err = d.Run(); err) return std::unexpected(err);
  return m;
}

}  // namespace vorlane::wasmrt
