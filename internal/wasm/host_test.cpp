#include "internal/wasm/host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "internal/plugincondition/plugincondition.h"
#include "pkg/plugintype/plugintype.h"
#include "platform/base/fmt.h"
#include "platform/testsupport/peer.h"

namespace vorlane::wasm {
namespace {

TEST(WasmHostConditions, RegisteredAndFoundThroughWrapChains) {
  struct Row {
    const errors::Identity& id;
    std::string code, shortCode, message;
  };
  const Row rows[] = {
      {ErrWasmManifestRejected(), "wasm-manifest-rejected", "E0085", "wasm: plugin rejected by the sandbox"},
      {ErrWasmGuestPanic(), "wasm-guest-panic", "E0083", "wasm: guest plugin panicked during call"},
      {ErrWasmPluginExited(), "wasm-plugin-exited", "E0086", "wasm: plugin invoked proc_exit"},
      {ErrWasmGuestError(), "wasm-guest-error", "E0082", "wasm: guest plugin reported an error"},
      {ErrWasmOutputShape(), "wasm-output-shape", "E0248",
       "wasm: guest plugin returned an output that is not the shape the socket reads"},
      {ErrWasmGuestConditionUndeclared(), "wasm-guest-condition-undeclared", "E0293",
       "wasm: guest plugin named a condition the socket does not declare"},
      {ErrWasmDiagnosticSeverity(), "wasm-diagnostic-severity-invalid", "E0081",
       "wasm: guest plugin returned a diagnostic whose severity the contract does not declare"},
      {ErrWasmContractMismatch(), "wasm-contract-mismatch", "E0080",
       "wasm: entity contract claim does not match plugin describe()"},
      {ErrWasmHostFunctionsStampMismatch(), "wasm-host-function-set-mismatch", "E0084",
       "wasm: stamped host-function record does not match .wasm imports"},
      {ErrWasmPluginTypeMismatch(), "wasm-plugin-type-mismatch", "E0087",
       "wasm: declared plugin type does not match plugin describe()"},
      {ErrWasmCommandsMirrorMismatch(), "wasm-command-set-mismatch", "E0079",
       "wasm: recorded command mirror does not match plugin describe()"},
      {ErrProducerConsumptionReentry(), "wasm-nested-producer-consumption-denied", "E0078",
       "producer-consumption re-entry denied: a producer reached through the host may not issue a further "
       "producer-consumption call"},
      {ErrWasmPluginVersionMismatch(), "wasm-plugin-version-mismatch", "E0088",
       "wasm: entity metadata.version does not match plugin describe()"},
      {ErrPluginBuiltFromUncommittedChanges(), "plugin-built-from-uncommitted-changes", "E0314",
       "plugin was built from a working tree with uncommitted changes, so no commit reproduces the version it "
       "reports"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(r.id.ErrorCode(), r.code);
    EXPECT_EQ(r.id.ErrorShortCode(), r.shortCode);
    EXPECT_EQ(r.id.Text(), r.message);
    const Error wrapped = Errorf("outer: %w", Errorf("plugin %q: %w", "p", Error(r.id)));
    EXPECT_TRUE(Is(wrapped, r.id));
    EXPECT_EQ(errors::CodeOf(wrapped).value_or(""), r.code);
    EXPECT_EQ(wrapped.Text(), "outer: plugin \"p\": " + r.message);
    for (const Row& other : rows) {
      if (&other != &r) {
        EXPECT_FALSE(Is(wrapped, other.id)) << other.code;
      }
    }
  }
}

TEST(WasmHostConditions, GuestSelectableAreThePluginConditionsInOrder) {
  const std::vector<errors::Identity> want = {
      plugincondition::ErrPluginCannotExpressInput(), plugincondition::ErrPluginRequiredInputUnresolved(),
      plugincondition::ErrPluginOutputNameCollision(), plugincondition::ErrPluginValueNotRepresentable(),
      plugincondition::ErrPluginFailureUnclassified()};
  EXPECT_EQ(guestSelectableConditions(), want);
  std::vector<std::string> shortCodes;
  for (const auto& id : guestSelectableConditions()) shortCodes.push_back(id.ErrorShortCode());
  EXPECT_EQ(shortCodes, (std::vector<std::string>{"E0288", "E0289", "E0290", "E0291", "E0292"}));
}

TEST(WasmHostExports, EveryIdentifierIsOnItsTypesList) {
  struct Row {
    const HostExport& id;
    std::string type, name;
  };
  const Row rows[] = {
      {RenderNodeExport(), "provider", "render_node"},
      {ValidateNodeInputExport(), "provider", "validate_node_input"},
      {AssembleBoundaryExport(), "provider", "assemble_boundary"},
      {CarveExport(), "provider", "carve"},
      {ReassembleExport(), "provider", "reassemble"},
      {NameBoundExport(), "provider", "name_bound"},
      {RenderedNameExport(), "provider", "rendered_name"},
      {LinkPublishExport(), "provider", "link_publish"},
      {LinkResolveExport(), "provider", "link_resolve"},
      {LintRulesExport(), "linter", "lint_rules"},
      {StepExport(), "pipeline-step", "step"},
      {TransformAnnotationsExport(), "governance", "transform_annotations"},
      {MutateExport(), "governance", "mutate"},
      {VerdictIRExport(), "governance", "verdict_ir"},
      {VerdictRenderExport(), "governance", "verdict_render"},
      {CLIRunExport(), "cli", "cli_run"},
      {ParseExport(), "parser", "parse"},
      {ImportExport(), "importer", "import"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.id.Name(), r.name);
    EXPECT_EQ(r.id.String(), r.name);
    auto entry = plugintype::Lookup(r.type);
    ASSERT_TRUE(entry.has_value());
    EXPECT_NE(std::find(entry->HostExports.begin(), entry->HostExports.end(), r.name), entry->HostExports.end());
  }
}

TEST(WasmHostExports, PrintsAsItsNameAndYieldsToAnAuthoredName) {
  EXPECT_EQ(Sprintf("%q", VerdictIRExport()), "\"verdict_ir\"");
  EXPECT_EQ(Sprintf("%s", VerdictIRExport()), "verdict_ir");
  EXPECT_EQ(Sprintf("call %v", StepExport()), "call step");
  EXPECT_EQ(AuthoredExportName(VerdictIRExport(), ""), "verdict_ir");
  EXPECT_EQ(AuthoredExportName(VerdictIRExport(), "my_verdict"), "my_verdict");
  EXPECT_EQ(AuthoredExportName(VerdictIRExport(), "not on any list"), "not on any list");
}

TEST(WasmHostExports, AnUnlistedExportIsAProgrammingFault) {
  EXPECT_EQ(listedExport("linter", "lint_rules"), "lint_rules");
  EXPECT_DEATH(listedExport("renderer", "render"),
               "wasm: no plugin-type registry entry for \"renderer\", so its host export \"render\" has no list to "
               "come from");
  EXPECT_DEATH(listedExport("linter", "lint_all"),
               "wasm: the linter plugin type's host-export list does not hold \"lint_all\"; regenerate the "
               "host-export identifiers from the plugin-type registry");
}

TEST(WasmHostTables, AllowListsSignaturesAndImportModules) {
  using V = wasmrt::ValType;
  EXPECT_EQ(hostFunctionAllowlist(),
            (std::set<std::string, std::less<>>{"vorlane_log", "vorlane_emit_warning", "vorlane_fetch_external_input",
                                                "vorlane_pack_source", "vorlane_read_source_file",
                                                "vorlane_parse_source"}));
  EXPECT_EQ(cliHostFunctionAllowlist(),
            (std::set<std::string, std::less<>>{"vorlane_cli_write_stdout", "vorlane_cli_write_stderr"}));
  EXPECT_EQ(allowedImportModules(),
            (std::set<std::string, std::less<>>{"wasi_snapshot_preview1", "extism:host/env", "extism:host/user"}));
  struct Row {
    std::string name;
    size_t params, results;
  };
  const Row rows[] = {
      {"vorlane_log", 2, 0},         {"vorlane_emit_warning", 3, 0},    {"vorlane_fetch_external_input", 1, 1},
      {"vorlane_pack_source", 1, 1}, {"vorlane_read_source_file", 1, 1}, {"vorlane_parse_source", 1, 1},
      {"vorlane_cli_write_stdout", 2, 0}, {"vorlane_cli_write_stderr", 2, 0},
  };
  const auto& table = hostFunctionSignatures();
  EXPECT_EQ(table.size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto it = table.find(r.name);
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->second.params, std::vector<V>(r.params, V::kI64));
    EXPECT_EQ(it->second.results, std::vector<V>(r.results, V::kI64));
    // Every offered host function is one some profile admits.
    EXPECT_TRUE(hostFunctionAllowlist().contains(r.name) || cliHostFunctionAllowlist().contains(r.name));
  }
}

TEST(WasmHostCaches, DirectoriesJoinTheRootResolvedAtStart) {
  Result<std::string> root = VorlaneCacheRoot();
  if (!root) {
    EXPECT_FALSE(CompileCacheDir().has_value());
    EXPECT_FALSE(PluginDescribeCacheDir().has_value());
    return;
  }
  EXPECT_TRUE(root->ends_with("/vorlane")) << *root;
  EXPECT_EQ(CompileCacheDir().value_or(""), *root + "/wasm-compile");
  EXPECT_EQ(PluginDescribeCacheDir().value_or(""), *root + "/plugin-describe");
}

// Run by the test below in a child process whose environment has no cache base at all.
TEST(WasmHostCaches, ChildWithoutHome) {
  if (std::getenv("VORLANE_WASM_CACHE_CHILD") == nullptr) GTEST_SKIP() << "run by CachesUnavailableWithoutHome";
  Result<std::string> root = VorlaneCacheRoot();
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error().Text(), "neither XDG_CACHE_HOME nor HOME is set");
  EXPECT_FALSE(CompileCacheDir().has_value());
  EXPECT_FALSE(PluginDescribeCacheDir().has_value());
}

TEST(WasmHostCaches, CachesUnavailableWithoutHome) {
  // The whole start-up runs in the child: it must get through it with no cache root.
  auto out = testsupport::RunWithInput(
      "env -u HOME -u XDG_CACHE_HOME VORLANE_WASM_CACHE_CHILD=1 /proc/" + std::to_string(getpid()) +
          "/exe --gtest_filter=WasmHostCaches.ChildWithoutHome --gtest_brief=0 2>&1",
      "");
  ASSERT_TRUE(out.has_value()) << "the child failed";
  EXPECT_NE(out->find("[  PASSED  ] 1 test"), std::string::npos) << *out;
}

}  // namespace
}  // namespace vorlane::wasm
