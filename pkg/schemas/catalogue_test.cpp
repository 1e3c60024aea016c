// The catalogue's lookups and the harness every schema file passes: its form (indentation, first
// members, $id, title, the pinned constants), the draft 2020-12 meta-schema with our evaluator
// and with python-jsonschema, compilation with every cross-file reference resolved, the fixtures
// in testdata/<key>/{valid,invalid} judged alike by both evaluators, and no drift between a
// socket definition and the pkg/abi record it describes.
//
// Known departures between the two evaluators: Python's re reads \d as any Unicode decimal digit,
// RE2 only as 0-9 (no fixture depends on it).

#include "pkg/schemas/schemas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "internal/compiler/featurerecipe_pipeline/records.h"
#include "pkg/abi/records.h"
#include "pkg/schemas/jsonschema/jsonschema.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/workload.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "platform/jsonschema/jsonschema.h"
#include "platform/yaml/parse.h"

namespace vorlane::schemas {
namespace {

namespace fs = std::filesystem;
namespace js = ::vorlane::jsonschema;

const std::string kDir = VORLANE_SOURCE_DIR "/pkg/schemas";
constexpr std::string_view kAPIVersion = "vorlane.dev/v1beta1";

// The catalogue as tabled: key and title.
const std::vector<std::pair<std::string, std::string>>& table() {
  static const std::vector<std::pair<std::string, std::string>> t = {
      {"aggregate", "Vorlane Developer Intent (Aggregate)"},
      {"artifactlibrary", "Vorlane Catalog (ArtifactLibrary)"},
      {"cache-metadata", "Vorlane Cache-Slot Metadata"},
      {"component", "Vorlane Catalog (Component)"},
      {"entity-lock", "Vorlane Entity Lock"},
      {"feature", "Vorlane Catalog (Feature)"},
      {"featurerecipe", "Vorlane Infrastructure Base (FeatureRecipe)"},
      {"ir", "Vorlane Capability-Agnostic Graph (IR)"},
      {"lockfile", "Vorlane Per-Release Lockfile"},
      {"manifest", "Vorlane Dependency Lockfile (Manifest)"},
      {"mappinglibrary", "Vorlane Catalog (MappingLibrary)"},
      {"path-template-context", "Vorlane Path-Template Context"},
      {"plugin", "Vorlane Core (Plugin)"},
      {"plugins-trust", "Vorlane Plugin Trust Record"},
      {"recipe", "Vorlane Infrastructure Base (Recipe)"},
      {"release", "Vorlane Release"},
      {"schemalibrary", "Vorlane Catalog (SchemaLibrary)"},
      {"serve-wire", "Vorlane Background Daemon Wire Protocol"},
      {"template-context", "Vorlane Template Context"},
      {"vorlane-config", "Vorlane Workspace Config"},
      {"wasm-annotation-transform", "Vorlane Wasm Annotation-Transform Socket"},
      {"wasm-cli", "Vorlane Wasm CLI Socket"},
      {"wasm-describe", "Vorlane Wasm Describe Socket"},
      {"wasm-diagnostic", "Vorlane Wasm-plugin shared diagnostic"},
      {"wasm-frp-step", "Vorlane Wasm FeatureRecipe-Pipeline Step Socket"},
      {"wasm-hostfunc-error", "Vorlane Wasm Host-Function Error Codes"},
      {"wasm-import", "Vorlane Wasm Importer Socket"},
      {"wasm-linter", "Vorlane Wasm Linter Socket"},
      {"wasm-mutator", "Vorlane Wasm Mutator Socket"},
      {"wasm-parse", "Vorlane Wasm Parser Socket"},
      {"wasm-policy", "Vorlane Wasm Policy Socket"},
      {"wasm-provider", "Vorlane Wasm Provider Render Socket"},
      {"workload", "Vorlane Workload"},
      {"workloadlibrary", "Vorlane Catalog (WorkloadLibrary)"},
  };
  return t;
}

// The entity kinds whose files are envelopes, by key.
const std::map<std::string, std::string>& envelopeKinds() {
  static const std::map<std::string, std::string> m = {
      {"aggregate", "Aggregate"},         {"artifactlibrary", "ArtifactLibrary"}, {"component", "Component"},
      {"feature", "Feature"},             {"featurerecipe", "FeatureRecipe"},     {"manifest", "Manifest"},
      {"mappinglibrary", "MappingLibrary"}, {"plugin", "Plugin"},               {"recipe", "Recipe"},
      {"release", "Release"},             {"schemalibrary", "SchemaLibrary"},     {"workloadlibrary", "WorkloadLibrary"},
  };
  return m;
}

std::string idOf(std::string_view key) { return std::string(kBaseURI) + std::string(key) + std::string(kFileSuffix); }

json::Value parsed(std::string_view key) {
  auto text = SchemaByKind(key);
  if (!text) {
    ADD_FAILURE() << "no schema " << key;
    return {};
  }
  auto v = json::Value::Parse(*text);
  if (!v) {
    ADD_FAILURE() << key << ": " << v.error().Text();
    return {};
  }
  return *v;
}

// The value at a JSON Pointer (no escapes are needed in ours), or nullptr.
const json::Value* at(const json::Value& root, std::string_view pointer) {
  const json::Value* v = &root;
  while (!pointer.empty()) {
    if (pointer.front() != '/') return nullptr;
    pointer.remove_prefix(1);
    const size_t slash = pointer.find('/');
    const std::string token(pointer.substr(0, slash));
    pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
    v = v->Find(token);
    if (v == nullptr) return nullptr;
  }
  return v;
}

// Serves the other files of the catalogue by their $id.
js::Options catalogueOptions() {
  js::Options o;
  o.Loader = [](std::string_view uri) -> Result<json::Value> {
    if (uri.starts_with(kBaseURI) && uri.ends_with(kFileSuffix)) {
      std::string_view key = uri.substr(kBaseURI.size(), uri.size() - kBaseURI.size() - kFileSuffix.size());
      if (auto text = SchemaByKind(key)) return json::Value::Parse(*text);
    }
    return std::unexpected(Errorf("no embedded schema %q", uri));
  };
  return o;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Catalogue, KindsAreTheTabledKeysInOrder) {
  std::vector<std::string> want;
  for (const auto& [key, title] : table()) want.push_back(key);
  EXPECT_TRUE(std::is_sorted(want.begin(), want.end()));
  EXPECT_EQ(Kinds(), want);
  // The store is the directory: nothing more, nothing less, byte for byte.
  std::vector<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(kDir + "/json")) {
    const std::string name = e.path().filename().string();
    ASSERT_TRUE(name.ends_with(kFileSuffix)) << name;
    const std::string key = name.substr(0, name.size() - kFileSuffix.size());
    onDisk.push_back(key);
    auto text = SchemaByKind(key);
    ASSERT_TRUE(text) << key;
    EXPECT_EQ(*text, readFile(e.path())) << key;
  }
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(onDisk, want);
}

TEST(Catalogue, SchemaByKindIsAnExactKeyLookup) {
  auto component = SchemaByKind("component");
  ASSERT_TRUE(component);
  EXPECT_EQ(*component, ComponentV1beta1);
  for (std::string_view key : {"", "Component", " component", "component ", "json/component", "../component",
                               "component/..", "component-v1beta1.schema.json", "compone", "componentx", "wasm"}) {
    EXPECT_FALSE(SchemaByKind(key)) << "[" << key << "]";
  }
  EXPECT_FALSE(SchemaByKind(std::string_view("component\0", 10)));
  for (const auto& key : Kinds()) EXPECT_TRUE(SchemaByKind(key)) << key;
}

TEST(Catalogue, NamedConstantsAreTheFiles) {
  const std::vector<std::pair<std::string_view, std::string_view>> named = {
      {VorlaneConfigV1beta1, "vorlane-config"}, {AggregateV1beta1, "aggregate"},
      {ArtifactLibraryV1beta1, "artifactlibrary"}, {CacheMetadataV1beta1, "cache-metadata"},
      {ComponentV1beta1, "component"},          {EntityLockV1beta1, "entity-lock"},
      {FeatureV1beta1, "feature"},              {FeatureRecipeV1beta1, "featurerecipe"},
      {IRSchemaV1beta1, "ir"},                  {LockfileV1beta1, "lockfile"},
      {ManifestV1beta1, "manifest"},            {MappingLibraryV1beta1, "mappinglibrary"},
      {PluginV1beta1, "plugin"},                {PluginsTrustV1beta1, "plugins-trust"},
      {RecipeV1beta1, "recipe"},                {ReleaseV1beta1, "release"},
      {SchemaLibraryV1beta1, "schemalibrary"},  {WorkloadV1beta1, "workload"},
      {WorkloadLibraryV1beta1, "workloadlibrary"},
  };
  for (const auto& [text, key] : named) {
    auto want = SchemaByKind(key);
    ASSERT_TRUE(want) << key;
    EXPECT_EQ(text.data(), want->data()) << key;  // the same bytes, not a copy
    EXPECT_EQ(text, *want) << key;
  }
  EXPECT_EQ(jsonschema::WorkloadJSONSchema, WorkloadV1beta1);
}

TEST(Catalogue, HostFunctionCodesAreTheRecordConstants) {
  const json::Value schema = parsed("wasm-hostfunc-error");
  const json::Value* codes = at(schema, "/properties/code/enum");
  ASSERT_NE(codes, nullptr);
  std::vector<std::string> got;
  for (const auto& c : codes->Items()) got.push_back(c.StringValue());
  std::vector<std::string> want(abi::kHostfuncErrorCodes.begin(), abi::kHostfuncErrorCodes.end());
  EXPECT_EQ(got.size(), 13u);
  EXPECT_EQ(got, want);
}

TEST(Harness, EveryFileHasItsForm) {
  for (const auto& [key, title] : table()) {
    SCOPED_TRACE(key);
    const std::string_view text = *SchemaByKind(key);
    // Two-space indentation of its own compact form, and one closing line feed.
    auto compact = json::Compact(text, false);
    ASSERT_TRUE(compact) << compact.error().Text();
    auto indented = json::Indent(*compact, "", "  ");
    ASSERT_TRUE(indented);
    EXPECT_EQ(*indented + "\n", text);

    const json::Value schema = parsed(key);
    const auto& members = schema.Members();
    std::vector<std::string> first;
    for (size_t i = 0; i < members.size() && i < 4; ++i) first.push_back(members[i].Key);
    std::vector<std::string> want = {"$schema", "$id", "title", "description"};
    if (key == "release") {
      want.pop_back();
      first.resize(std::min<size_t>(first.size(), 3));
      EXPECT_EQ(schema.Find("description"), nullptr);
    }
    EXPECT_EQ(first, want);
    EXPECT_EQ(schema.Find("$schema")->StringValue(), js::kDraft202012);
    EXPECT_EQ(schema.Find("$id")->StringValue(), idOf(key));
    EXPECT_EQ(schema.Find("title")->StringValue(), title);
  }
}

TEST(Harness, EntityAndIRFilesPinTheirConstants) {
  std::map<std::string, std::string> kinds = envelopeKinds();
  kinds["ir"] = "IR";
  kinds["workload"] = "Workload";
  for (const auto& [key, kind] : kinds) {
    SCOPED_TRACE(key);
    const json::Value schema = parsed(key);
    const json::Value* api = at(schema, "/properties/apiVersion/const");
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->StringValue(), kAPIVersion);
    const json::Value* k = at(schema, "/properties/kind/const");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->StringValue(), kind);
    EXPECT_EQ(at(schema, "/additionalProperties")->kind(), json::Value::Kind::kBool);
    EXPECT_FALSE(at(schema, "/additionalProperties")->BoolValue());
  }
  for (const auto& [key, kind] : envelopeKinds()) {
    SCOPED_TRACE(key);
    const json::Value schema = parsed(key);
    std::vector<std::string> required;
    for (const auto& r : at(schema, "/required")->Items()) required.push_back(r.StringValue());
    EXPECT_EQ(required, (std::vector<std::string>{"apiVersion", "kind", "metadata", "spec"}));
    std::set<std::string> props;
    for (const auto& m : at(schema, "/properties")->Members()) props.insert(m.Key);
    std::set<std::string> want = {"apiVersion", "kind", "metadata", "spec"};
    if (key == "aggregate" || key == "manifest") want.insert("defs");
    EXPECT_EQ(props, want);
  }
  const json::Value plugin = parsed("plugin");
  const json::Value* abiVersion = at(plugin, "/properties/spec/properties/abiVersion/enum");
  ASSERT_NE(abiVersion, nullptr);
  ASSERT_EQ(abiVersion->Items().size(), 1u);
  EXPECT_EQ(abiVersion->Items()[0].StringValue(), abi::kABIVersion);
}

