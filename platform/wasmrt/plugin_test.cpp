// Plug-in instances over the guests of guests/testdata, built for wasm32-wasi by the normal build.

#include "platform/wasmrt/plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/wasmrt/native.h"

namespace vorlane::wasmrt {

Bytes TestWat(const std::string& text);

namespace {

using ::testing::HasSubstr;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes guest(const std::string& name) {
  auto b = os::ReadFile(std::string(VORLANE_BINARY_DIR) + "/guests-wasm/testdata/" + name + ".wasm");
  EXPECT_TRUE(b.has_value()) << "guest " << name << " is not built";
  return b ? *b : Bytes{};
}

// The test's own host functions, as the hostfunc guest imports them.
std::vector<HostFunc> testHostFuncs() {
  HostFunc reverse{"vorlane_test_reverse", {ValType::kI64}, {ValType::kI64}, [](CurrentPlugin& p, std::span<uint64_t> stack) -> Error {
                     auto in = p.ReadBytes(stack[0]);
                     if (!in) return in.error();
                     std::reverse(in->begin(), in->end());
                     auto out = p.WriteBytes(*in);
                     if (!out) return out.error();
                     stack[0] = *out;
                     return nullptr;
                   }};
  HostFunc add{"vorlane_test_add", {ValType::kI64, ValType::kI64}, {ValType::kI64}, [](CurrentPlugin&, std::span<uint64_t> stack) {
                 stack[0] = stack[0] + stack[1];
                 return Error();
               }};
  return {reverse, add};
}

std::shared_ptr<const CompiledPlugin> compilePlugin(const std::string& name, Manifest m = {}) {
  m.name = name;
  m.module = guest(name);
  auto c = CompiledPlugin::Compile(m, name == "hostfunc" ? testHostFuncs() : std::vector<HostFunc>{});
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().Text());
  return c ? *c : nullptr;
}

std::unique_ptr<PluginInstance> instance(const std::string& name, Manifest m = {}, ModuleConfig cfg = {}) {
  auto c = compilePlugin(name, std::move(m));
  if (c == nullptr) return nullptr;
  auto inst = PluginInstance::New(os::Background(), c, std::move(cfg));
  EXPECT_TRUE(inst.has_value()) << (inst ? "" : inst.error().Text());
  return inst ? std::move(*inst) : nullptr;
}

Result<CallResult> call(PluginInstance& p, std::string_view fn, std::string_view input = "") {
  return p.Call(os::Background(), fn, bytesOf(input));
}

TEST(PluginCall, StatusOutputAndError) {
  Manifest m;
  m.config = {{"greeting", "hello"}};
  auto p = instance("echo", m);
  ASSERT_NE(p, nullptr);
  struct Case {
    const char* fn;
    std::string input;
    uint32_t status;
    std::string output;
    const char* error;  // the whole error text, or null
  } cases[] = {
      {"echo", "some input", 0, "some input", nullptr},
      {"echo", "", 0, "", nullptr},
      {"echo", std::string(100003, 'x'), 0, std::string(100003, 'x'), nullptr},
      {"status", "\x07", 7, "", nullptr},
      {"quit", "\x03", 3, "before exit", nullptr},
      {"quit", "", 0, "before exit", nullptr},
      {"quiet", "", 0, "quiet", nullptr},
      {"config", "greeting", 0, "hello", nullptr},
      {"fail", "it broke", 0, "", "it broke"},
      {"config", "absent", 0, "", "no config absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    auto r = call(*p, c.fn, c.input);
    if (c.error != nullptr) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().Text(), c.error);
      EXPECT_NE(As<GuestError>(r.error()), nullptr);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(textOf(r->output), c.output);
  }
}

TEST(PluginCall, ExportsOfTheWrongShapeAreRefused) {
  auto p = instance("echo");
  ASSERT_NE(p, nullptr);
  auto r = call(*p, "takes_arg");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(),
            "wasm: plugin \"echo\" export \"takes_arg\" has type [i32] -> [i32]; an export takes nothing and returns an i32 "
            "status or nothing");
  r = call(*p, "missing");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "wasm: plugin \"echo\" has no exported function \"missing\"");
  EXPECT_TRUE(p->FunctionExists("echo"));
  EXPECT_FALSE(p->FunctionExists("memory"));
}

