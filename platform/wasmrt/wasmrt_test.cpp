// The engine's own behaviour beyond the conformance suite: decoding errors with offsets, the
// saved form, interruption from another thread, the call-depth trap, memory caps, host errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testsupport/peer.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {

// Assembles a module from text with Debian's wat2wasm (plugin_test.cpp uses it too).
Bytes TestWat(const std::string& text) {
  char dir[] = "/tmp/wasmrt-wat-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/m.wat", out = std::string(dir) + "/m.wasm";
  std::ofstream(in) << text;
  auto r = testsupport::RunWithInput("wat2wasm --debug-names '" + in + "' -o '" + out + "'", "");
  std::ifstream f(out, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string bytes = ss.str();
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  if (!r) return {};
  return Bytes(bytes.begin(), bytes.end());
}

namespace {

using ::testing::HasSubstr;

Bytes wat(const std::string& text) { return TestWat(text); }

std::shared_ptr<const CompiledModule> compile(const std::string& text) {
  Bytes b = wat(text);
  EXPECT_FALSE(b.empty()) << "wat2wasm failed";
  auto c = Compile(b);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().Text());
  return c ? *c : nullptr;
}

FuncInst* exported(Instance* inst, const char* name) {
  auto e = inst->GetExport(name);
  return e && e->kind == ExternKind::kFunc ? e->func : nullptr;
}

TEST(WasmrtDecode, ErrorsNameTheOffset) {
  struct Case {
    Bytes bytes;
    const char* message;
    size_t offset;
  } cases[] = {
      {{0x00, 0x61, 0x73, 0x6E, 1, 0, 0, 0}, "magic header not detected", 0},
      {{0x00, 0x61, 0x73, 0x6D, 2, 0, 0, 0}, "unknown binary version", 4},
      // A type section claiming 5 bytes with 2 present.
      {{0x00, 0x61, 0x73, 0x6D, 1, 0, 0, 0, 0x01, 0x05, 0x01, 0x60}, "length out of bounds", 10},
      // Section id 13 does not exist.
      {{0x00, 0x61, 0x73, 0x6D, 1, 0, 0, 0, 0x0D, 0x00}, "malformed section id", 8},
      // A six-byte LEB for a section size.
      {{0x00, 0x61, 0x73, 0x6D, 1, 0, 0, 0, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, "integer representation too long", 13},
      // A function type with a v128 parameter.
      {{0x00, 0x61, 0x73, 0x6D, 1, 0, 0, 0, 0x01, 0x05, 0x01, 0x60, 0x01, 0x7B, 0x00}, "128-bit vectors (SIMD) are not supported", 13},
  };
  for (const Case& c : cases) {
    auto m = Decode(c.bytes);
    ASSERT_FALSE(m.has_value()) << c.message;
    const DecodeError* e = As<DecodeError>(m.error());
    ASSERT_NE(e, nullptr) << m.error().Text();
    EXPECT_EQ(e->Message(), c.message);
    EXPECT_EQ(e->Offset(), c.offset) << c.message;
    EXPECT_THAT(m.error().Text(), HasSubstr("offset 0x"));
  }
}

TEST(WasmrtDecode, PaddedNumbersNamesAndCustomSections) {
  // A type section whose size (five LEB bytes) and count (two) are padded, then a custom section.
  const Bytes b = {0x00, 0x61, 0x73, 0x6D, 1, 0, 0, 0, 0x01, 0x85, 0x80, 0x80, 0x80, 0x00,
                   0x81, 0x00, 0x60, 0x00, 0x00, 0x00, 0x04, 0x03, 'a', 'b', 'c'};
  auto m = Decode(b);
  ASSERT_TRUE(m.has_value()) << m.error().Text();
  ASSERT_EQ(m->types.size(), 1u);
  ASSERT_EQ(m->customs.size(), 1u);
  EXPECT_EQ(m->customs[0].name, "abc");

  auto named = Compile(wat(R"((module $mod (func $first) (func $second)))"));
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ((*named)->module.moduleName, "mod");
  ASSERT_EQ((*named)->module.functionNames.size(), 2u);
  EXPECT_EQ((*named)->module.functionNames[1].second, "second");
}

TEST(WasmrtCompile, SavedFormRoundTripAndRefusals) {
  auto c = compile(R"((module (func (export "fib") (param i32) (result i32)
      (if (result i32) (i32.lt_u (local.get 0) (i32.const 2)) (then (local.get 0))
        (else (i32.add (call 0 (i32.sub (local.get 0) (i32.const 1)))
                       (call 0 (i32.sub (local.get 0) (i32.const 2)))))))))");
  ASSERT_NE(c, nullptr);
  Bytes saved = Serialize(*c);
  auto back = Deserialize(saved);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  EXPECT_EQ((*back)->code, c->code);
  Store store;
  auto inst = store.Instantiate(*back, {});
  ASSERT_TRUE(inst.has_value());
  Value arg = Value::I32(20);
  auto r = store.Call(exported(*inst, "fib"), std::span<const Value>(&arg, 1));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ((*r)[0].AsI32(), 6765u);

  Bytes damaged = saved;
  damaged.back() ^= 1;
  auto d = Deserialize(damaged);
  ASSERT_FALSE(d.has_value());
  EXPECT_THAT(d.error().Text(), HasSubstr("checksum mismatch"));

  Bytes otherVersion = saved;
  otherVersion[4] ^= 0x40;
  auto v = Deserialize(otherVersion);
  ASSERT_FALSE(v.has_value());
  EXPECT_THAT(v.error().Text(), HasSubstr("engine version"));

  for (size_t cut : {size_t{3}, size_t{39}, saved.size() - 1}) {
    Bytes shortened(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_FALSE(Deserialize(shortened).has_value()) << cut;
  }
}

// A loaded form reads its names only when a trap needs them; the trap reads as it does from the
// compiled module.
TEST(WasmrtCompile, SavedFormNamesTrapsLazily) {
  auto c = compile(R"((module $m (func $inner unreachable) (func $outer (export "f") call $inner)))");
  ASSERT_NE(c, nullptr);
  auto back = Deserialize(Serialize(*c));
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  EXPECT_TRUE((*back)->module.functionNames.empty());
  const ModuleNames names = DecodeNames((*back)->module);
  EXPECT_EQ(names.module, "m");
  EXPECT_EQ(names.functions, c->module.functionNames);
  EXPECT_EQ((*back)->FunctionNames(), c->FunctionNames());

  std::string texts[2];
  const std::shared_ptr<const CompiledModule> forms[2] = {c, *back};
  for (int i = 0; i < 2; ++i) {
    Store store;
    auto inst = store.Instantiate(forms[i], {});
    ASSERT_TRUE(inst.has_value());
    auto r = store.Call(exported(*inst, "f"), {});
    ASSERT_FALSE(r.has_value());
    texts[i] = r.error().Text();
  }
  EXPECT_EQ(texts[0], "wasm trap: unreachable in \"inner\", called from \"outer\"");
  EXPECT_EQ(texts[1], texts[0]);
}

TEST(WasmrtRun, InterruptStopsALoopFromAnotherThread) {
  auto c = compile(R"((module (func (export "spin") (loop br 0))
                              (func (export "calls") (loop (call 2) br 0)) (func)))");
  ASSERT_NE(c, nullptr);
  for (const char* name : {"spin", "calls"}) {
    Store store;
    auto inst = store.Instantiate(c, {});
    ASSERT_TRUE(inst.has_value());
    const auto start = std::chrono::steady_clock::now();
    std::jthread watchdog([&store] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      store.Interrupt();
    });
    auto r = store.Call(exported(*inst, name), {});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.has_value());
    const Trap* t = As<Trap>(r.error());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Code(), TrapCode::kInterrupted);
    EXPECT_LT(took, std::chrono::seconds(5));
    // The flag stays set until cleared: a new call stops at its entry.
    watchdog.join();
    EXPECT_FALSE(store.Call(exported(*inst, name), {}).has_value());
    store.ClearInterrupt();
  }
}

