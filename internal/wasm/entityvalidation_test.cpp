#include "internal/wasm/entityvalidation.h"

#include <gtest/gtest.h>

#include "internal/wasm/host.h"
#include "internal/wasm/plugintest_test.h"
#include "platform/os/fs.h"

namespace vorlane::wasm {
namespace {

// The describer without configuration reports a provider at version 1.2.3-dirty with the
// capability render and the exports render_node (declaring vorlane_log) and check_graph.
Bytes describerModule() {
  auto b = os::ReadFile(testing::guestPath("describer"));
  EXPECT_TRUE(b.has_value());
  return b.value_or(Bytes{});
}

EntityInputs agreeing() {
  EntityInputs in;
  in.Claim.Exports = {{"render_node", "", ""}};
  in.HostFunctions = {"vorlane_log"};
  in.Version = "1.2.3-dirty";
  in.CuratedSurface.ExportNames = {"render_node", "check_graph"};
  in.CuratedSurface.Capabilities = {"render"};
  return in;
}

TEST(ValidatePlugin, HoldsTheModuleAgainstItsEntity) {
  const Bytes module = describerModule();
  const std::string name = "acme/describer:1.2.3";
  auto with = [](auto change) {
    EntityInputs in = agreeing();
    change(in);
    return std::optional<EntityInputs>(in);
  };
  const std::string dirty =
      "plugin was built from a working tree with uncommitted changes, so no commit reproduces the version it reports "
      "(plugin \"acme/describer:1.2.3\", describe() version \"1.2.3-dirty\", which ends with \"-dirty\")";

  struct Case {
    std::string name;
    std::string type;
    std::optional<EntityInputs> inputs;
    bool refuseUncommitted;
    std::string wantErr;  // empty: accepted
    errors::Identity condition;
    std::vector<std::string> notices;
  };
  const std::vector<Case> cases = {
      {"no type", "", agreeing(), false,
       "plugin \"acme/describer:1.2.3\": a declared plugin type is required to validate the binary", {}, {}},
      {"no entity inputs", "provider", std::nullopt, false, "", {}, {}},
      {"no entity inputs, uncommitted refused", "provider", std::nullopt, true, dirty,
       ErrPluginBuiltFromUncommittedChanges(), {}},
      {"agreeing entity", "provider", agreeing(), false, "", {}, {}},
      {"another type", "linter", agreeing(), false, "", ErrWasmPluginTypeMismatch(), {}},
      {"claimed export missing", "provider", with([](EntityInputs& in) { in.Claim.Exports.push_back({"carve", "", ""}); }),
       false,
       "entity \"acme/describer:1.2.3\" claims export \"carve\", which the plugin's describe() does not declare: "
       "wasm: entity contract claim does not match plugin describe()",
       ErrWasmContractMismatch(), {}},
      {"listed capability not reported", "provider",
       with([](EntityInputs& in) { in.CuratedSurface.Capabilities = {"render", "lint"}; }), false, "",
       ErrWasmContractMismatch(), {}},
      {"mirror the plugin does not have", "provider",
       with([](EntityInputs& in) { in.CommandMirror = {PluginCLICommand{"deploy", "", {}}}; }), false,
       "plugin \"acme/describer:1.2.3\": recorded command mirror [deploy=\"\"] does not match the plugin describe() "
       "commands []: wasm: recorded command mirror does not match plugin describe()",
       ErrWasmCommandsMirrorMismatch(), {}},
      {"host functions with a repeat", "provider",
       with([](EntityInputs& in) { in.HostFunctions = {"vorlane_log", "vorlane_log"}; }), false, "", {}, {}},
      {"host functions with an extra name", "provider",
       with([](EntityInputs& in) { in.HostFunctions = {"vorlane_log", "vorlane_emit_warning"}; }), false,
       "plugin \"acme/describer:1.2.3\": recorded host-function record [vorlane_log vorlane_emit_warning] does not "
       "match the .wasm imports [vorlane_log]: wasm: stamped host-function record does not match .wasm imports",
       ErrWasmHostFunctionsStampMismatch(), {}},
      {"no host-function record", "provider", with([](EntityInputs& in) { in.HostFunctions.clear(); }), false,
       "plugin \"acme/describer:1.2.3\": recorded host-function record [] does not match the .wasm imports "
       "[vorlane_log]: wasm: stamped host-function record does not match .wasm imports",
       ErrWasmHostFunctionsStampMismatch(), {}},
      {"dirty version refused only when asked", "provider", agreeing(), true, dirty,
       ErrPluginBuiltFromUncommittedChanges(), {}},
      {"a leading v differs", "provider", with([](EntityInputs& in) { in.Version = "v1.2.3-dirty"; }), false,
       "plugin \"acme/describer:1.2.3\": recorded metadata.version \"v1.2.3-dirty\" does not match the plugin "
       "describe() version \"1.2.3-dirty\": wasm: entity metadata.version does not match plugin describe()",
       ErrWasmPluginVersionMismatch(), {}},
      {"uncommitted build reported before the version", "provider",
       with([](EntityInputs& in) { in.Version = "1.2.4"; }), true, dirty, ErrPluginBuiltFromUncommittedChanges(), {}},
      {"notices for what the entity does not curate", "provider", with([](EntityInputs& in) {
         in.CuratedSurface.ExportNames = {"render_node"};
         in.CuratedSurface.Capabilities.clear();
       }),
       false, "", {},
       {"plugin describe() offers export \"check_graph\" the entity does not declare",
        "plugin describe() reports capability \"render\" the entity does not declare"}},
  };
  const os::Context ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ValidatePlugin(ctx, module, c.type, 0, name, c.inputs, c.refuseUncommitted);
    if (c.wantErr.empty() && !c.condition) {
      ASSERT_TRUE(got.has_value()) << got.error().Text();
      EXPECT_EQ(got->Record.PluginType, "provider");
      EXPECT_EQ(got->Notices, c.notices);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    if (!c.wantErr.empty()) {
      EXPECT_EQ(got.error().Text(), c.wantErr);
    }
    if (c.condition) {
      EXPECT_TRUE(Is(got.error(), Error(c.condition))) << got.error().Text();
    } else {
      EXPECT_FALSE(errors::CodeOf(got.error()).has_value());
    }
  }
}

TEST(ValidatePlugin, NoTypeIsRefusedBeforeTheModuleIsRead) {
  auto got = ValidatePlugin(os::Context(), Bytes{0x00}, "", 0, "x", std::nullopt, false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "plugin \"x\": a declared plugin type is required to validate the binary");
}

TEST(DescribePluginBytes, DescribesUnderTheDescribeProfile) {
  // The cli guest imports the terminal writers, which only the cli and describe profiles admit.
  auto cli = os::ReadFile(testing::guestPath("cliguest"));
  ASSERT_TRUE(cli.has_value());
  auto record = DescribePluginBytes(os::Context(), "cliguest", *cli, 0, "cli");
  ASSERT_TRUE(record.has_value()) << record.error().Text();
  EXPECT_EQ(record->PluginType, "cli");
  auto bad = DescribePluginBytes(os::Context(), "broken", Bytes{0x00, 0x61, 0x73}, 0, "cli");
  EXPECT_FALSE(bad.has_value());
}

TEST(HostFunctionsEqual, ComparesAsSets) {
  struct Case {
    std::vector<std::string> recorded, derived;
    bool want;
  } cases[] = {
      {{}, {}, true},
      {{"vorlane_log", "vorlane_log"}, {"vorlane_log"}, true},
      {{"vorlane_parse_source", "vorlane_log"}, {"vorlane_log", "vorlane_parse_source"}, true},
      {{"vorlane_log"}, {}, false},
      {{"vorlane_log", "vorlane_emit_warning"}, {"vorlane_log"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HostFunctionsEqual(c.recorded, c.derived), c.want);
}

TEST(BuiltFromUncommittedChanges, LooksAtTheSuffixOnly) {
  EXPECT_TRUE(BuiltFromUncommittedChanges("1.2.3-dirty"));
  EXPECT_TRUE(BuiltFromUncommittedChanges("-dirty"));
  EXPECT_FALSE(BuiltFromUncommittedChanges("1.2.3-dirty.1"));
  EXPECT_FALSE(BuiltFromUncommittedChanges("1.2.3-DIRTY"));
  EXPECT_FALSE(BuiltFromUncommittedChanges(""));
}

}  // namespace
}  // namespace vorlane::wasm