TEST(Harness, EveryFilePassesTheMetaSchemaAndCompiles) {
  for (const auto& key : Kinds()) {
    SCOPED_TRACE(key);
    const json::Value schema = parsed(key);
    Error err = js::CheckMetaSchema(schema);
    EXPECT_FALSE(err) << (err ? err.Text() : "");
    auto compiled = js::Compile(*SchemaByKind(key), catalogueOptions());
    EXPECT_TRUE(compiled) << compiled.error().Text();
  }
}

TEST(Harness, CrossFileReferencesResolve) {
  const std::string diag = "wasm-diagnostic-v1beta1.schema.json#/$defs/Diagnostic";
  const std::string code = "wasm-hostfunc-error-v1beta1.schema.json#/properties/code";
  const std::map<std::string, std::set<std::string>> want = {
      {"template-context", {"workload-v1beta1.schema.json"}},
      {"wasm-frp-step", {diag}},
      {"wasm-import", {diag}},
      {"wasm-linter", {diag}},
      {"wasm-parse", {diag, code}},
      {"wasm-policy", {diag, "ir-v1beta1.schema.json#/$defs/IRGraph"}},
      {"wasm-provider", {diag, code}},
  };
  std::map<std::string, std::set<std::string>> got;
  for (const auto& key : Kinds()) {
    const json::Value schema = parsed(key);
    // Every $ref of the file: local ones must name a definition here, others a file and a place.
    std::vector<const json::Value*> todo = {&schema};
    while (!todo.empty()) {
      const json::Value* v = todo.back();
      todo.pop_back();
      if (v->kind() == json::Value::Kind::kArray) {
        for (const auto& i : v->Items()) todo.push_back(&i);
      } else if (v->kind() == json::Value::Kind::kObject) {
        for (const auto& m : v->Members()) {
          if (m.Key == "$ref") {
            const std::string ref = m.Val.StringValue();
            const size_t hash = ref.find('#');
            const std::string file = ref.substr(0, hash);
            const std::string pointer = hash == std::string::npos ? "" : ref.substr(hash + 1);
            json::Value target = schema;
            if (!file.empty()) {
              got[key].insert(ref);
              ASSERT_TRUE(file.ends_with(kFileSuffix)) << key << ": " << ref;
              target = parsed(file.substr(0, file.size() - kFileSuffix.size()));
            }
            EXPECT_NE(at(target, pointer), nullptr) << key << ": " << ref;
          } else {
            todo.push_back(&m.Val);
          }
        }
      }
    }
  }
  EXPECT_EQ(got, want);
  // The provider file maps its nine exports to definitions of its own.
  const json::Value provider = parsed("wasm-provider");
  const json::Value* exports = provider.Find("x-vorlane-exports");
  ASSERT_NE(exports, nullptr);
  EXPECT_EQ(exports->Members().size(), 9u);
  EXPECT_EQ(provider.Find("type"), nullptr);
  EXPECT_EQ(provider.Find("oneOf"), nullptr);
  for (const auto& m : exports->Members()) {
    for (const char* side : {"input", "output"}) {
      const std::string ref = m.Val.Find(side)->StringValue();
      ASSERT_TRUE(ref.starts_with("#")) << ref;
      EXPECT_NE(at(provider, ref.substr(1)), nullptr) << m.Key << " " << ref;
    }
  }
}