TEST(PluginCall, VariablesOutliveCallsAndStayInTheirInstance) {
  auto a = instance("echo");
  auto b = instance("echo");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (const char* want : {"1", "2", "3"}) EXPECT_EQ(textOf(call(*a, "count")->output), want);
  EXPECT_EQ(textOf(call(*b, "count")->output), "1");
}

TEST(PluginCall, LogsAtAndAboveTheLevel) {
  std::vector<std::string> got;
  ModuleConfig cfg;
  cfg.logSink = [&got](LogLevel level, std::string_view msg) { got.push_back(Sprintf("%d %s", static_cast<int>(level), msg)); };
  cfg.logLevel = LogLevel::kInfo;
  auto p = instance("echo", {}, cfg);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(call(*p, "log", "x").has_value());
  EXPECT_EQ(got, (std::vector<std::string>{"2 info x", "4 error x"}));

  cfg.logLevel = LogLevel::kOff;
  got.clear();
  auto quiet = instance("echo", {}, cfg);
  ASSERT_TRUE(call(*quiet, "log", "x").has_value());
  EXPECT_TRUE(got.empty());
}

TEST(PluginCall, HostFunctionsRoundTripThroughBlocks) {
  auto p = instance("hostfunc");
  ASSERT_NE(p, nullptr);
  auto r = call(*p, "roundtrip", "hello");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(textOf(r->output), "olleh 42");
}

TEST(PluginCall, HostFunctionErrorsStopTheGuest) {
  Manifest m;
  m.name = "hostfunc";
  m.module = guest("hostfunc");
  std::vector<HostFunc> fns = testHostFuncs();
  fns[0].callback = [](CurrentPlugin&, std::span<uint64_t>) { return New("reverse is broken"); };
  auto c = CompiledPlugin::Compile(m, fns);
  ASSERT_TRUE(c.has_value());
  auto p = PluginInstance::New(os::Background(), *c, {});
  ASSERT_TRUE(p.has_value());
  auto r = (*p)->Call(os::Background(), "roundtrip", bytesOf("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().Text(), HasSubstr("wasm trap: host function failed in \"roundtrip\""));
  EXPECT_THAT(r.error().Text(), HasSubstr("reverse is broken"));
}

TEST(PluginCall, WasiAsSandboxed) {
  std::string out, err;
  ModuleConfig cfg;
  cfg.args = {"provider-helm"};
  cfg.stdoutSink = [&out](std::span<const uint8_t> b) { out.append(b.begin(), b.end()); };
  cfg.stderrSink = [&err](std::span<const uint8_t> b) { err.append(b.begin(), b.end()); };
  auto p = instance("wasi", {}, cfg);
  ASSERT_NE(p, nullptr);
  auto r = call(*p, "report");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(textOf(r->output),
            "args=1 provider-helm env=0 realtime=0.0 monotonic=runs random=varies open=refused stdin=0");
  EXPECT_EQ(out, "to stdout\n");
  EXPECT_EQ(err, "to stderr\n");
  // Without sinks the output is discarded.
  auto silent = instance("wasi");
  ASSERT_TRUE(call(*silent, "report").has_value());
}

