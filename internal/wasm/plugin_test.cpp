#include "internal/wasm/plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "internal/wasm/plugintest_test.h"
#include "internal/wasm/plugin_internal.h"
#include "platform/os/context.h"

namespace vorlane::wasm {
namespace {

using testing::capturedLog;
using testing::guestSpec;
using namespace std::chrono_literals;

std::span<const uint8_t> pluginTextBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Sleeps for "sleep:<ms>" and answers nothing; throws for "throw".
class sleepingService final : public FetchService {
 public:
  Result<Bytes> Fetch(const os::Context& ctx, std::string_view url, std::string_view) override {
    if (url == "throw") throw std::runtime_error("service exploded");
    if (url.starts_with("sleep:")) {
      const int ms = std::stoi(std::string(url.substr(6)));
      (void)os::Sleep(ctx, std::chrono::milliseconds(ms));
    }
    return Bytes{};
  }
};

TEST(WasmLoader, ProgramName) {
  struct Case {
    std::string type, name, want;
  } cases[] = {{"provider", "helm", "provider-helm"}, {"", "helm", "helm"}, {"provider", "", "vorlane-plugin"},
               {"", "", "vorlane-plugin"}};
  for (const Case& c : cases) {
    PluginSpec spec;
    spec.PluginType = c.type;
    spec.Name = c.name;
    EXPECT_EQ(programName(spec), c.want) << c.type << "/" << c.name;
  }
}

TEST(WasmLoader, ProfilesAdmitTheCliWritersOnlyOutsideTheBuildProfile) {
  Loader loader;
  const os::Context ctx;
  const PluginSpec spec = guestSpec("cliwriter");
  auto build = loader.Load(ctx, spec);
  ASSERT_FALSE(build.has_value());
  EXPECT_TRUE(Is(build.error(), Error(ErrWasmManifestRejected())));
  EXPECT_EQ(build.error().Text(),
            "plugin \"cliwriter\" imports host function \"vorlane_cli_write_stderr\", which is not permitted; permitted "
            "host functions: [vorlane_emit_warning vorlane_fetch_external_input vorlane_log vorlane_pack_source "
            "vorlane_parse_source vorlane_read_source_file]: " +
                Error(ErrWasmManifestRejected()).Text());
  EXPECT_TRUE(loader.LoadCLI(ctx, spec, nullptr, nullptr).has_value());
  auto described = loader.loadCore(ctx, describeProfile(), nullptr, nullptr, spec);
  ASSERT_TRUE(described.has_value()) << described.error().Text();
  EXPECT_EQ((*described)->HostFunctions(), (std::vector<std::string>{"vorlane_cli_write_stderr", "vorlane_cli_write_stdout"}));
}

TEST(WasmLoader, RefusesBeforeCompiling) {
  Loader loader;
  int loads = 0;
  loader.OnLoad = [&](std::string_view) { ++loads; };
  PluginSpec missing = guestSpec("echo");
  missing.Path = "/nonexistent/echo.wasm";
  auto r = loader.Load(os::Context(), missing);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Text().starts_with("wasm: read plugin \"echo\" from /nonexistent/echo.wasm: ")) << r.error().Text();

  PluginSpec hosts = guestSpec("echo");
  hosts.AllowedHosts = {"example.com"};
  r = loader.Load(os::Context(), hosts);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(Is(r.error(), Error(ErrWasmManifestRejected())));

  PluginSpec garbage = guestSpec("echo");
  garbage.Bytes = Bytes{0, 'a', 's', 'm', 1, 0, 0, 0, 0xFF};
  r = loader.Load(os::Context(), garbage);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(loads, 0);

  ASSERT_TRUE(loader.Load(os::Context(), guestSpec("echo")).has_value());
  EXPECT_EQ(loads, 1);
}

TEST(WasmLoader, CallsAndExitStatus) {
  auto p = Loader().Load(os::Context(), guestSpec("echo"));
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  auto out = callExport(**p, os::Context(), "echo", pluginTextBytes("hi"));
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(std::string(out->begin(), out->end()), "hi");

  const uint8_t three[] = {3};
  auto exited = callExport(**p, os::Context(), "quit", three);
  ASSERT_FALSE(exited.has_value());
  EXPECT_TRUE(Is(exited.error(), Error(ErrWasmPluginExited())));
  EXPECT_TRUE(exited.error().Text().starts_with("wasm: plugin \"echo\" call to quit invoked proc_exit(3): "))
      << exited.error().Text();
  auto raw = callExportRaw(**p, os::Context(), "status", three);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->status, 3u);
  // An exit is an answer, not a stop: the instance serves the next call.
  EXPECT_TRUE(callExport(**p, os::Context(), "echo", pluginTextBytes("x")).has_value());
  EXPECT_FALSE((*p)->Close(os::Context()));
  EXPECT_FALSE(callExport(**p, os::Context(), "echo", pluginTextBytes("x")).has_value());
  EXPECT_FALSE((*p)->Close(os::Context()));
}