TEST(WasmrtRun, DeepRecursionTrapsWithoutNativeRecursion) {
  auto c = compile(R"((module (func $f (export "f") (param i64) (result i64)
      (i64.add (i64.const 1) (call $f (local.get 0))))))");
  ASSERT_NE(c, nullptr);
  StoreLimits limits;
  limits.maxCallDepth = 1000000;  // the value stack runs out first
  Store store(limits);
  auto inst = store.Instantiate(c, {});
  ASSERT_TRUE(inst.has_value());
  Value arg = Value::I64(0);
  auto r = store.Call(exported(*inst, "f"), std::span<const Value>(&arg, 1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(As<Trap>(r.error())->Code(), TrapCode::kCallStackExhausted);
  // The recursion is named once, with its depth.
  EXPECT_THAT(r.error().Text(), testing::StartsWith("wasm trap: call stack exhausted in \"f\" ("));
  EXPECT_THAT(r.error().Text(), testing::EndsWith(" times)"));
  // The store is usable afterwards.
  auto again = store.Call(exported(*inst, "f"), std::span<const Value>(&arg, 1));
  EXPECT_FALSE(again.has_value());
}

TEST(WasmrtRun, MemoryCapInPages) {
  auto c = compile(R"((module (memory 1) (func (export "grow") (param i32) (result i32) (memory.grow (local.get 0)))))");
  ASSERT_NE(c, nullptr);
  StoreLimits limits;
  limits.maxMemoryPages = 3;
  Store store(limits);
  auto inst = store.Instantiate(c, {});
  ASSERT_TRUE(inst.has_value());
  struct Step {
    uint32_t delta;
    uint32_t want;
  } steps[] = {{2, 1}, {1, 0xFFFFFFFF}, {0, 3}};
  for (const Step& s : steps) {
    Value arg = Value::I32(s.delta);
    auto r = store.Call(exported(*inst, "grow"), std::span<const Value>(&arg, 1));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)[0].AsI32(), s.want) << s.delta;
  }
  auto big = compile("(module (memory 4))");
  auto refused = store.Instantiate(big, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(As<LinkError>(refused.error()), nullptr);
}