TEST(PluginCall, EveryPreviewOneFunctionCanBeImported) {
  // The unsupported ones answer ENOSYS (52), or EBADF (8) for a descriptor that does not exist.
  auto p = [](const char* name, const char* params, const char* results) {
    return Sprintf("(import \"wasi_snapshot_preview1\" \"%s\" (func $%s (param %s) (result %s)))", name, name, params, results);
  };
  Bytes b = TestWat("(module " + p("fd_sync", "i32", "i32") + p("path_open", "i32 i32 i32 i32 i32 i64 i64 i32 i32", "i32") +
                    p("sock_accept", "i32 i32 i32", "i32") + p("fd_prestat_get", "i32 i32", "i32") +
                    "(memory (export \"memory\") 1)"
                    "(func (export \"probe\") (param i32) (result i32)"
                    "  (local.get 0) (i32.const 1) (if (i32.eq) (then (return (call $fd_sync (i32.const 1)))))"
                    "  (local.get 0) (i32.const 2) (if (i32.eq) (then (return (call $fd_sync (i32.const 9)))))"
                    "  (local.get 0) (i32.const 3) (if (i32.eq) (then (return (call $path_open (i32.const 3) (i32.const 0)"
                    "     (i32.const 0) (i32.const 0) (i32.const 0) (i64.const 0) (i64.const 0) (i32.const 0) (i32.const 0)))))"
                    "  (local.get 0) (i32.const 4) (if (i32.eq) (then (return (call $sock_accept (i32.const 1) (i32.const 0) (i32.const 0)))))"
                    "  (call $fd_prestat_get (i32.const 3) (i32.const 0))))");
  ASSERT_FALSE(b.empty());
  Manifest m;
  m.name = "probe";
  m.module = b;
  auto c = CompiledPlugin::Compile(m, {});
  ASSERT_TRUE(c.has_value()) << c.error().Text();
  auto inst = PluginInstance::New(os::Background(), *c, {});
  ASSERT_TRUE(inst.has_value());
  FuncInst* probe = (*inst)->state().instance->GetExport("probe")->func;
  for (auto [arg, want] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{1, 52}, {2, 8}, {3, 8}, {4, 52}, {5, 8}}) {
    Value v = Value::I32(arg);
    auto r = (*inst)->state().store.Call(probe, std::span<const Value>(&v, 1));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)[0].AsI32(), want) << "case " << arg;
  }
}

TEST(PluginLoad, ImportsAreCheckedByModuleNameAndType) {
  struct Case {
    std::string module;
    std::vector<HostFunc> fns;
    const char* error;
  } cases[] = {
      {"(module (import \"env\" \"f\" (func)))", {}, "unknown import \"env.f\""},
      {"(module (import \"extism:host/env\" \"nope\" (func)))", {}, "unknown import \"extism:host/env.nope\""},
      {"(module (import \"extism:host/env\" \"alloc\" (func (param i32) (result i32))))", {},
       "import \"extism:host/env.alloc\" has type [i32] -> [i32], the host's has [i64] -> [i64]"},
      {"(module (import \"wasi_snapshot_preview1\" \"fd_write\" (func (param i32))))", {},
       "import \"wasi_snapshot_preview1.fd_write\" has type [i32] -> [], the host's has [i32 i32 i32 i32] -> [i32]"},
      {"(module (import \"extism:host/user\" \"mine\" (func (param i64))))",
       {HostFunc{"mine", {ValType::kI32}, {}, [](CurrentPlugin&, std::span<uint64_t>) { return Error(); }}},
       "import \"extism:host/user.mine\" has type [i64] -> [], the host's has [i32] -> []"},
      {"(module (import \"extism:host/user\" \"other\" (func)))", {}, "unknown import \"extism:host/user.other\""},
      {"(module (import \"wasi_snapshot_preview1\" \"memory\" (memory 1)))", {},
       "import \"wasi_snapshot_preview1.memory\" is not a function; plug-ins import only functions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    Manifest m;
    m.name = "p";
    m.module = TestWat(c.module);
    auto r = CompiledPlugin::Compile(m, c.fns);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), std::string("wasm: plugin \"p\": wasm: link: ") + c.error);
    EXPECT_NE(As<LinkError>(r.error()), nullptr);
  }
}

TEST(PluginLoad, GrantsOfNetworkOrFilesAreRefused) {
  Manifest m;
  m.name = "p";
  m.module = guest("echo");
  m.allowedHosts = {"example.com"};
  auto r = CompiledPlugin::Compile(m, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().Text(), HasSubstr("network hosts are not granted to plug-ins"));
  m.allowedHosts.clear();
  m.allowedPaths = {{"/tmp", "/tmp"}};
  r = CompiledPlugin::Compile(m, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().Text(), HasSubstr("file-system paths are not granted to plug-ins"));
}

