#include "internal/wasm/manifest.h"

#include <gtest/gtest.h>

#include "internal/wasm/host.h"

namespace vorlane::wasm {
namespace {

TEST(WasmManifest, TranslatesTheRequest) {
  PluginSpec spec;
  spec.Name = "helm";
  spec.ConfigKV = {{"a", "1"}};
  auto m = translateToManifest(spec);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->name, "helm");
  EXPECT_EQ(m->maxMemoryPages, 1024u);
  EXPECT_EQ(m->config, spec.ConfigKV);
  EXPECT_TRUE(m->module.empty());
  EXPECT_TRUE(m->allowedHosts.empty());
  EXPECT_TRUE(m->allowedPaths.empty());
  spec.MaxMemoryPages = 4096;
  EXPECT_EQ(translateToManifest(spec)->maxMemoryPages, 4096u);
}

TEST(WasmManifest, FirewallRefusesNetworkAndPathGrants) {
  PluginSpec spec;
  spec.Name = "helm";
  spec.AllowedHosts = {"example.com", "a.test"};
  auto m = translateToManifest(spec);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().Text(),
            "plugin \"helm\" declares AllowedHosts [example.com a.test]: wasm: plugin rejected by the sandbox");
  EXPECT_TRUE(Is(m.error(), ErrWasmManifestRejected()));

  wasmrt::Manifest paths;
  paths.allowedPaths = {{"/tmp", "/tmp"}, {"/etc", "/x"}};
  Error err = enforceAOTPurityFirewall("p", paths);
  EXPECT_EQ(err.Text(), "plugin \"p\" declares AllowedPaths [/etc /tmp]: wasm: plugin rejected by the sandbox");
  EXPECT_TRUE(Is(err, ErrWasmManifestRejected()));
  paths.allowedHosts = {"h"};  // hosts are refused first
  EXPECT_EQ(enforceAOTPurityFirewall("p", paths).Text(),
            "plugin \"p\" declares AllowedHosts [h]: wasm: plugin rejected by the sandbox");
  EXPECT_EQ(enforceAOTPurityFirewall("p", wasmrt::Manifest{}), Error());
}

TEST(WasmManifest, HostFunctionAdmission) {
  const std::string build =
      "[vorlane_emit_warning vorlane_fetch_external_input vorlane_log vorlane_pack_source vorlane_parse_source "
      "vorlane_read_source_file]";
  const std::string cli =
      "[vorlane_cli_write_stderr vorlane_cli_write_stdout vorlane_emit_warning vorlane_fetch_external_input "
      "vorlane_log vorlane_pack_source vorlane_parse_source vorlane_read_source_file]";
  const std::vector<std::string> writesStdout = {"vorlane_log", "vorlane_cli_write_stdout"};
  struct Case {
    std::string what;
    Error got;
    std::string want;  // empty: admitted
  };
  const Case cases[] = {
      {"build profile, cli writer", validateHostFunctionsSubset("p", "provider", writesStdout),
       "plugin \"p\" imports host function \"vorlane_cli_write_stdout\", which is not permitted for a provider "
       "plugin; permitted host functions: " + build + ": wasm: plugin rejected by the sandbox"},
      {"build profile, no expected type", validateHostFunctionsSubset("p", "", writesStdout),
       "plugin \"p\" imports host function \"vorlane_cli_write_stdout\", which is not permitted; permitted host "
       "functions: " + build + ": wasm: plugin rejected by the sandbox"},
      {"cli profile, cli writer", validateHostFunctionsSubsetCLI("p", "cli", writesStdout), ""},
      {"cli profile, unknown", validateHostFunctionsSubsetCLI("p", "cli", {"vorlane_log", "vorlane_exec", "x"}),
       "plugin \"p\" imports host function \"vorlane_exec\", which is not permitted for a cli plugin; permitted host "
       "functions: " + cli + ": wasm: plugin rejected by the sandbox"},
      {"build profile, all six", validateHostFunctionsSubset("p", "provider", allowlistedHostFunctionNames()), ""},
      {"nothing imported", validateHostFunctionsSubset("p", "provider", {}), ""},
  };
  for (const Case& c : cases) {
    if (c.want.empty()) {
      EXPECT_EQ(c.got, Error()) << c.what << ": " << c.got.Text();
    } else {
      EXPECT_EQ(c.got.Text(), c.want) << c.what;
      EXPECT_TRUE(Is(c.got, ErrWasmManifestRejected())) << c.what;
    }
  }
  EXPECT_EQ(cliAllowlistedHostFunctionNames().front(), "vorlane_cli_write_stderr");
  EXPECT_EQ(effectiveMaxPages(0), 1024u);
  EXPECT_EQ(effectiveMaxPages(7), 7u);
}

}  // namespace
}  // namespace vorlane::wasm