TEST(WasmrtRun, HostFunctionsAndTheirErrors) {
  auto c = compile(R"((module (import "env" "add" (func $add (param i32 i32) (result i32)))
      (func (export "twice") (param i32) (result i32) (call $add (local.get 0) (local.get 0)))))");
  ASSERT_NE(c, nullptr);
  Store store;
  const Error boom = New("boom");
  FuncInst* add = store.NewHostFunc({{ValType::kI32, ValType::kI32}, {ValType::kI32}},
                                    [&boom](Store&, std::span<const uint64_t> args, std::span<uint64_t> results) -> Error {
                                      const uint32_t a = static_cast<uint32_t>(args[0]), b = static_cast<uint32_t>(args[1]);
                                      if (a == 13) return boom;
                                      results[0] = a + b;
                                      return nullptr;
                                    });
  Extern imp = Extern::Func(add);
  auto inst = store.Instantiate(c, std::span<const Extern>(&imp, 1));
  ASSERT_TRUE(inst.has_value());
  Value arg = Value::I32(21);
  auto r = store.Call(exported(*inst, "twice"), std::span<const Value>(&arg, 1));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)[0].AsI32(), 42u);
  arg = Value::I32(13);
  auto bad = store.Call(exported(*inst, "twice"), std::span<const Value>(&arg, 1));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(Is(bad.error(), boom));
  EXPECT_EQ(As<Trap>(bad.error())->Code(), TrapCode::kHost);

  // Linking checks the function type.
  FuncInst* wrong = store.NewHostFunc({{ValType::kI64}, {}}, nullptr);
  Extern w = Extern::Func(wrong);
  auto refused = store.Instantiate(c, std::span<const Extern>(&w, 1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().Text(), HasSubstr("incompatible import type for env.add"));
}

TEST(WasmrtCompile, LocalsFusedIntoOperandsKeepTheirOldValues) {
  // Lazy local reads must see the value from before a later local.set / local.tee.
  auto c = compile(R"((module (func (export "f") (param i32 i32) (result i32 i32 i32)
      (local.get 0)              ;; old a
      (local.set 0 (i32.add (local.get 0) (local.get 1)))
      (local.get 0)              ;; a+b
      (local.tee 1 (i32.const 100))
      (block (param i32) (result i32) (local.set 1 (i32.const 7)) (i32.add (local.get 1))))))");
  ASSERT_NE(c, nullptr);
  Store store;
  auto inst = store.Instantiate(c, {});
  ASSERT_TRUE(inst.has_value());
  Value args[] = {Value::I32(3), Value::I32(4)};
  auto r = store.Call(exported(*inst, "f"), args);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].AsI32(), 3u);
  EXPECT_EQ((*r)[1].AsI32(), 7u);
  EXPECT_EQ((*r)[2].AsI32(), 107u);
}

}  // namespace
}  // namespace vorlane::wasmrt