TEST(PluginLoad, ReactorInitialisesOnceBeforeCalls) {
  // _initialize runs the constructors: a global set there is seen by the export.
  Bytes b = TestWat(
      "(module (import \"extism:host/env\" \"alloc\" (func $alloc (param i64) (result i64)))"
      " (import \"extism:host/env\" \"output_set\" (func $out (param i64 i64)))"
      " (import \"extism:host/env\" \"store_u8\" (func $st (param i64 i32)))"
      " (global $n (mut i32) (i32.const 0))"
      " (func (export \"_initialize\") (global.set $n (i32.add (global.get $n) (i32.const 1))))"
      " (func (export \"inits\") (result i32) (local $b i64)"
      "   (local.set $b (call $alloc (i64.const 1)))"
      "   (call $st (local.get $b) (i32.add (i32.const 48) (global.get $n)))"
      "   (call $out (local.get $b) (i64.const 1)) (i32.const 0)))");
  Manifest m;
  m.name = "reactor";
  m.module = b;
  auto c = CompiledPlugin::Compile(m, {});
  ASSERT_TRUE(c.has_value()) << c.error().Text();
  auto p = PluginInstance::New(os::Background(), *c, {});
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(textOf((*p)->Call(os::Background(), "inits", {})->output), "1");
  EXPECT_EQ(textOf((*p)->Call(os::Background(), "inits", {})->output), "1");
}

TEST(PluginBadGuest, TrapsNameTheGuestFunctions) {
  auto p = instance("trap");
  ASSERT_NE(p, nullptr);
  struct Case {
    const char* fn;
    TrapCode code;
    const char* text;
  } cases[] = {
      {"unreachable", TrapCode::kUnreachable,
       "wasm trap: unreachable in \"explode()\", called from \"light_fuse()\", called from \"unreachable\""},
      {"wild_write", TrapCode::kOutOfBoundsMemory, "wasm trap: out of bounds memory access in \"wild_write\""},
      {"divide", TrapCode::kIntegerDivideByZero, "wasm trap: integer divide by zero in \"divide\""},
      {"wild_block", TrapCode::kHost,
       "wasm trap: host function failed in \"wild_block\": store_u64: 8 bytes at offset 1099511627776 are outside the "
       "block space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    auto r = call(*p, c.fn);
    ASSERT_FALSE(r.has_value());
    ASSERT_NE(As<Trap>(r.error()), nullptr) << r.error().Text();
    EXPECT_EQ(As<Trap>(r.error())->Code(), c.code);
    EXPECT_EQ(r.error().Text(), c.text);
  }
  // The instance serves calls after a trap.
  auto echo = instance("echo");
  auto r = call(*echo, "peek", "1099511627776");
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().Text(), HasSubstr("load_u64: 8 bytes at offset 1099511627776 are outside the block space"));
  EXPECT_EQ(textOf(call(*echo, "echo", "still here")->output), "still here");
}

TEST(PluginBadGuest, NetworkIsRefused) {
  Bytes b = TestWat(
      "(module (import \"extism:host/env\" \"http_request\" (func $req (param i64 i64) (result i64)))"
      " (func $fetch (export \"fetch\") (result i32) (drop (call $req (i64.const 0) (i64.const 0))) (i32.const 0)))");
  Manifest m;
  m.name = "net";
  m.module = b;
  auto c = CompiledPlugin::Compile(m, {});
  ASSERT_TRUE(c.has_value());
  auto p = PluginInstance::New(os::Background(), *c, {});
  ASSERT_TRUE(p.has_value());
  auto r = (*p)->Call(os::Background(), "fetch", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "wasm trap: host function failed in \"fetch\": http_request: plug-ins have no network access");
}

TEST(PluginBadGuest, OutputMustLieInTheBlockSpace) {
  Bytes b = TestWat(
      "(module (import \"extism:host/env\" \"output_set\" (func $out (param i64 i64)))"
      " (import \"extism:host/env\" \"alloc\" (func $alloc (param i64) (result i64)))"
      " (func (export \"header\") (result i32) (call $out (i64.const 0) (i64.const 5)) (i32.const 0))"
      " (func (export \"past\") (result i32) (call $out (call $alloc (i64.const 4)) (i64.const 4096)) (i32.const 0))"
      " (func (export \"empty\") (result i32) (call $out (i64.const 0) (i64.const 0)) (i32.const 0)))");
  Manifest m;
  m.name = "out";
  m.module = b;
  auto c = CompiledPlugin::Compile(m, {});
  ASSERT_TRUE(c.has_value()) << c.error().Text();
  auto p = PluginInstance::New(os::Background(), *c, {});
  ASSERT_TRUE(p.has_value());
  for (const char* fn : {"header", "past"}) {
    auto r = (*p)->Call(os::Background(), fn, {});
    ASSERT_FALSE(r.has_value()) << fn;
    EXPECT_THAT(r.error().Text(), HasSubstr("output_set: ")) << fn;
  }
  auto r = (*p)->Call(os::Background(), "empty", {});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->output.empty());
}