// ---- record drift ----

struct RecordShape {
  std::vector<std::string> keys;      // declared order
  std::vector<std::string> required;  // always written
};

template <class T>
RecordShape shapeOf() {
  RecordShape s;
  std::apply(
      [&](const auto&... f) {
        ((s.keys.emplace_back(f.Key), f.OmitEmpty() ? void() : void(s.required.emplace_back(f.Key))), ...);
      },
      record::Fields<T>::list);
  return s;
}

struct Backed {
  std::string key, def;
  RecordShape shape;
};

template <class T>
Backed backed(std::string key, std::string def) {
  return {std::move(key), std::move(def), shapeOf<T>()};
}

TEST(Harness, SocketDefinitionsMatchTheirRecords) {
  using namespace abi;
  namespace frp = compiler::featurerecipe_pipeline;
  const std::vector<Backed> all = {
      backed<Diagnostic>("wasm-diagnostic", "Diagnostic"),
      backed<Location>("wasm-diagnostic", "Location"),
      backed<Span>("wasm-diagnostic", "Span"),
      backed<CLIRunInput>("wasm-cli", "CLIRunInput"),
      backed<ParseInput>("wasm-parse", "ParseInput"),
      backed<ParseOutput>("wasm-parse", "ParseOutput"),
      backed<NodeSpan>("wasm-parse", "NodeSpan"),
      backed<SourceSpan>("wasm-parse", "SourceSpan"),
      backed<ParseSourceResponse>("wasm-parse", "ParseSourceResponse"),
      backed<ImportInput>("wasm-import", "ImportInput"),
      backed<ImportSource>("wasm-import", "ImportSource"),
      backed<CatalogProjection>("wasm-import", "CatalogProjection"),
      backed<CatalogComponent>("wasm-import", "CatalogComponent"),
      backed<CatalogSocket>("wasm-import", "CatalogSocket"),
      backed<ImportOutput>("wasm-import", "ImportOutput"),
      backed<EmittedEntity>("wasm-import", "EmittedEntity"),
      backed<ScaffoldFile>("wasm-import", "ScaffoldFile"),
      backed<ImportDecision>("wasm-import", "ImportDecision"),
      backed<DecisionSourceNode>("wasm-import", "DecisionSourceNode"),
      backed<ImportCandidate>("wasm-import", "ImportCandidate"),
      backed<CandidateSignals>("wasm-import", "CandidateSignals"),
      backed<DecisionChoice>("wasm-import", "DecisionChoice"),
      backed<PluginDescriptor>("wasm-describe", "PluginDescriptor"),
      backed<PluginExport>("wasm-describe", "PluginExport"),
      backed<PluginCLICommand>("wasm-describe", "PluginCLICommand"),
      backed<PluginCommandFlag>("wasm-describe", "PluginCommandFlag"),
      backed<PluginDescriptorMeta>("wasm-describe", "PluginDescriptorMeta"),
      backed<ProviderContract>("wasm-describe", "ProviderContract"),
      backed<InputKinds>("wasm-describe", "InputKinds"),
      backed<ArtifactDelimiters>("wasm-describe", "ArtifactDelimiters"),
      backed<AssemblyNameAnnotation>("wasm-describe", "AssemblyNameAnnotation"),
      backed<SourceIgnore>("wasm-describe", "SourceIgnore"),
      backed<ImporterContract>("wasm-describe", "ImporterContract"),
      backed<DetectSignature>("wasm-describe", "DetectSignature"),
      backed<PathMatch>("wasm-describe", "PathMatch"),
      backed<PolicyOutput>("wasm-policy", "PolicyOutput"),
      backed<SourceFile>("wasm-provider", "SourceFile"),
      backed<SourceProjection>("wasm-provider", "SourceProjection"),
      backed<SourcePackRequest>("wasm-provider", "SourcePackRequest"),
      backed<SourcePackResponse>("wasm-provider", "SourcePackResponse"),
      backed<SourceFileRequest>("wasm-provider", "SourceFileRequest"),
      backed<SourceFileResponse>("wasm-provider", "SourceFileResponse"),
      backed<FetchExternalInputResponse>("wasm-provider", "FetchExternalInputResponse"),
      backed<frp::FRPStepInput>("wasm-frp-step", "FRPStepInput"),
      backed<frp::FRPStepOutput>("wasm-frp-step", "FRPStepOutput"),
      backed<frp::DocumentSet>("wasm-frp-step", "DocumentSet"),
      backed<frp::Unit>("wasm-frp-step", "Unit"),
      backed<frp::JSONPatchOp>("wasm-frp-step", "JSONPatchOp"),
      backed<frp::SideEffect>("wasm-frp-step", "SideEffect"),
      backed<frp::SideEffectFile>("wasm-frp-step", "SideEffectFile"),
      backed<frp::PrecedingStep>("wasm-frp-step", "PrecedingStep"),
      backed<compiler::renderctx::RenderContext>("wasm-frp-step", "RenderContext"),
      backed<compiler::renderctx::RenderAnnotations>("wasm-frp-step", "RenderAnnotations"),
      backed<compiler::renderctx::BoundaryContext>("wasm-frp-step", "BoundaryContext"),
  };
  std::map<std::string, size_t> perFile;
  for (const auto& b : all) {
    SCOPED_TRACE(b.key + " " + b.def);
    const json::Value schema = parsed(b.key);
    const json::Value* def = at(schema, "/$defs/" + b.def);
    ASSERT_NE(def, nullptr);
    std::vector<std::string> props, required;
    for (const auto& m : def->Find("properties")->Members()) props.push_back(m.Key);
    if (const json::Value* r = def->Find("required")) {
      for (const auto& k : r->Items()) required.push_back(k.StringValue());
    }
    EXPECT_EQ(props, b.shape.keys);
    EXPECT_EQ(required, b.shape.required);
    const json::Value* closed = def->Find("additionalProperties");
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(closed->BoolValue());
    ++perFile[b.key];
  }
  // Every definition of the files written in full is backed by a record.
  for (const char* key : {"wasm-diagnostic", "wasm-cli", "wasm-parse", "wasm-import", "wasm-describe", "wasm-frp-step"}) {
    EXPECT_EQ(perFile[key], parsed(key).Find("$defs")->Members().size()) << key;
  }
  EXPECT_EQ(perFile["wasm-describe"], 13u);
  EXPECT_EQ(perFile["wasm-import"], 13u);
}

