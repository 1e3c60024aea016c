#pragma once

// The compiled form's instruction set. Code is a sequence of 64-bit words: an instruction's first
// word is its operation (a number in the saved form, a handler address once threaded), the words
// after it its operands. Operands name frame slots (relative to the frame base), so a value is
// never pushed or popped at run time. A value-producing instruction keeps its destination slot in
// the low half of its second word.
//
// Layouts (w1, w2, w3 are the words after the operation; "a|b" puts b in the high half):
//   unary           w1 = dst|src
//   binary          w1 = dst|a            w2 = b
//   binary, imm     w1 = dst|a            w2 = immediate
//   load            w1 = dst|addr         w2 = offset
//   store           w1 = addr|value       w2 = offset

#include <cstdint>

namespace vorlane::wasmrt {

// Numeric instructions: name, wasm opcode, shape (U unary, B binary), operand type, result type.
#define VORLANE_WASMRT_NUMERIC(X)                  \
  X(I32Eqz, 0x45, U, I32, I32)                     \
  X(I32Eq, 0x46, B, I32, I32)                      \
  X(I32Ne, 0x47, B, I32, I32)                      \
  X(I32LtS, 0x48, B, I32, I32)                     \
  X(I32LtU, 0x49, B, I32, I32)                     \
  X(I32GtS, 0x4A, B, I32, I32)                     \
  X(I32GtU, 0x4B, B, I32, I32)                     \
  X(I32LeS, 0x4C, B, I32, I32)                     \
  X(I32LeU, 0x4D, B, I32, I32)                     \
  X(I32GeS, 0x4E, B, I32, I32)                     \
  X(I32GeU, 0x4F, B, I32, I32)                     \
  X(I64Eqz, 0x50, U, I64, I32)                     \
  X(I64Eq, 0x51, B, I64, I32)                      \
  X(I64Ne, 0x52, B, I64, I32)                      \
  X(I64LtS, 0x53, B, I64, I32)                     \
  X(I64LtU, 0x54, B, I64, I32)                     \
  X(I64GtS, 0x55, B, I64, I32)                     \
  X(I64GtU, 0x56, B, I64, I32)                     \
  X(I64LeS, 0x57, B, I64, I32)                     \
  X(I64LeU, 0x58, B, I64, I32)                     \
  X(I64GeS, 0x59, B, I64, I32)                     \
  X(I64GeU, 0x5A, B, I64, I32)                     \
  X(F32Eq, 0x5B, B, F32, I32)                      \
  X(F32Ne, 0x5C, B, F32, I32)                      \
  X(F32Lt, 0x5D, B, F32, I32)                      \
  X(F32Gt, 0x5E, B, F32, I32)                      \
  X(F32Le, 0x5F, B, F32, I32)                      \
  X(F32Ge, 0x60, B, F32, I32)                      \
  X(F64Eq, 0x61, B, F64, I32)                      \
  X(F64Ne, 0x62, B, F64, I32)                      \
  X(F64Lt, 0x63, B, F64, I32)                      \
  X(F64Gt, 0x64, B, F64, I32)                      \
  X(F64Le, 0x65, B, F64, I32)                      \
  X(F64Ge, 0x66, B, F64, I32)                      \
  X(I32Clz, 0x67, U, I32, I32)                     \
  X(I32Ctz, 0x68, U, I32, I32)                     \
  X(I32Popcnt, 0x69, U, I32, I32)                  \
  X(I32Add, 0x6A, B, I32, I32)                     \
  X(I32Sub, 0x6B, B, I32, I32)                     \
  X(I32Mul, 0x6C, B, I32, I32)                     \
  X(I32DivS, 0x6D, B, I32, I32)                    \
  X(I32DivU, 0x6E, B, I32, I32)                    \
  X(I32RemS, 0x6F, B, I32, I32)                    \
  X(I32RemU, 0x70, B, I32, I32)                    \
  X(I32And, 0x71, B, I32, I32)                     \
  X(I32Or, 0x72, B, I32, I32)                      \
  X(I32Xor, 0x73, B, I32, I32)                     \
  X(I32Shl, 0x74, B, I32, I32)                     \
  X(I32ShrS, 0x75, B, I32, I32)                    \
  X(I32ShrU, 0x76, B, I32, I32)                    \
  X(I32Rotl, 0x77, B, I32, I32)                    \
  X(I32Rotr, 0x78, B, I32, I32)                    \
  X(I64Clz, 0x79, U, I64, I64)                     \
  X(I64Ctz, 0x7A, U, I64, I64)                     \
  X(I64Popcnt, 0x7B, U, I64, I64)                  \
  X(I64Add, 0x7C, B, I64, I64)                     \
  X(I64Sub, 0x7D, B, I64, I64)                     \
  X(I64Mul, 0x7E, B, I64, I64)                     \
  X(I64DivS, 0x7F, B, I64, I64)                    \
  X(I64DivU, 0x80, B, I64, I64)                    \
  X(I64RemS, 0x81, B, I64, I64)                    \
  X(I64RemU, 0x82, B, I64, I64)                    \
  X(I64And, 0x83, B, I64, I64)                     \
  X(I64Or, 0x84, B, I64, I64)                      \
  X(I64Xor, 0x85, B, I64, I64)                     \
  X(I64Shl, 0x86, B, I64, I64)                     \
  X(I64ShrS, 0x87, B, I64, I64)                    \
  X(I64ShrU, 0x88, B, I64, I64)                    \
  X(I64Rotl, 0x89, B, I64, I64)                    \
  X(I64Rotr, 0x8A, B, I64, I64)                    \
  X(F32Abs, 0x8B, U, F32, F32)                     \
  X(F32Neg, 0x8C, U, F32, F32)                     \
  X(F32Ceil, 0x8D, U, F32, F32)                    \
  X(F32Floor, 0x8E, U, F32, F32)                   \
  X(F32Trunc, 0x8F, U, F32, F32)                   \
  X(F32Nearest, 0x90, U, F32, F32)                 \
  X(F32Sqrt, 0x91, U, F32, F32)                    \
  X(F32Add, 0x92, B, F32, F32)                     \
  X(F32Sub, 0x93, B, F32, F32)                     \
  X(F32Mul, 0x94, B, F32, F32)                     \
  X(F32Div, 0x95, B, F32, F32)                     \
  X(F32Min, 0x96, B, F32, F32)                     \
  X(F32Max, 0x97, B, F32, F32)                     \
  X(F32Copysign, 0x98, B, F32, F32)                \
  X(F64Abs, 0x99, U, F64, F64)                     \
  X(F64Neg, 0x9A, U, F64, F64)                     \
  X(F64Ceil, 0x9B, U, F64, F64)                    \
  X(F64Floor, 0x9C, U, F64, F64)                   \
  X(F64Trunc, 0x9D, U, F64, F64)                   \
  X(F64Nearest, 0x9E, U, F64, F64)                 \
  X(F64Sqrt, 0x9F, U, F64, F64)                    \
  X(F64Add, 0xA0, B, F64, F64)                     \
  X(F64Sub, 0xA1, B, F64, F64)                     \
  X(F64Mul, 0xA2, B, F64, F64)                     \
  X(F64Div, 0xA3, B, F64, F64)                     \
  X(F64Min, 0xA4, B, F64, F64)                     \
  X(F64Max, 0xA5, B, F64, F64)                     \
  X(F64Copysign, 0xA6, B, F64, F64)                \
  X(I32TruncF32S, 0xA8, U, F32, I32)               \
  X(I32TruncF32U, 0xA9, U, F32, I32)               \
  X(I32TruncF64S, 0xAA, U, F64, I32)               \
  X(I32TruncF64U, 0xAB, U, F64, I32)               \
  X(I64ExtendI32S, 0xAC, U, I32, I64)              \
  X(I64ExtendI32U, 0xAD, U, I32, I64)              \
  X(I64TruncF32S, 0xAE, U, F32, I64)               \
  X(I64TruncF32U, 0xAF, U, F32, I64)               \
  X(I64TruncF64S, 0xB0, U, F64, I64)               \
  X(I64TruncF64U, 0xB1, U, F64, I64)               \
  X(F32ConvertI32S, 0xB2, U, I32, F32)             \
  X(F32ConvertI32U, 0xB3, U, I32, F32)             \
  X(F32ConvertI64S, 0xB4, U, I64, F32)             \
  X(F32ConvertI64U, 0xB5, U, I64, F32)             \
  X(F32DemoteF64, 0xB6, U, F64, F32)               \
  X(F64ConvertI32S, 0xB7, U, I32, F64)             \
  X(F64ConvertI32U, 0xB8, U, I32, F64)             \
  X(F64ConvertI64S, 0xB9, U, I64, F64)             \
  X(F64ConvertI64U, 0xBA, U, I64, F64)             \
  X(F64PromoteF32, 0xBB, U, F32, F64)              \
  X(I32Extend8S, 0xC0, U, I32, I32)                \
  X(I32Extend16S, 0xC1, U, I32, I32)               \
  X(I64Extend8S, 0xC2, U, I64, I64)                \
  X(I64Extend16S, 0xC3, U, I64, I64)               \
  X(I64Extend32S, 0xC4, U, I64, I64)               \
  X(I32TruncSatF32S, 0xFC00, U, F32, I32)          \
  X(I32TruncSatF32U, 0xFC01, U, F32, I32)          \
  X(I32TruncSatF64S, 0xFC02, U, F64, I32)          \
  X(I32TruncSatF64U, 0xFC03, U, F64, I32)          \
  X(I64TruncSatF32S, 0xFC04, U, F32, I64)          \
  X(I64TruncSatF32U, 0xFC05, U, F32, I64)          \
  X(I64TruncSatF64S, 0xFC06, U, F64, I64)          \
  X(I64TruncSatF64U, 0xFC07, U, F64, I64)

// Memory accesses: name, wasm opcode, bytes accessed, value type.
#define VORLANE_WASMRT_LOADS(X) \
  X(I32Load, 0x28, 4, I32)      \
  X(I64Load, 0x29, 8, I64)      \
  X(F32Load, 0x2A, 4, F32)      \
  X(F64Load, 0x2B, 8, F64)      \
  X(I32Load8S, 0x2C, 1, I32)    \
  X(I32Load8U, 0x2D, 1, I32)    \
  X(I32Load16S, 0x2E, 2, I32)   \
  X(I32Load16U, 0x2F, 2, I32)   \
  X(I64Load8S, 0x30, 1, I64)    \
  X(I64Load8U, 0x31, 1, I64)    \
  X(I64Load16S, 0x32, 2, I64)   \
  X(I64Load16U, 0x33, 2, I64)   \
  X(I64Load32S, 0x34, 4, I64)   \
  X(I64Load32U, 0x35, 4, I64)

#define VORLANE_WASMRT_STORES(X) \
  X(I32Store, 0x36, 4, I32)      \
  X(I64Store, 0x37, 8, I64)      \
  X(F32Store, 0x38, 4, F32)      \
  X(F64Store, 0x39, 8, F64)      \
  X(I32Store8, 0x3A, 1, I32)     \
  X(I32Store16, 0x3B, 2, I32)    \
  X(I64Store8, 0x3C, 1, I64)     \
  X(I64Store16, 0x3D, 2, I64)    \
  X(I64Store32, 0x3E, 4, I64)

// Binary operations that also come with an immediate right operand (w2), fused from
// `local.get; i32.const; op`.
#define VORLANE_WASMRT_IMM(X) \
  X(I32Add)                   \
  X(I32Sub)                   \
  X(I32Mul)                   \
  X(I32And)                   \
  X(I32Or)                    \
  X(I32Xor)                   \
  X(I32Shl)                   \
  X(I32ShrS)                  \
  X(I32ShrU)                  \
  X(I32Eq)                    \
  X(I32Ne)                    \
  X(I32LtS)                   \
  X(I32LtU)                   \
  X(I32GtS)                   \
  X(I32GtU)                   \
  X(I32LeS)                   \
  X(I32LeU)                   \
  X(I32GeS)                   \
  X(I32GeU)                   \
  X(I32Rotl)                  \
  X(I32Rotr)                  \
  X(I64Add)                   \
  X(I64Sub)                   \
  X(I64And)                   \
  X(I64Shl)                   \
  X(I64ShrU)

// i32 comparisons fused with the br_if that consumes them: name, C++ operator, signedness.
// Register form w1 = a|b w2 = target; immediate form (name "Imm") w1 = a w2 = immediate w3 = target.
#define VORLANE_WASMRT_CMPBR(X) \
  X(I32Eq, ==, U)               \
  X(I32Ne, !=, U)               \
  X(I32LtS, <, S)               \
  X(I32LtU, <, U)               \
  X(I32GtS, >, S)               \
  X(I32GtU, >, U)               \
  X(I32LeS, <=, S)              \
  X(I32LeU, <=, U)              \
  X(I32GeS, >=, S)              \
  X(I32GeU, >=, U)

// Everything else: name and length in words (BrTable: 2 plus one word per target).
//   Br            w1 = target
//   BrIfNz/BrIfZ  w1 = cond slot          w2 = target
//   BrTable       w1 = index|count        then count+1 targets (the last is the default)
//   Call          w1 = func|frame offset  (the callee's frame starts at that slot)
//   CallIndirect  w1 = type|frame offset  w2 = table|index slot
//   Copy          w1 = dst|src
//   Const         w1 = dst                w2 = bits
//   Select        w1 = dst|cond           w2 = a|b
//   GlobalGet     w1 = dst|global         GlobalSet w1 = src|global
#define VORLANE_WASMRT_CONTROL(X) \
  X(Unreachable, 1)               \
  X(Br, 2)                        \
  X(BrIfNz, 3)                    \
  X(BrIfZ, 3)                     \
  X(BrTable, 2)                   \
  X(Return, 1)                    \
  X(Call, 2)                      \
  X(CallIndirect, 3)              \
  X(LoopCheck, 1)                 \
  X(Copy, 2)                      \
  X(Const, 3)                     \
  X(Select, 3)                    \
  X(GlobalGet, 2)                 \
  X(GlobalSet, 2)                 \
  X(MemorySize, 2)                \
  X(MemoryGrow, 2)                \
  X(MemoryInit, 3)                \
  X(DataDrop, 2)                  \
  X(MemoryCopy, 3)                \
  X(MemoryFill, 3)                \
  X(TableGet, 3)                  \
  X(TableSet, 3)                  \
  X(TableSize, 2)                 \
  X(TableGrow, 3)                 \
  X(TableFill, 3)                 \
  X(TableCopy, 4)                 \
  X(TableInit, 4)                 \
  X(ElemDrop, 2)                  \
  X(RefIsNull, 2)                 \
  X(RefFunc, 2)

// MemoryInit w1 = dst|src w2 = n|segment; MemoryCopy w1 = dst|src w2 = n; MemoryFill
// w1 = dst|value w2 = n; TableGet w1 = dst|index w2 = table; TableSet w1 = index|value w2 = table;
// TableSize w1 = dst|table; TableGrow w1 = dst|init w2 = n|table; TableFill w1 = index|value
// w2 = n|table; TableCopy w1 = dst|src w2 = n|dst table w3 = src table; TableInit w1 = dst|src
// w2 = n|table w3 = segment; RefIsNull w1 = dst|src; RefFunc w1 = dst|func; MemoryGrow
// w1 = dst|delta; MemorySize w1 = dst; DataDrop / ElemDrop w1 = segment.

enum class Op : uint16_t {
#define X(name, ...) name,
  VORLANE_WASMRT_CONTROL(X)
  VORLANE_WASMRT_NUMERIC(X)
  VORLANE_WASMRT_LOADS(X)
  VORLANE_WASMRT_STORES(X)
#undef X
#define X(name) name##Imm,
  VORLANE_WASMRT_IMM(X)
#undef X
#define X(name, op, sign) BrIf##name, BrIf##name##Imm,
  VORLANE_WASMRT_CMPBR(X)
#undef X
  kCount
};

inline constexpr uint32_t kNumOps = static_cast<uint32_t>(Op::kCount);

// The length in words of the instruction at code[0].
inline uint32_t OpLength(const uint64_t* code) {
  if (static_cast<Op>(code[0]) == Op::BrTable) return 3 + static_cast<uint32_t>(code[1] >> 32);
  switch (static_cast<Op>(code[0])) {
#define X(name, len) \
  case Op::name:     \
    return len;
    VORLANE_WASMRT_CONTROL(X)
#undef X
    default:
      break;
  }
  const Op op = static_cast<Op>(code[0]);
#define X(name, o, sign)                      \
  if (op == Op::BrIf##name) return 3;         \
  if (op == Op::BrIf##name##Imm) return 4;
  VORLANE_WASMRT_CMPBR(X)
#undef X
#define X(name, opc, shape, in, out) \
  if (op == Op::name) return #shape[0] == 'U' ? 2 : 3;
  VORLANE_WASMRT_NUMERIC(X)
#undef X
  return 3;  // loads, stores, immediates
}

}  // namespace vorlane::wasmrt