TEST(PluginBadGuest, EndlessRecursionExhaustsTheCallStack) {
  auto p = instance("recurse");
  ASSERT_NE(p, nullptr);
  auto r = call(*p, "recurse");
  ASSERT_FALSE(r.has_value());
  ASSERT_NE(As<Trap>(r.error()), nullptr);
  EXPECT_EQ(As<Trap>(r.error())->Code(), TrapCode::kCallStackExhausted);
  EXPECT_THAT(r.error().Text(), HasSubstr("in \"descend(unsigned long long)\" ("));
  EXPECT_THAT(r.error().Text(), HasSubstr("times), called from \"recurse\""));
}

TEST(PluginBadGuest, MemoryIsCappedInPages) {
  // The guest starts with 64 pages (4 MiB).
  Manifest small;
  small.maxMemoryPages = 32;
  auto c = compilePlugin("membomb", small);
  ASSERT_NE(c, nullptr);
  auto refused = PluginInstance::New(os::Background(), c, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(), "wasm: plugin \"membomb\": wasm: link: memory of 64 pages exceeds the cap of 32 pages");

  Manifest capped;
  capped.maxMemoryPages = 96;
  // The 96 pages are one budget for linear memory, tables and block space together.
  auto grow = instance("membomb", capped);
  ASSERT_NE(grow, nullptr);
  // memory.grow past the budget answers -1; with all of it taken the output finds no room in the
  // block space, and the guest's kit traps.
  auto g = call(*grow, "grow");
  ASSERT_FALSE(g.has_value());
  EXPECT_NE(As<Trap>(g.error()), nullptr);
  auto bomb = instance("membomb", capped);
  auto r = call(*bomb, "bomb");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // Allocation stops within the 6 MiB of the cap; the guest sees malloc fail.
  EXPECT_GE(std::stoi(textOf(r->output)), 3);
  EXPECT_LT(std::stoi(textOf(r->output)), 6);
  // The block space has what memory leaves of the budget (2 MiB, one 1 MiB block with its
  // rounding) and is emptied for every call.
  auto blocks = instance("membomb", capped);
  for (int i = 0; i < 2; ++i) {
    auto b = call(*blocks, "blocks");
    ASSERT_TRUE(b.has_value()) << b.error().Text();
    EXPECT_EQ(textOf(b->output), "1");
  }
  Manifest roomy;
  roomy.maxMemoryPages = 64 + 5 * 16 + 2;
  auto more = instance("membomb", roomy);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(textOf(call(*more, "blocks")->output), "5");
}