// ---- fixtures ----

struct Fixture {
  std::string key, name, definition;
  bool valid = false;
  std::string instance;  // JSON
};

// A fixture is YAML (a Workload's goes through its record, as the validator checks it); a comment line "# $defs: Name" judges it against that definition rather
// than the file's root, and an invalid one names the rule it breaks on a "# breaks:" line.
std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  for (const auto& dir : fs::directory_iterator(kDir + "/testdata")) {
    if (!dir.is_directory()) continue;
    const std::string key = dir.path().filename().string();
    EXPECT_TRUE(SchemaByKind(key)) << "fixtures for an unknown key " << key;
    for (const char* side : {"valid", "invalid"}) {
      const fs::path sub = dir.path() / side;
      if (!fs::is_directory(sub)) continue;
      for (const auto& f : fs::directory_iterator(sub)) {
        Fixture fx{key, std::string(side) + "/" + f.path().filename().string(), "", std::string(side) == "valid", ""};
        const std::string text = readFile(f.path());
        bool breaks = false;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
          if (line.starts_with("# $defs: ")) fx.definition = line.substr(9);
          if (line.starts_with("# breaks: ") && line.size() > 10) breaks = true;
        }
        EXPECT_EQ(breaks, !fx.valid) << key << " " << fx.name << ": an invalid fixture names the rule it breaks";
        if (key == "workload" && fx.definition.empty()) {
          // The workload schema checks the record's JSON: read leniently into the record, then written.
          types::Workload w;
          Error err = record::UnmarshalYAML(text, w);
          EXPECT_FALSE(err) << fx.name << ": " << (err ? err.Text() : "");
          auto json = record::MarshalJSON(w);
          EXPECT_TRUE(json) << fx.name;
          if (err || !json) continue;
          fx.instance = *json;
          out.push_back(std::move(fx));
          continue;
        }
        auto doc = yaml::Parse(text);
        EXPECT_TRUE(doc) << fx.name;
        if (!doc) continue;
        auto value = types::decodeYAMLValue<types::Any>(**doc, 0);
        EXPECT_TRUE(value) << fx.name;
        if (!value) continue;
        EXPECT_FALSE(types::encodeJSONValue(fx.instance, *value)) << fx.name;
        out.push_back(std::move(fx));
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) {
    return std::tie(a.key, a.name) < std::tie(b.key, b.name);
  });
  return out;
}

