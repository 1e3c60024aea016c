#include "internal/wasm/crosscheck.h"

#include <gtest/gtest.h>

#include "internal/wasm/host.h"

namespace vorlane::wasm {
namespace {

const std::string kMismatch = ": wasm: entity contract claim does not match plugin describe()";

PluginDescriptor described() {
  PluginDescriptor d;
  d.ABIVersion = "v1beta1";
  d.PluginType = "provider";
  d.Exports = {{.Name = "render_node", .HostFunctions = {"vorlane_log"}},
               {.Name = "step", .HostFunctions = {"vorlane_log", "vorlane_pack_source"}, .Operates = "patch",
                .Scope = "own"}};
  d.Capabilities = {"web", "db"};
  return d;
}

TEST(WasmCrossCheck, ContractClaims) {
  using Claim = std::vector<EntityExportClaim>;
  using Detect = std::optional<std::vector<DetectSignature>>;
  struct Case {
    std::string what;
    Claim exports;
    std::optional<ProviderContract> contract;
    Detect detect;
    std::function<void(PluginDescriptor&)> change;
    std::string want;  // empty: agrees
  };
  const DetectSignature chart{.Syntax = "yaml", .Files = {"Chart.yaml"}, .Match = {{.Path = "apiVersion", .Is = "string"}}};
  const Case cases[] = {
      {"no claims", {}, std::nullopt, std::nullopt, nullptr, ""},
      {"a claimed export the plug-in lacks", {{.Name = "carve"}}, std::nullopt, std::nullopt, nullptr,
       "entity \"e\" claims export \"carve\", which the plugin's describe() does not declare" + kMismatch},
      {"empty operates against patch", {{.Name = "render_node"}, {.Name = "step", .Scope = "own"}}, std::nullopt,
       std::nullopt, nullptr,
       "entity \"e\" export \"step\" declares operates \"\" but the plugin's describe() reports \"patch\"" + kMismatch},
      {"scope differs", {{.Name = "step", .Operates = "patch", .Scope = "host"}}, std::nullopt, std::nullopt, nullptr,
       "entity \"e\" export \"step\" declares scope \"host\" but the plugin's describe() reports \"own\"" + kMismatch},
      {"all-empty claim against no contract", {}, ProviderContract{.BoundaryAssembly = "", .NestSegment = ""},
       std::nullopt, nullptr, ""},
      {"sourced against no contract", {}, ProviderContract{.InputKinds = {.Sourced = true}}, std::nullopt, nullptr,
       "entity \"e\" declares input_kinds.sourced true but the plugin's describe() reports false" + kMismatch},
      {"artifacts standalone", {}, ProviderContract{}, std::nullopt,
       [](auto& d) { d.Contract = ProviderContract{.InputKinds = {.ArtifactsStandalone = true}}; },
       "entity \"e\" declares input_kinds.artifacts_standalone false but the plugin's describe() reports true" +
           kMismatch},
      {"boundary assembly", {}, ProviderContract{.BoundaryAssembly = "merge"}, std::nullopt,
       [](auto& d) { d.Contract = ProviderContract{.BoundaryAssembly = "nest"}; },
       "entity \"e\" declares boundary_assembly \"merge\" but the plugin's describe() reports \"nest\"" + kMismatch},
      {"delimiters claimed, none reported", {}, ProviderContract{.ArtifactDelimiters = ArtifactDelimiters{"<", ">"}},
       std::nullopt, nullptr,
       "entity \"e\" and the plugin's describe() disagree on whether artifact_delimiters is declared (entity "
       "declares=true, plugin declares=false)" + kMismatch},
      {"delimiters differ", {}, ProviderContract{.ArtifactDelimiters = ArtifactDelimiters{"<", ">"}}, std::nullopt,
       [](auto& d) { d.Contract = ProviderContract{.ArtifactDelimiters = ArtifactDelimiters{"<", "]"}}; },
       "entity \"e\" declares artifact_delimiters \"<\"/\">\" but the plugin's describe() reports \"<\"/\"]\"" +
           kMismatch},
      {"annotation reported, not claimed", {}, ProviderContract{}, std::nullopt,
       [](auto& d) { d.Contract = ProviderContract{.AssemblyNameAnnotation = AssemblyNameAnnotation{"k", true}}; },
       "entity \"e\" and the plugin's describe() disagree on whether assembly_name_annotation is declared (entity "
       "declares=false, plugin declares=true)" + kMismatch},
      {"annotation differs in uniqueness", {}, ProviderContract{.AssemblyNameAnnotation = AssemblyNameAnnotation{"k", false}},
       std::nullopt,
       [](auto& d) { d.Contract = ProviderContract{.AssemblyNameAnnotation = AssemblyNameAnnotation{"k", true}}; },
       "entity \"e\" declares assembly_name_annotation \"k\" (require_unique=false) but the plugin's describe() "
       "reports \"k\" (require_unique=true)" + kMismatch},
      {"reusable instance", {}, ProviderContract{.ReusableInstance = true}, std::nullopt, nullptr,
       "entity \"e\" declares reusable_instance true but the plugin's describe() reports false" + kMismatch},
      {"boundary artifacts", {}, ProviderContract{.BoundaryArtifacts = true}, std::nullopt, nullptr,
       "entity \"e\" declares boundary_artifacts true but the plugin's describe() reports false" + kMismatch},
      {"nest segment", {}, ProviderContract{.NestSegment = "charts"}, std::nullopt, nullptr,
       "entity \"e\" declares nest_segment \"charts\" but the plugin's describe() reports \"\"" + kMismatch},
      {"source ignore patterns in another order", {}, ProviderContract{.SourceIgnore = SourceIgnore{{"a", "b"}, {}}},
       std::nullopt, [](auto& d) { d.Contract = ProviderContract{.SourceIgnore = SourceIgnore{{"b", "a"}, {}}}; },
       "entity \"e\" declares source_ignore patterns [\"a\" \"b\"] but the plugin's describe() reports [\"b\" \"a\"]" +
           kMismatch},
      {"source ignore files against none", {}, ProviderContract{.SourceIgnore = SourceIgnore{{}, {".helmignore"}}},
       std::nullopt, nullptr,
       "entity \"e\" declares source_ignore files [\".helmignore\"] but the plugin's describe() reports []" +
           kMismatch},
      {"no source ignore claimed", {}, ProviderContract{}, std::nullopt,
       [](auto& d) { d.Contract = ProviderContract{.SourceIgnore = SourceIgnore{{"x"}, {"y"}}}; }, ""},
      {"empty detect list against two signatures", {}, std::nullopt, Detect(std::vector<DetectSignature>{}),
       [&](auto& d) { d.Importer = ImporterContract{{chart, chart}}; },
       "entity \"e\" records 0 importer.detect signature(s) but the plugin's describe() reports 2" + kMismatch},
      {"no detect list recorded", {}, std::nullopt, std::nullopt,
       [&](auto& d) { d.Importer = ImporterContract{{chart, chart}}; }, ""},
      {"syntax differs", {}, std::nullopt, Detect(std::vector<DetectSignature>{{.Syntax = "json"}}),
       [&](auto& d) { d.Importer = ImporterContract{{chart}}; },
       "entity \"e\" records importer.detect[0].syntax \"json\" but the plugin's describe() reports \"yaml\"" +
           kMismatch},
      {"files differ", {}, std::nullopt, Detect(std::vector<DetectSignature>{{.Syntax = "yaml", .Files = {"Chart.yml"}}}),
       [&](auto& d) { d.Importer = ImporterContract{{chart}}; },
       "entity \"e\" records importer.detect[0].files [\"Chart.yml\"] but the plugin's describe() reports "
       "[\"Chart.yaml\"]" + kMismatch},
      {"predicate counts differ", {}, std::nullopt, Detect(std::vector<DetectSignature>{{.Syntax = "yaml", .Files = {"Chart.yaml"}}}),
       [&](auto& d) { d.Importer = ImporterContract{{chart}}; },
       "entity \"e\" records 0 importer.detect[0].match predicate(s) but the plugin's describe() reports 1" +
           kMismatch},
      {"predicate differs only in prefix", {}, std::nullopt,
       Detect(std::vector<DetectSignature>{{.Syntax = "yaml", .Files = {"Chart.yaml"}, .Match = {{.Path = "apiVersion", .Is = "string",
                                                                     .Prefix = "v"}}}}),
       [&](auto& d) { d.Importer = ImporterContract{{chart}}; },
       "entity \"e\" records importer.detect[0].match[0] as path \"apiVersion\" is \"string\" prefix \"v\" but the "
       "plugin's describe() reports path \"apiVersion\" is \"string\"" + kMismatch},
      {"detect agrees", {}, std::nullopt, Detect(std::vector<DetectSignature>{chart}), [&](auto& d) { d.Importer = ImporterContract{{chart}}; },
       ""},
  };
  for (const Case& c : cases) {
    PluginDescriptor d = described();
    if (c.change) c.change(d);
    Error err = CrossCheckContract("e", c.exports, c.contract, c.detect, d);
    if (c.want.empty()) {
      EXPECT_EQ(err, Error()) << c.what << ": " << err.Text();
    } else {
      EXPECT_EQ(err.Text(), c.want) << c.what;
      EXPECT_TRUE(Is(err, ErrWasmContractMismatch())) << c.what;
    }
  }
}

TEST(WasmCrossCheck, CapabilitiesListOnlyTheMissing) {
  const PluginDescriptor d = described();
  EXPECT_EQ(crossCheckDeclaredCapabilities("e", {"db"}, d), Error());
  EXPECT_EQ(crossCheckDeclaredCapabilities("e", {}, d), Error());
  Error err = crossCheckDeclaredCapabilities("e", {"queue", "web", "queue", "cache"}, d);
  EXPECT_EQ(err.Text(),
            "entity \"e\" lists capabilities [\"queue\" \"queue\" \"cache\"], which the plugin's describe() does not "
            "report (it reports [\"web\" \"db\"]); remove them from the list, which may name only capabilities the "
            "plugin reports" + kMismatch);
  EXPECT_TRUE(Is(err, ErrWasmContractMismatch()));
}

TEST(WasmCrossCheck, DeclaredHostFunctionsMatchTheImports) {
  const PluginDescriptor d = described();  // declares vorlane_log twice and vorlane_pack_source
  const std::string rejected = ": wasm: plugin rejected by the sandbox";
  EXPECT_EQ(crossCheckHostFunctions("p", {"vorlane_log", "vorlane_pack_source"}, d), Error());
  Error missing = crossCheckHostFunctions("p", {"vorlane_log"}, d);
  EXPECT_EQ(missing.Text(),
            "plugin \"p\" declares host function \"vorlane_pack_source\" in describe() that its wasm does not import" +
                rejected);
  EXPECT_TRUE(Is(missing, ErrWasmManifestRejected()));
  // The declared names are all checked first, then the imports.
  EXPECT_EQ(crossCheckHostFunctions("p", {"vorlane_emit_warning", "vorlane_log", "vorlane_pack_source"}, d).Text(),
            "plugin \"p\" imports host function \"vorlane_emit_warning\" that its describe() does not declare" +
                rejected);
  EXPECT_EQ(crossCheckHostFunctions("p", {"vorlane_emit_warning"}, d).Text(),
            "plugin \"p\" declares host function \"vorlane_log\" in describe() that its wasm does not import" +
                rejected);
}

TEST(WasmCrossCheck, CommandMirrors) {
  const PluginCLICommand deploy{.Name = "deploy", .Description = "Deploy it",
                                .Flags = {{.Name = "env", .Shorthand = "e", .Description = "target", .Type = "string"}}};
  const PluginCLICommand status{.Name = "status", .Description = "Show \"state\""};
  EXPECT_EQ(FormatCommandMirror({}), "[]");
  EXPECT_EQ(FormatCommandMirror({deploy}),
            "[deploy=\"Deploy it\"{--env(shorthand=\"e\",description=\"target\",type=\"string\",default=\"\")}]");
  EXPECT_EQ(FormatCommandMirror({deploy, status}),
            "[deploy=\"Deploy it\"{--env(shorthand=\"e\",description=\"target\",type=\"string\",default=\"\")}, "
            "status=\"Show \\\"state\\\"\"]");
  EXPECT_TRUE(CommandMirrorsEqual({deploy, status}, {deploy, status}));
  EXPECT_TRUE(CommandMirrorsEqual({}, {}));
  EXPECT_FALSE(CommandMirrorsEqual({deploy, status}, {status, deploy}));
  EXPECT_FALSE(CommandMirrorsEqual({deploy}, {}));
  PluginCLICommand otherDefault = deploy;
  otherDefault.Flags[0].Default = "prod";
  EXPECT_FALSE(CommandMirrorsEqual({deploy}, {otherDefault}));
}

TEST(WasmCrossCheck, UnderDeclaredNotices) {
  PluginDescriptor d = described();
  d.Contract = ProviderContract{.NestSegment = "x", .SourceIgnore = SourceIgnore{{"a"}, {}}};
  d.Importer = ImporterContract{{{.Syntax = "yaml"}}};
  EXPECT_TRUE(isZero(*d.Contract));
  EXPECT_EQ(UnderDeclaredNotices({"render_node"}, {"db"}, false, false, d),
            (std::vector<std::string>{
                "plugin describe() offers export \"step\" the entity does not declare",
                "plugin describe() reports capability \"web\" the entity does not declare",
                "plugin describe() reports importer recognition signatures the entity does not record, so an import "
                "naming no format recognises none of this importer's sources until the entity records them"}));
  d.Contract->Omits = true;
  EXPECT_FALSE(isZero(*d.Contract));
  EXPECT_EQ(UnderDeclaredNotices({"render_node", "step"}, {"web", "db"}, false, true, d),
            std::vector<std::string>{"plugin describe() reports a render-behavior contract the entity does not declare"});
  EXPECT_TRUE(UnderDeclaredNotices({"render_node", "step"}, {"web", "db"}, true, true, d).empty());
}

}  // namespace
}  // namespace vorlane::wasm