// Tables, memory and the block space draw on one budget per instance: no module can take more
// than its cap, however it declares or grows them.
TEST(PluginBadGuest, TablesShareTheMemoryBudget) {
  auto tables = [](int n, const std::string& min) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "(table " + min + " funcref)";
    return t;
  };
  // Grows every table by its argument, one after the other; the status is the sum of the answers.
  auto grower = [&](int n, int64_t by, const std::string& extra = "") {
    std::string body;
    for (int i = 0; i < n; ++i) {
      body += "(table.grow " + std::to_string(i) + " (ref.null func) (i32.const " + std::to_string(by) + "))";
      if (i > 0) body += "(i32.add)";
    }
    return "(module " + tables(n, "0") + extra + "(func (export \"grow\") (result i32) " + body + "))";
  };
  struct Case {
    std::string name, module;
    uint32_t capPages;
    std::string compileError, newError;
    int32_t status = 0;
  };
  const Case cases[] = {
      {"ten big tables", "(module " + tables(10, "10000000") + ")", 16,
       "wasm: plugin \"ten big tables\": wasm: link: module has 10 tables; plug-ins may have at most 4", ""},
      {"a table past the cap", "(module " + tables(2, "10000000") + ")", 16, "",
       "wasm: plugin \"a table past the cap\": wasm: link: memory and tables of 160000000 bytes exceed the cap of 1048576 bytes"},
      {"memory and table past the cap together", "(module (memory 10) (table 100000 funcref))", 16, "",
       "wasm: plugin \"memory and table past the cap together\": wasm: link: memory and tables of 1455360 bytes exceed the cap of 1048576 bytes"},
      // Four tables grown by ten million elements each: every growth is refused.
      {"growth past the cap", grower(4, 10000000), 16, "", "", -4},
      // Within the budget growth answers the old size.
      {"growth within the cap", grower(4, 1000), 16, "", "", 0},
      // Memory takes 15 of the 16 pages: 8192 elements (64 KiB) fit, 16384 do not.
      {"memory leaves room for a small table", grower(1, 8192, "(memory 15)"), 16, "", "", 0},
      {"memory leaves no room for a larger one", grower(1, 16384, "(memory 15)"), 16, "", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest m;
    m.name = c.name;
    m.module = TestWat(c.module);
    m.maxMemoryPages = c.capPages;
    auto compiled = CompiledPlugin::Compile(m, {});
    if (!c.compileError.empty()) {
      ASSERT_FALSE(compiled.has_value());
      EXPECT_THAT(compiled.error().Text(), HasSubstr(c.compileError));
      continue;
    }
    ASSERT_TRUE(compiled.has_value()) << compiled.error().Text();
    auto inst = PluginInstance::New(os::Background(), *compiled, {});
    if (!c.newError.empty()) {
      ASSERT_FALSE(inst.has_value());
      EXPECT_EQ(inst.error().Text(), c.newError);
      continue;
    }
    ASSERT_TRUE(inst.has_value()) << inst.error().Text();
    auto r = call(**inst, "grow");
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    EXPECT_EQ(static_cast<int32_t>(r->status), c.status);
  }
}

TEST(PluginBadGuest, CapsOfZeroAndPastFourGiB) {
  struct Case {
    uint32_t asked, held;
  } cases[] = {{0, Manifest{}.maxMemoryPages}, {1, 1}, {65536, 65536}, {65537, 65536}, {0xFFFFFFFF, 65536}};
  for (const Case& c : cases) {
    Manifest m;
    m.name = "caps";
    m.module = TestWat("(module)");
    m.maxMemoryPages = c.asked;
    auto compiled = CompiledPlugin::Compile(m, {});
    ASSERT_TRUE(compiled.has_value()) << compiled.error().Text();
    EXPECT_EQ((*compiled)->MaxMemoryPages(), c.held) << c.asked;
  }
}

// What the host cannot give is an answer, not an exception: the region stays as it was.
TEST(PluginBadGuest, RegionsRefuseWhatTheHostCannotGive) {
  RegionArray<uint64_t> r;
  ASSERT_TRUE(r.Resize(1000, 7));
  EXPECT_FALSE(r.Resize(SIZE_MAX / 16, 7));
  EXPECT_FALSE(r.Resize(SIZE_MAX, 7));
  ASSERT_EQ(r.size(), 1000u);
  EXPECT_EQ(r[999], 7u);
  ASSERT_TRUE(r.Resize(10));
  ASSERT_TRUE(r.Resize(2000));
  EXPECT_EQ(r[9], 7u);
  EXPECT_EQ(r[10], 0u);  // shrunk and grown again: zero, as a table filled with null would be
  EXPECT_EQ(r[1999], 0u);
  MemoryInst mem;
  MemoryBudget budget(4 * MemoryInst::kPageSize);
  mem.budget = &budget;
  EXPECT_EQ(mem.Grow(3, 65536), 0);
  EXPECT_EQ(mem.Grow(2, 65536), -1);
  EXPECT_EQ(mem.Grow(1, 65536), 3);
  EXPECT_EQ(budget.Used(), 4 * MemoryInst::kPageSize);
}