TEST(Harness, FixturesAgreeWithPythonJSONSchema) {
  const std::vector<Fixture> all = fixtures();
  ASSERT_GT(all.size(), 100u);
  std::map<std::string, js::Resolved> compiled;
  std::vector<std::string> ours;
  for (const auto& fx : all) {
    SCOPED_TRACE(fx.key + " " + fx.name);
    const std::string target = fx.definition.empty() ? fx.key : fx.key + "#" + fx.definition;
    if (!compiled.count(target)) {
      std::string text(*SchemaByKind(fx.key));
      if (!fx.definition.empty()) {
        text = R"({"$schema":"https://json-schema.org/draft/2020-12/schema","$ref":")" + idOf(fx.key) + "#/$defs/" +
               fx.definition + R"("})";
      }
      auto c = js::Compile(text, catalogueOptions());
      ASSERT_TRUE(c) << c.error().Text();
      compiled.emplace(target, *c);
    }
    auto instance = json::Value::Parse(fx.instance);
    ASSERT_TRUE(instance);
    Error err = compiled.at(target).Validate(*instance);
    EXPECT_EQ(!err, fx.valid) << fx.instance << (err ? "\n" + err.Text() : "");
    ours.push_back(err ? "invalid" : "valid");
  }

  // One Python process judges every schema and every fixture.
  std::string request = R"({"schemas":[)";
  const auto keys = Kinds();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) request += ",";
    json::AppendString(request, *SchemaByKind(keys[i]), false);
  }
  request += R"(],"cases":[)";
  for (size_t i = 0; i < all.size(); ++i) {
    if (i > 0) request += ",";
    request += "[";
    json::AppendString(request, idOf(all[i].key), false);
    request += ",";
    json::AppendString(request, all[i].definition, false);
    request += "," + all[i].instance + "]";
  }
  request += "]}";
  auto got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/schemas/testdata/schema_peer.py",
                                       request);
  ASSERT_TRUE(got) << "the Python peer did not run (is python3-jsonschema installed?)";
  const auto lines = testsupport::Lines(*got);
  ASSERT_EQ(lines.size(), keys.size() + all.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(lines[i], "schema " + idOf(keys[i]) + " ok");
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& theirs = lines[keys.size() + i];
    EXPECT_EQ(theirs.substr(0, theirs.find(' ')), ours[i]) << all[i].key << " " << all[i].name << ": " << theirs;
  }
}

}  // namespace
}  // namespace vorlane::schemas