// Bad guests are stopped or answered; the host carries on.
TEST(WasmLoader, GuestsThatMisbehave) {
  struct Case {
    std::string guest, exportName;
    uint32_t pages;
    std::string wantInError;
  } cases[] = {
      {"trap", "unreachable", 0, "call to unreachable"},
      {"trap", "wild_write", 0, "call to wild_write"},
      {"recurse", "recurse", 0, "call to recurse"},
      {"membomb", "bomb", 128, ""},  // malloc fails within the cap: an answer
      // Grown to the cap, the guest has no room left for its output.
      {"membomb", "grow", 128, "call to grow"},
  };
  for (const Case& c : cases) {
    PluginSpec spec = guestSpec(c.guest, 2000);
    spec.MaxMemoryPages = c.pages;
    auto p = Loader().Load(os::Context(), spec);
    ASSERT_TRUE(p.has_value()) << c.guest << ": " << p.error().Text();
    auto out = callExport(**p, os::Context(), c.exportName, {});
    if (c.wantInError.empty()) {
      ASSERT_TRUE(out.has_value()) << c.exportName << ": " << out.error().Text();
      EXPECT_LE(std::stoul(std::string(out->begin(), out->end())), 128u) << c.exportName;
    } else {
      ASSERT_FALSE(out.has_value()) << c.exportName;
      EXPECT_NE(out.error().Text().find(c.wantInError), std::string::npos) << out.error().Text();
    }
  }
  // A memory whose initial size passes the cap does not load.
  PluginSpec small = guestSpec("membomb");
  small.MaxMemoryPages = 32;
  auto refused = Loader().Load(os::Context(), small);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Text().starts_with("wasm: load plugin \"membomb\": ")) << refused.error().Text();
}

TEST(WasmPanicRecovery, AnExceptionFromAHostFunctionIsAPanicAndClosesTheInstance) {
  Loader loader;
  loader.ExternalInputs = std::make_shared<sleepingService>();
  auto p = loader.Load(os::Context(), guestSpec("hostcalls"));
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  auto out = callExport(**p, os::Context(), "fetch", pluginTextBytes("throw"));
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(Is(out.error(), Error(ErrWasmGuestPanic())));
  EXPECT_EQ(out.error().Text(), "wasm: guest plugin \"hostcalls\" panicked in fetch: service exploded: " +
                                    Error(ErrWasmGuestPanic()).Text());
  auto later = callExport(**p, os::Context(), "fetch", pluginTextBytes("sleep:0"));
  ASSERT_FALSE(later.has_value());
  EXPECT_NE(later.error().Text().find("closed after an earlier call stopped"), std::string::npos);
  EXPECT_TRUE(Is(later.error(), Error(ErrWasmGuestPanic())));
}

TEST(WasmPanicRecovery, PassesSuccessAndErrorsThrough) {
  bool panicked = false;
  EXPECT_FALSE(callWithPanicRecovery("p", "e", [] { return Error(); }, &panicked));
  EXPECT_EQ(callWithPanicRecovery("p", "e", [] { return New("plain"); }, &panicked).Text(), "plain");
  EXPECT_FALSE(panicked);
  Error err = callWithPanicRecovery("p", "e", []() -> Error { throw 7; }, &panicked);
  EXPECT_TRUE(panicked);
  EXPECT_TRUE(Is(err, Error(ErrWasmGuestPanic())));
}

// A clock the test moves by hand.
class manualClock final : public executionClock {
 public:
  os::Duration now() const override { return at; }
  os::Duration at{0};
};

TEST(WasmHostTimeAccount, NestedCallsCountOnce) {
  auto clock = std::make_shared<manualClock>();
  hostTimeAccount a;
  a.enter();  // no clock yet: nothing counts
  a.leave();
  a.reset(clock);
  clock->at = 10ms;
  a.enter();
  clock->at = 15ms;
  a.enter();
  clock->at = 20ms;
  a.leave();
  EXPECT_EQ(a.elapsed(), 10ms);  // still open: counted up to now
  clock->at = 30ms;
  a.leave();
  clock->at = 100ms;
  EXPECT_EQ(a.elapsed(), 20ms);
  a.enter();
  clock->at = 105ms;
  a.leave();
  EXPECT_EQ(a.elapsed(), 25ms);
  a.reset(clock);
  EXPECT_EQ(a.elapsed(), 0ms);
}