// The probes with the plug-in's default cap (64 MiB), in a child process whose resident memory
// ASan holds to a limit: growth must stop at the budget.
TEST(PluginBadGuest, GrowthIsHeldToTheBudgetInMemory) {
  if (std::getenv("VORLANE_WASMRT_PROBE") != nullptr) {
    std::string body;
    for (int i = 0; i < 4; ++i) {
      body += "(block (loop (br_if 1 (i32.eq (table.grow " + std::to_string(i) +
              " (ref.null func) (i32.const 1000000)) (i32.const -1))) (br 0)))";
    }
    std::string tables;
    for (int i = 0; i < 4; ++i) tables += "(table 0 funcref)";
    Manifest m;
    m.name = "probe";
    m.module = TestWat("(module (memory 1) " + tables + "(func (export \"grow\") (result i32) " + body +
                       "(table.size 0) (table.size 1) (i32.add) (table.size 2) (i32.add) (table.size 3) (i32.add)))");
    auto compiled = CompiledPlugin::Compile(m, {});
    ASSERT_TRUE(compiled.has_value()) << compiled.error().Text();
    auto inst = PluginInstance::New(os::Background(), *compiled, {});
    ASSERT_TRUE(inst.has_value()) << inst.error().Text();
    auto r = call(**inst, "grow");
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    // 64 MiB less the page of memory, at 8 bytes an element, in steps of a million.
    EXPECT_EQ(r->status, 8000000u);
    return;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string command = std::string("VORLANE_WASMRT_PROBE=1 ASAN_OPTIONS=hard_rss_limit_mb=200 '") + self +
                        "' --gtest_filter=PluginBadGuest.GrowthIsHeldToTheBudgetInMemory >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PluginInterrupt, TheContextStopsTheGuest) {
  auto p = instance("loop");
  ASSERT_NE(p, nullptr);
  struct Case {
    const char* fn;
  } cases[] = {{"forever"}, {"nap"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    auto [ctx, cancel] = os::WithCancel(os::Background());
    std::jthread stopper([cancel = cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = p->Call(ctx, c.fn, {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(Is(r.error(), os::Canceled())) << r.error().Text();
    ASSERT_NE(As<Trap>(r.error()), nullptr);
    EXPECT_EQ(As<Trap>(r.error())->Code(), TrapCode::kInterrupted);
  }
  // A deadline stops it too, and names where the guest was.
  auto [ctx, cancel] = os::WithTimeout(os::Background(), std::chrono::milliseconds(30));
  auto r = p->Call(ctx, "forever", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(Is(r.error(), os::DeadlineExceeded()));
  EXPECT_THAT(r.error().Text(), HasSubstr("wasm trap: interrupted in \"spin()\""));
  // A context that has ended stops the call before it starts; a live one runs it.
  r = p->Call(ctx, "forever", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(Is(r.error(), os::DeadlineExceeded()));
  cancel();
}

TEST(PluginCompiledForm, SavedFormLoadsAndRuns) {
  char dir[] = "/tmp/wasmrt-saved-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/large.vwrc";
  auto compiled = Compile(guest("large"));
  ASSERT_TRUE(compiled.has_value());
  ASSERT_FALSE(SaveCompiled(path, **compiled));
  // Only the named file is written.
  auto names = os::ReadDir(dir);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), 1u);

  auto loaded = LoadCompiled(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Text();
  Manifest m;
  m.name = "large";
  auto plugin = CompiledPlugin::FromCompiled(*loaded, m, {});
  ASSERT_TRUE(plugin.has_value());
  auto inst = PluginInstance::New(os::Background(), *plugin, {});
  ASSERT_TRUE(inst.has_value());
  auto fromSaved = (*inst)->Call(os::Background(), "run", bytesOf("seed"));
  auto freshPlugin = CompiledPlugin::FromCompiled(*compiled, m, {});
  auto fresh = PluginInstance::New(os::Background(), *freshPlugin, {});
  ASSERT_TRUE(fresh.has_value());
  auto fromFresh = call(**fresh, "run", "seed");
  ASSERT_TRUE(fromSaved.has_value() && fromFresh.has_value());
  EXPECT_EQ(fromSaved->output, fromFresh->output);

  // A damaged or foreign file asks for compiling again.
  Bytes saved = *os::ReadFile(path);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"flipped", saved},
      {"truncated", Bytes(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(saved.size() / 2))},
      {"version", saved},
      {"empty", {}},
  };
  cases[0].bytes[saved.size() - 3] ^= 1;
  cases[2].bytes[4] ^= 0x40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(os::WriteFile(path, std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()), 0644));
    auto r = LoadCompiled(path);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(Is(r.error(), ErrStaleCompiled())) << r.error().Text();
  }
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace vorlane::wasmrt
