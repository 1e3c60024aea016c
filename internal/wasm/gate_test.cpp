#include "internal/wasm/gate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "internal/wasm/plugintest_test.h"
#include "internal/wasm/plugin_internal.h"
#include "pkg/abi/codec.h"
#include "platform/os/context.h"

namespace vorlane::wasm {
namespace {

using testing::guestSpec;

// A provider that declares render_node (which the describer's one import serves) and check_graph.
constexpr std::string_view kProvider =
    R"({"abi_version":"v1beta1","plugin_type":"provider",)"
    R"("exports":[{"name":"render_node","host_functions":["vorlane_log"]},{"name":"check_graph"}]})";

constexpr std::string_view kRejected = "wasm: plugin rejected by the sandbox";

// The describer answering describe with the given text and the exports with the given values.
PluginSpec describer(std::string_view describe, std::map<std::string, std::string> config = {}) {
  PluginSpec spec = guestSpec("describer");
  spec.ConfigKV = std::move(config);
  spec.ConfigKV["describe"] = std::string(describe);
  return spec;
}

std::string callCount(const os::Context& ctx, Plugin& p) {
  auto out = callExport(p, ctx, "calls", {});
  EXPECT_TRUE(out.has_value()) << out.error().Text();
  return out ? std::string(out->begin(), out->end()) : "";
}

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string commandsJSON(std::string_view commands) {
  return std::string(R"({"abi_version":"v1beta1","plugin_type":"provider","exports":[{"name":"render_node",)"
                     R"("host_functions":["vorlane_log"]}],"commands":)") +
         std::string(commands) + "}";
}

PluginCLICommand command(std::string name, std::string description, std::vector<PluginCommandFlag> flags = {}) {
  return PluginCLICommand{std::move(name), std::move(description), std::move(flags)};
}

TEST(DescribeGate, HoldsTheRecordAgainstTheLoadSite) {
  const std::string notJSONMessage = [] {
    PluginDescriptor d;
    return abi::UnmarshalJSON("not json", d).Text();
  }();
  const std::string twoCommands =
      commandsJSON(R"([{"name":"deploy","description":"Deploy it","flags":[{"name":"env","shorthand":"e",)"
                   R"("description":"target","type":"string"}]},{"name":"undo"}])");
  const PluginCLICommand deploy =
      command("deploy", "Deploy it", {PluginCommandFlag{"env", "e", "target", "string", ""}});
  const PluginCLICommand undo = command("undo", "");
  PluginCLICommand deployDefault = deploy;
  deployDefault.Flags[0].Default = "prod";

  struct Case {
    std::string name;
    std::string describe;
    std::string pluginType;
    std::optional<EntityContractClaim> contract;
    std::optional<std::vector<PluginCLICommand>> mirror;
    std::string wantErr;  // empty: accepted
    errors::Identity condition;
  };
  const std::vector<Case> cases = {
      {"extra top-level key skipped",
       R"({"abi_version":"v1beta1","plugin_type":"provider","later_key":{"x":[1,2]},)"
       R"("exports":[{"name":"render_node","host_functions":["vorlane_log"]}]})",
       "provider", std::nullopt, std::nullopt, "", {}},
      {"not JSON", "not json", "", std::nullopt, std::nullopt,
       "wasm: plugin \"describer\" describe() output is not valid JSON: " + notJSONMessage + ": " +
           std::string(kRejected),
       ErrWasmManifestRejected()},
      {"empty output", "", "", std::nullopt, std::nullopt, "", ErrWasmManifestRejected()},
      {"a record that fails validation", R"({"abi_version":"v1beta1","plugin_type":"provider","exports":[]})", "",
       std::nullopt, std::nullopt,
       "provider plugin \"describer\" declares no \"render_node\" export: " + std::string(kRejected),
       ErrWasmManifestRejected()},
      {"declares a host function the module does not import",
       R"({"abi_version":"v1beta1","plugin_type":"provider","exports":[{"name":"render_node",)"
       R"("host_functions":["vorlane_log","vorlane_emit_warning"]}]})",
       "", std::nullopt, std::nullopt,
       "plugin \"describer\" declares host function \"vorlane_emit_warning\" in describe() that its wasm does not "
       "import: " +
           std::string(kRejected),
       ErrWasmManifestRejected()},
      {"imports a host function the record does not declare",
       R"({"abi_version":"v1beta1","plugin_type":"provider","exports":[{"name":"render_node"}]})", "", std::nullopt,
       std::nullopt,
       "plugin \"describer\" imports host function \"vorlane_log\" that its describe() does not declare: " +
           std::string(kRejected),
       ErrWasmManifestRejected()},
      {"expected type reported", std::string(kProvider), "provider", std::nullopt, std::nullopt, "", {}},
      {"expected pipeline-step, reports provider", std::string(kProvider), "pipeline-step", std::nullopt,
       std::nullopt,
       "wasm: plugin \"describer\": expected a feature-recipe-pipeline plugin (plugin type \"pipeline-step\") but its "
       "describe() reports plugin type \"provider\": wasm: declared plugin type does not match plugin describe()",
       ErrWasmPluginTypeMismatch()},
      {"expected type without a registry entry", std::string(kProvider), "widget", std::nullopt, std::nullopt,
       "wasm: plugin \"describer\": expected a widget plugin (plugin type \"widget\") but its describe() reports "
       "plugin type \"provider\": wasm: declared plugin type does not match plugin describe()",
       ErrWasmPluginTypeMismatch()},
      {"contract claim agrees", std::string(kProvider), "", EntityContractClaim{{{"render_node", "", ""}}, {}, {}},
       std::nullopt, "", {}},
      {"contract claim disagrees", std::string(kProvider), "",
       EntityContractClaim{{{"render_node", "patch", ""}}, {}, {}}, std::nullopt,
       "entity \"describer\" export \"render_node\" declares operates \"patch\" but the plugin's describe() reports "
       "\"\": wasm: entity contract claim does not match plugin describe()",
       ErrWasmContractMismatch()},
      {"mirror agrees", twoCommands, "", std::nullopt, std::vector{deploy, undo}, "", {}},
      {"mirror in another order", twoCommands, "", std::nullopt, std::vector{undo, deploy},
       "wasm: plugin \"describer\": recorded command mirror [undo=\"\", deploy=\"Deploy it\"{--env(shorthand=\"e\","
       "description=\"target\",type=\"string\",default=\"\")}] does not match the plugin describe() commands "
       "[deploy=\"Deploy it\"{--env(shorthand=\"e\",description=\"target\",type=\"string\",default=\"\")}, "
       "undo=\"\"]; re-run `vorlane plugin sync` and commit the result: wasm: recorded command mirror does not match "
       "plugin describe()",
       ErrWasmCommandsMirrorMismatch()},
      {"mirror differing only in a flag's default", twoCommands, "", std::nullopt, std::vector{deployDefault, undo},
       "", ErrWasmCommandsMirrorMismatch()},
      {"mirror recorded empty against commands", twoCommands, "", std::nullopt, std::vector<PluginCLICommand>{},
       "", ErrWasmCommandsMirrorMismatch()},
  };
  const os::Context ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    int loads = 0, describes = 0;
    loader.OnLoad = [&](std::string_view name) {
      EXPECT_EQ(name, "describer");
      ++loads;
    };
    loader.OnDescribe = [&](std::string_view name) {
      EXPECT_EQ(name, "describer");
      ++describes;
    };
    PluginSpec spec = describer(c.describe);
    spec.PluginType = c.pluginType;
    spec.Contract = c.contract;
    if (c.mirror) {
      spec.CommandsMirrored = true;
      spec.Commands = *c.mirror;
    }
    auto got = loader.LoadAndDescribe(ctx, spec);
    EXPECT_EQ(loads, 1);
    if (!c.condition) {
      ASSERT_TRUE(got.has_value()) << got.error().Text();
      EXPECT_EQ(describes, 1);
      ASSERT_NE(got->Loaded, nullptr);
      EXPECT_EQ(got->Record.PluginType, "provider");
      EXPECT_EQ(callCount(ctx, *got->Loaded), "1");
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(describes, 0);
    EXPECT_TRUE(Is(got.error(), Error(c.condition))) << got.error().Text();
    if (!c.wantErr.empty()) {
      EXPECT_EQ(got.error().Text(), c.wantErr);
    }
  }
}

TEST(DescribeGate, AFailureClosesThePluginItWasGiven) {
  const os::Context ctx;
  Loader loader;
  auto loaded = loader.Load(ctx, describer(R"({"abi_version":"v0"})"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Text();
  auto record = loader.DescribeAndValidate(ctx, **loaded, describer(""));
  ASSERT_FALSE(record.has_value());
  auto later = callExport(**loaded, ctx, "calls", {});
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().Text(), "wasm: plugin \"describer\" call to calls: the plugin is closed");
}

TEST(DescribeGate, DescribeThatFailsToRunIsWrapped) {
  const os::Context ctx;
  Loader loader;
  auto got = loader.LoadAndDescribe(ctx, describer(kProvider, {{"describe.status", "2"}}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(),
            "wasm: plugin \"describer\" describe(): wasm: plugin \"describer\" call to describe invoked proc_exit(2): "
            "wasm: plugin invoked proc_exit");
  EXPECT_TRUE(Is(got.error(), Error(ErrWasmPluginExited())));
}

TEST(DescribeGate, LoadForDescribeBindsStubsAndAdmitsTheCliWriters) {
  const os::Context ctx;
  Loader loader;
  PluginSpec spec = guestSpec("cliguest");
  spec.PluginType = "cli";
  auto described = loader.LoadForDescribe(ctx, spec);
  ASSERT_TRUE(described.has_value()) << described.error().Text();
  EXPECT_EQ(described->Record.Commands.size(), 1u);
  auto built = loader.LoadAndDescribe(ctx, spec);
  ASSERT_FALSE(built.has_value());
  EXPECT_TRUE(Is(built.error(), Error(ErrWasmManifestRejected())));
}

struct invocation : ::testing::Test {
  void SetUp() override {
    auto got = Loader().LoadAndDescribe(
        ctx, describer(kProvider, {{"render_node", "rendered"},
                                   {"check_graph", "checked"},
                                   {"lint_rules", "linted"},
                                   {"check_graph.status", "3"}}));
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    plugin = std::move(got->Loaded);
    record = std::move(got->Record);
  }
  std::string text(const Result<Bytes>& r) {
    EXPECT_TRUE(r.has_value()) << r.error().Text();
    return r ? std::string(r->begin(), r->end()) : "";
  }
  os::Context ctx;
  std::unique_ptr<Plugin> plugin;
  PluginDescriptor record;
};

TEST_F(invocation, AnUndeclaredExportIsRefusedBeforeAnyGuestCodeRuns) {
  const std::string want =
      "wasm: plugin \"describer\" does not declare export \"lint_rules\" in describe(): " + std::string(kRejected);
  auto a = InvokeExport(ctx, *plugin, LintRulesExport(), {}, record);
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().Text(), want);
  auto b = InvokeExportStatus(ctx, *plugin, LintRulesExport(), {}, record);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().Text(), want);
  auto c = InvokeAuthoredExport(ctx, *plugin, RenderNodeExport(), "lint_rules", record, {});
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().Text(), want);
  auto d = InvokeNamedExportStatus(ctx, *plugin, "lint_rules", {}, record);
  ASSERT_FALSE(d.has_value());
  EXPECT_TRUE(Is(d.error(), Error(ErrWasmManifestRejected())));
  EXPECT_EQ(callCount(ctx, *plugin), "1");  // describe alone ran
}

TEST_F(invocation, AnAuthoredNameCallsExactlyThatExport) {
  EXPECT_EQ(text(InvokeExport(ctx, *plugin, RenderNodeExport(), bytesOf("in"), record)), "rendered");
  EXPECT_EQ(text(InvokeAuthoredExport(ctx, *plugin, RenderNodeExport(), "", record, {})), "rendered");
  // check_graph ends with status 3, which the plain form refuses.
  auto graph = InvokeAuthoredExport(ctx, *plugin, VerdictIRExport(), "check_graph", record, {});
  ASSERT_FALSE(graph.has_value());
  EXPECT_EQ(graph.error().Text(),
            "wasm: plugin \"describer\" call to check_graph invoked proc_exit(3): wasm: plugin invoked proc_exit");
  EXPECT_TRUE(Is(graph.error(), Error(ErrWasmPluginExited())));
  EXPECT_EQ(callCount(ctx, *plugin), "4");
}

TEST_F(invocation, StatusFormsHandTheStatusBack) {
  auto named = InvokeNamedExportStatus(ctx, *plugin, "check_graph", {}, record);
  ASSERT_TRUE(named.has_value()) << named.error().Text();
  EXPECT_EQ(named->Status, 3u);
  EXPECT_EQ(std::string(named->Output.begin(), named->Output.end()), "checked");
  auto render = InvokeExportStatus(ctx, *plugin, RenderNodeExport(), {}, record);
  ASSERT_TRUE(render.has_value()) << render.error().Text();
  EXPECT_EQ(render->Status, 0u);
  EXPECT_EQ(std::string(render->Output.begin(), render->Output.end()), "rendered");
}

TEST_F(invocation, AnIdentifierWithNoNameIsRefusedPlainly) {
  const std::string want =
      "plugin \"describer\": the host called an export with no name; the export must be one of the host-export "
      "identifiers";
  const HostExport none;
  auto a = InvokeExport(ctx, *plugin, none, {}, record);
  auto b = InvokeExportStatus(ctx, *plugin, none, {}, record);
  auto c = InvokeAuthoredExport(ctx, *plugin, none, "", record, {});
  for (const Error& err : {a.error(), b.error(), c.error()}) {
    EXPECT_EQ(err.Text(), want);
    EXPECT_FALSE(errors::CodeOf(err).has_value());
  }
  // An authored name does not need the identifier.
  EXPECT_EQ(text(InvokeAuthoredExport(ctx, *plugin, none, "render_node", record, {})), "rendered");
}

}  // namespace
}  // namespace vorlane::wasm