TEST(WasmGuestTimeCap, HostFunctionTimeIsNotGuestTime) {
  Loader loader;
  loader.ExternalInputs = std::make_shared<sleepingService>();
  auto p = loader.Load(os::Context(), guestSpec("sleeper", 300));
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  const auto start = std::chrono::steady_clock::now();
  auto out = callExport(**p, os::Context(), "spin_then_wait", pluginTextBytes("100 400"));
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(std::string(out->begin(), out->end()), "done");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);  // longer than the cap, in all
}

TEST(WasmGuestTimeCap, StopsALoopingGuestNearItsCap) {
  auto p = Loader().Load(os::Context(), guestSpec("loop", 300));
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  const auto start = std::chrono::steady_clock::now();
  auto out = callExport(**p, os::Context(), "forever", {});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().Text().starts_with(
      "wasm: plugin \"loop\" call to forever ran past its 300ms execution ceiling and was cancelled; a plugin that "
      "legitimately runs longer raises spec.runtime.timeoutMs: wasm: plugin \"loop\" call to forever: "))
      << out.error().Text();
  EXPECT_TRUE(Is(out.error(), os::Canceled()));
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 300ms + 2s);  // slack for a loaded machine
  // Stopped mid-call, the instance serves no more calls.
  auto later = callExport(**p, os::Context(), "forever", {});
  ASSERT_FALSE(later.has_value());
  EXPECT_NE(later.error().Text().find("closed after an earlier call stopped"), std::string::npos);
}

TEST(WasmGuestTimeCap, CallerCancellationIsNotTheCap) {
  auto p = Loader().Load(os::Context(), guestSpec("loop", 5000));
  ASSERT_TRUE(p.has_value());
  os::CancelableContext c = os::WithCancel(os::Context());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(100ms);
    c.cancel();
  });
  auto out = callExport(**p, c.ctx, "forever", {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Text().find("execution ceiling"), std::string::npos) << out.error().Text();
  EXPECT_TRUE(Is(out.error(), os::Canceled()));
}

struct uncappedMarker {};

TEST(WasmGuestTimeCap, TimeoutDefaultsAndOff) {
  struct Case {
    uint64_t ms;
    os::Duration want;
  } cases[] = {{0, 5000ms}, {250, 250ms}};
  for (const Case& c : cases) {
    auto p = Loader().Load(os::Context(), guestSpec("echo", c.ms));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(stateOf(**p).callTimeout, c.want) << c.ms;
  }
  // With the cap off the body runs under the caller's context itself.
  Plugin uncapped;
  const os::Context ctx = os::WithValue<uncappedMarker>(os::Context(), 1);
  bool same = false;
  EXPECT_FALSE(callUnderGuestTimeCap(uncapped, ctx, "e", [&](const os::Context& c) {
    same = c.Node() == ctx.Node();
    return Error();
  }));
  EXPECT_TRUE(same);
}

TEST(WasmPlugin, WarningsDrain) {
  Plugin p;
  EXPECT_TRUE(p.Warnings().empty());
  appendWarning(p, "one");
  appendWarning(p, "two");
  EXPECT_EQ(p.DrainWarnings(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(p.DrainWarnings().empty());
}

TEST(WasmLoader, ContextValues) {
  const os::Context bg;
  EXPECT_FALSE(DisablePluginCacheFromContext(bg));
  EXPECT_TRUE(DisablePluginCacheFromContext(ContextWithDisablePluginCache(bg, true)));
  EXPECT_FALSE(VerifyDeterminismFromContext(bg));
  EXPECT_TRUE(VerifyDeterminismFromContext(ContextWithVerifyDeterminism(bg, true)));
  auto svc = std::make_shared<sleepingService>();
  EXPECT_EQ(ExternalInputsFromContext(bg), nullptr);
  EXPECT_EQ(ExternalInputsFromContext(ContextWithExternalInputs(bg, svc)), svc);
  EXPECT_EQ(callingPluginFromContext(bg), nullptr);
  EXPECT_EQ(producerConsumptionDepthFromContext(bg), 0);
  EXPECT_EQ(producerConsumptionDepthFromContext(contextWithProducerConsumptionDepth(bg, 2)), 2);
}

}  // namespace
}  // namespace vorlane::wasm
