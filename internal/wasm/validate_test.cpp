#include "internal/wasm/validate.h"

#include <gtest/gtest.h>

#include <functional>

#include "internal/pluginabi/pluginabi.h"
#include "internal/wasm/host.h"

namespace vorlane::wasm {
namespace {

PluginDescriptor record(std::string type, std::vector<std::string> exports) {
  PluginDescriptor d;
  d.ABIVersion = "v1beta1";
  d.PluginType = std::move(type);
  for (std::string& e : exports) d.Exports.push_back(PluginExport{.Name = std::move(e)});
  return d;
}

const std::string kValidateRejected = ": wasm: plugin rejected by the sandbox";

TEST(WasmValidate, RulesAndTheirMessages) {
  struct Case {
    std::string what;
    PluginDescriptor d;
    std::function<void(PluginDescriptor&)> change;
    std::string want;  // empty: accepted
  };
  auto provider = record("provider", {"render_node"});
  auto importer = record("importer", {"import"});
  const Case cases[] = {
      {"empty version", provider, [](auto& d) { d.ABIVersion = ""; },
       "plugin \"p\" declares abi_version \"\"; host speaks \"v1beta1\"" + kValidateRejected},
      {"unknown version", provider, [](auto& d) { d.ABIVersion = "v2"; },
       "plugin \"p\" declares abi_version \"v2\"; host speaks \"v1beta1\"" + kValidateRejected},
      {"type differs in case", provider, [](auto& d) { d.PluginType = "Provider"; },
       "plugin \"p\" declares unknown plugin_type \"Provider\"" + kValidateRejected},
      {"governance with no exports", record("governance", {}), nullptr, ""},
      {"linter with lint_rules and describe", record("linter", {"lint_rules", "describe"}), nullptr, ""},
      {"linter whose only export is lint", record("linter", {"lint"}), nullptr,
       "linter plugin \"p\" declares no lint_* export" + kValidateRejected},
      {"pipeline step without step", record("pipeline-step", {"steps"}), nullptr,
       "feature-recipe-pipeline plugin \"p\" declares no \"step\" export" + kValidateRejected},
      {"cli with log and stdout", record("cli", {"cli_run"}),
       [](auto& d) { d.Exports[0].HostFunctions = {"vorlane_log", "vorlane_cli_write_stdout"}; }, ""},
      {"provider with stdout", provider,
       [](auto& d) { d.Exports[0].HostFunctions = {"vorlane_log", "vorlane_cli_write_stdout"}; },
       "plugin \"p/render_node\" imports host function \"vorlane_cli_write_stdout\", which is not permitted for a "
       "provider plugin; permitted host functions: [vorlane_emit_warning vorlane_fetch_external_input vorlane_log "
       "vorlane_pack_source vorlane_parse_source vorlane_read_source_file]" + kValidateRejected},
      {"operates in another case", provider, [](auto& d) { d.Exports[0].Operates = "Patch"; },
       "plugin \"p\" export \"render_node\" declares unknown operates \"Patch\" (want \"patch\", \"emit\", or "
       "empty)" + kValidateRejected},
      {"unknown scope", provider, [](auto& d) { d.Exports[0].Scope = "all"; },
       "plugin \"p\" export \"render_node\" declares unknown scope \"all\" (want \"own\", \"host\", or empty)" +
           kValidateRejected},
      {"known operates and scope", provider,
       [](auto& d) {
         d.Exports[0].Operates = "emit";
         d.Exports[0].Scope = "host";
       },
       ""},
      {"unknown boundary assembly", provider,
       [](auto& d) { d.Contract = ProviderContract{.BoundaryAssembly = "fold"}; },
       "plugin \"p\" declares unknown boundary_assembly \"fold\" (want \"none\", \"merge\", \"nest\", or empty)" +
           kValidateRejected},
      {"annotation with an empty key", provider,
       [](auto& d) { d.Contract = ProviderContract{.AssemblyNameAnnotation = AssemblyNameAnnotation{}}; },
       "plugin \"p\" declares an assembly_name_annotation with an empty annotation key" + kValidateRejected},
      {"command without a name", record("cli", {"cli_run"}),
       [](auto& d) { d.Commands = {{.Name = "deploy"}, {.Name = ""}}; },
       "plugin \"p\" declares a command at index 1 with an empty name" + kValidateRejected},
      {"provider capability with a colon", provider, [](auto& d) { d.Capabilities = {"web", "db:postgres"}; },
       "plugin \"p\" (plugin_type \"provider\") serves the capability \"db:postgres\", which contains a colon; a "
       "Recipe's capability reference is read as the capability up to its last colon and a version pin after it, "
       "so no Recipe can name \"db:postgres\": report the capability name without a colon" + kValidateRejected},
      {"pipeline-step capability with a colon", record("pipeline-step", {"step"}),
       [](auto& d) { d.Capabilities = {"a:b"}; },
       "plugin \"p\" (plugin_type \"pipeline-step\") declares compatibility with the provider capability \"a:b\", "
       "which contains a colon; a Recipe's capability reference is read as the capability up to its last colon and "
       "a version pin after it, so no Recipe can name \"a:b\": report the capability name without a colon" +
           kValidateRejected},
      {"parser capability with a colon", record("parser", {"parse"}), [](auto& d) { d.Capabilities = {"a:b"}; }, ""},
      {"provider with an empty importer section", provider, [](auto& d) { d.Importer = ImporterContract{}; },
       "plugin \"p\" (plugin_type \"provider\") declares an importer recognition contract, which only an importer "
       "declares" + kValidateRejected},
      {"detect with an empty syntax", importer,
       [](auto& d) { d.Importer = ImporterContract{{DetectSignature{.Syntax = ""}}}; },
       "plugin \"p\" declares importer.detect[0] with an empty syntax" + kValidateRejected},
      {"detect with a malformed pattern", importer,
       [](auto& d) { d.Importer = ImporterContract{{{.Syntax = "yaml", .Files = {"*.yaml", "[a-"}}}}; },
       "plugin \"p\" declares importer.detect[0] with the file pattern \"[a-\", which is not well formed" + kValidateRejected},
      {"predicate without a path", importer,
       [](auto& d) { d.Importer = ImporterContract{{{.Syntax = "yaml", .Match = {{.Path = "", .Is = "present"}}}}}; },
       "plugin \"p\" declares importer.detect[0].match[0] with an empty path" + kValidateRejected},
      {"predicate is file", importer,
       [](auto& d) {
         d.Importer = ImporterContract{
             {{.Syntax = "json"}, {.Syntax = "yaml", .Match = {{.Path = "a", .Is = "object"}, {.Path = "b", .Is = "file"}}}}};
       },
       "plugin \"p\" declares importer.detect[1].match[1] with is \"file\" (want one of [\"present\" \"absent\" "
       "\"object\" \"array\" \"string\" \"number\" \"boolean\"])" + kValidateRejected},
      {"predicate with equals and prefix", importer,
       [](auto& d) {
         d.Importer = ImporterContract{{{.Syntax = "yaml", .Match = {{.Path = "a", .Is = "string", .Equals = "x",
                                                                      .Prefix = "y"}}}}};
       },
       "plugin \"p\" declares importer.detect[0].match[0] with both equals and prefix; a predicate declares at most "
       "one" + kValidateRejected},
      {"predicate with equals alone", importer,
       [](auto& d) {
         d.Importer = ImporterContract{{{.Syntax = "yaml", .Files = {"Chart.yaml"},
                                         .Match = {{.Path = "apiVersion", .Is = "string", .Equals = "v2"}}}}};
       },
       ""},
      {"both link exports without the capability", record("provider", {"render_node", "link_publish", "link_resolve"}),
       nullptr,
       "plugin \"p\" exports both \"link_publish\" and \"link_resolve\" but does not declare the cross-boundary "
       "linking capability" + kValidateRejected},
      {"the capability with one link export", record("provider", {"render_node", "link_publish"}),
       [](auto& d) { d.Contract = ProviderContract{.CrossBoundaryLinking = true}; },
       "plugin \"p\" declares the cross-boundary linking capability but does not export both \"link_publish\" and "
       "\"link_resolve\"" + kValidateRejected},
      {"one link export without the capability", record("provider", {"render_node", "link_resolve"}), nullptr, ""},
      {"both link exports with the capability", record("provider", {"render_node", "link_publish", "link_resolve"}),
       [](auto& d) { d.Contract = ProviderContract{.CrossBoundaryLinking = true}; }, ""},
      {"an unknown operates and no minimum export: the minimum export decides", record("provider", {"carve"}),
       [](auto& d) { d.Exports[0].Operates = "nope"; },
       "provider plugin \"p\" declares no \"render_node\" export" + kValidateRejected},
      {"a bad scope and a bad contract: the export rule decides", provider,
       [](auto& d) {
         d.Exports[0].Scope = "x";
         d.Contract = ProviderContract{.BoundaryAssembly = "fold"};
       },
       "plugin \"p\" export \"render_node\" declares unknown scope \"x\" (want \"own\", \"host\", or empty)" +
           kValidateRejected},
      {"a settings schema breaking its meta-schema", provider,
       [](auto& d) { d.SettingsSchema.Text = R"({"type": 5})"; }, "<schema>"},
      {"a settings schema with a pattern that cannot compile", provider,
       [](auto& d) { d.SettingsSchema.Text = R"({"properties": {"host": {"pattern": "(("}}})"; }, "<schema>"},
      {"a settings schema that is no JSON", provider, [](auto& d) { d.SettingsSchema.Text = "{"; }, "<schema>"},
      {"a valid settings schema", provider,
       [](auto& d) { d.SettingsSchema.Text = R"({"type": "object", "properties": {"port": {"type": "integer"}}})"; },
       ""},
  };
  for (const Case& c : cases) {
    PluginDescriptor d = c.d;
    if (c.change) c.change(d);
    Error err = Validate(d, "p");
    if (c.want.empty()) {
      EXPECT_EQ(err, Error()) << c.what << ": " << err.Text();
      continue;
    }
    EXPECT_TRUE(Is(err, ErrWasmManifestRejected())) << c.what;
    if (c.want == "<schema>") {
      EXPECT_TRUE(err.Text().starts_with("plugin \"p\" declares a settings_schema that is not a valid JSON Schema: "))
          << err.Text();
      EXPECT_TRUE(err.Text().ends_with(kValidateRejected)) << err.Text();
    } else {
      EXPECT_EQ(err.Text(), c.want) << c.what;
    }
  }
}

TEST(WasmValidate, RetiredVersionTestsAsBothConditions) {
  PluginDescriptor d = record("provider", {"render_node"});
  d.ABIVersion = "v1alpha1";
  Error err = Validate(d, "helm");
  EXPECT_EQ(err.Text(),
            "plugin \"helm\" declares abi_version \"v1alpha1\", and this compiler speaks \"v1beta1\"; rebuild the "
            "plugin against the current plugin kit and publish it again: a plugin declares a plugin ABI version this "
            "compiler no longer speaks");
  EXPECT_TRUE(Is(err, pluginabi::ErrRetiredABIVersion()));
  EXPECT_TRUE(Is(err, ErrWasmManifestRejected()));
  const auto* refusal = As<retiredABIRefusal>(Errorf("load: %w", err));
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->plugin, "helm");
  EXPECT_EQ(refusal->declared, "v1alpha1");
}

TEST(WasmValidate, PathPatternForm) {
  struct Case {
    std::string pattern;
    bool ok;
  };
  const Case cases[] = {
      {"", true},           {"*.yaml", true},      {"Chart.yaml", true},   {"templates/*.tpl", true},
      {"a?c", true},        {"[abc].txt", true},   {"[^abc]", true},       {"[a-z0-9]*", true},
      {"\\*", true},        {"[\\]]", true},       {"[\\-a]", true},       {"[z-a]", true},
      {"[é-ü]", true},      {"[]]", false},        {"[]a]", false},        {"[", false},
      {"[a", false},        {"[a-", false},        {"[a-]", false},        {"[-a]", false},
      {"[^]", false},       {"a\\", false},        {"[\\", false},         {"[a-\\", false},
      {"ok/[x", false},     {"[\xff]", false},     {"\\\xff", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wellFormedPathPattern(c.pattern), c.ok) << c.pattern;
}

}  // namespace
}  // namespace vorlane::wasm
