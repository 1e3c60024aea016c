#include "pkg/validator/envelope/envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "internal/pluginabi/pluginabi.h"
#include "pkg/schemas/schemas.h"
#include "pkg/types/orderedmap.h"
#include "pkg/validator/envelope/envelope_internal.h"
#include "platform/base/fmt.h"
#include "platform/jsonschema/schema.h"

namespace vorlane::validator::envelope {
namespace {

const Error* reportOf(const Validated& v) { return As<Error>(v.Err); }

// A Recipe with the given pipeline lines (each a step) under spec.pipeline.
std::string recipeWithSteps(const std::vector<std::string>& ids) {
  std::string out =
      "apiVersion: vorlane.dev/v1beta1\nkind: Recipe\nmetadata: {name: web, version: 1.0.0}\n"
      "spec:\n  capability: helm\n  implements: core/web\n  source: ./src\n  pipeline:\n";
  for (const std::string& id : ids) out += "    - {id: " + id + ", plugin: pipeline-step/x, function: f}\n";
  return out;
}

constexpr const char* kComponent =
    "apiVersion: vorlane.dev/v1beta1\nkind: Component\nmetadata:\n  name: core/web\n  version: 1.0.0\n"
    "  labels: {component.vorlane.dev/type: server}\n";

constexpr const char* kDefaultAdvice = ". correct the document to match its kind's schema";

TEST(Envelope, KindsAreTheEighteenRows) {
  const std::vector<Kind> want = {"Aggregate", "ArtifactLibrary", "Component", "EntityLock",  "Feature",
                                  "FeatureRecipe", "IR",           "Lockfile",  "Manifest",    "MappingLibrary",
                                  "Plugin",    "PluginsTrust",     "Recipe",    "Release",     "SchemaLibrary",
                                  "VorlaneConfig", "Workload",     "WorkloadLibrary"};
  EXPECT_EQ(Kinds(), want);
  // Every kind's embedded schema builds with the validator's constructor, with and without a
  // reason, and judges a document of its own.
  for (const Kind& k : Kinds()) {
    EXPECT_TRUE(buildValidator(k, "").has_value()) << k;
    auto got = ValidateBytes(k, "just: text\n", "d.yaml");
    EXPECT_NE(reportOf(got), nullptr) << k << ": " << got.Err.Text();
  }
}

// Every failure of the envelope, each as a table row: the text it gives, and what it matches.
TEST(Envelope, FailuresAndTheirTexts) {
  struct Case {
    std::string name, kind, doc, path;
    std::string wantText;  // whole text, or a part when partial
    bool partial = false;
    bool report = true;          // an Error rather than a failure of another kind
    bool schemaRefuses = false;  // for reports
  };
  const std::vector<Case> cases = {
      {"empty file", "Release", "", "r.yaml",
       "document envelope validation failed (Release, at r.yaml); (root): document is empty. correct the document "
       "to match its kind's schema",
       false, true, true},
      {"comments only", "Release", "# nothing here\n", "r.yaml",
       "document envelope validation failed (Release, at r.yaml); (root): document is empty. correct the document "
       "to match its kind's schema",
       false, true, true},
      {"null document", "Release", "~\n", "r.yaml",
       "document envelope validation failed (Release, at r.yaml); (root): document is empty. correct the document "
       "to match its kind's schema",
       false, true, true},
      {"no path", "Release", "", "",
       "document envelope validation failed (Release); (root): document is empty. correct the document to match "
       "its kind's schema",
       false, true, true},
      {"no kind and no path", "", "", "",
       "document envelope validation failed; (root): document is empty. correct the document to match its kind's "
       "schema",
       false, true, true},
      {"retired apiVersion", "Component",
       "kind: Component\napiVersion: vorlane.dev/v1alpha1\nmetadata: {name: core/web}\n", "c.yaml",
       "a document declares an API version this compiler no longer reads (Component, at c.yaml); 2:1: apiVersion: "
       "the document declares vorlane.dev/v1alpha1, and this compiler reads vorlane.dev/v1beta1. change the "
       "apiVersion line to `apiVersion: vorlane.dev/v1beta1`",
       false, true, true},
      {"retired plug-in ABI", "Plugin",
       "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\nmetadata: {name: helm, version: 1.0.0, pluginType: cli}\n"
       "spec:\n  abiVersion: v1alpha1\n",
       "p.yaml",
       "a plugin declares a plugin ABI version this compiler no longer speaks (Plugin, at p.yaml); 5:3: "
       "spec.abiVersion: the Plugin declares abiVersion v1alpha1, and this compiler speaks v1beta1. rebuild the "
       "plugin against the current plugin kit and publish it again; its Plugin entity then declares `abiVersion: "
       "v1beta1`",
       false, true, true},
      {"schema findings", "Recipe",
       "apiVersion: vorlane.dev/v1beta1\nkind: Recipe\nmetadata: {name: web, version: 1.0.0}\nspec: {capability: "
       "helm}\n",
       "r.yaml", "document envelope validation failed (Recipe, at r.yaml); 4:1: spec: ", true, true, true},
      {"repeated step id", "Recipe", recipeWithSteps({"render", "check", "render"}), "r.yaml",
       "a pipeline declares one step id twice (Recipe, at r.yaml); 11:8: spec.pipeline[2].id: step id \"render\" "
       "is already declared at spec.pipeline[0].id (line 9, column 8). give each step of the pipeline its own id, "
       "and point every `.steps.<id>` reference a later step makes at the step it means",
       false, true, false},
      {"unparsable", "VorlaneConfig", "a: [1, 2\n", "c.yaml",
       "document envelope validation failed: envelope: parse c.yaml: yaml: ", true, false},
      {"anchor cycle", "VorlaneConfig", "a: &x [1, *x]\n", "c.yaml",
       "document envelope validation failed: envelope: parse c.yaml: anchor &x is aliased by *x inside its own "
       "content, so the document expands without end; point that alias at content declared outside &x, or write "
       "the content out in full",
       false, false},
      {"unknown kind", "Nope", "a: 1\n", "x.yaml",
       "document envelope validation failed: envelope: no embedded schema for kind \"Nope\"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ValidateBytes(c.kind, c.doc, c.path);
    ASSERT_TRUE(got.Err);
    if (c.partial) {
      EXPECT_TRUE(got.Err.Text().starts_with(c.wantText)) << got.Err.Text();
    } else {
      EXPECT_EQ(got.Err.Text(), c.wantText);
    }
    // Every failure matches entity-envelope-invalid.
    EXPECT_TRUE(Is(got.Err, ErrEntityEnvelope()));
    const Error* report = reportOf(got);
    EXPECT_EQ(report != nullptr, c.report);
    if (report != nullptr) {
      EXPECT_FALSE(report->Findings.empty());
      EXPECT_EQ(report->SchemaRefuses(), c.schemaRefuses);
      EXPECT_EQ(report->Kind, c.kind);
      EXPECT_EQ(report->Path, c.path);
    }
  }
}

bool findingUnder(const Error& report, std::string_view top) {
  for (const Finding& f : report.Findings) {
    if (f.FieldPath == top || f.FieldPath.starts_with(std::string(top) + ".")) return true;
  }
  return false;
}

// A fault under metadata hides no fault under spec, whatever road the kind's schema takes to spec.
TEST(Envelope, FaultsUnderMetadataAndSpecAreBothReported) {
  const std::vector<Kind> kinds = {"Aggregate", "ArtifactLibrary", "Component",      "Feature", "FeatureRecipe",
                                   "IR",        "Manifest",        "MappingLibrary", "Plugin",  "Recipe",
                                   "Release",   "SchemaLibrary",   "WorkloadLibrary"};
  for (const Kind& k : kinds) {
    const std::string doc = "apiVersion: vorlane.dev/v1beta1\nkind: " + k + "\nmetadata: {name: [x]}\nspec: 5\n";
    auto got = ValidateBytes(k, doc, "d.yaml");
    const Error* report = reportOf(got);
    ASSERT_NE(report, nullptr) << k << ": " << got.Err.Text();
    EXPECT_TRUE(findingUnder(*report, "metadata")) << k << ": " << got.Err.Text();
    EXPECT_TRUE(findingUnder(*report, "spec")) << k << ": " << got.Err.Text();
  }
  // A Component reaches spec through a reference into its own schema; both findings still show.
  auto got = ValidateBytes("Component",
                           "apiVersion: vorlane.dev/v1beta1\nkind: Component\nmetadata: {name: a, version: 1.0.0}\n"
                           "spec: {inject: env}\n",
                           "c.yaml");
  const Error* report = reportOf(got);
  ASSERT_NE(report, nullptr) << got.Err.Text();
  std::vector<std::string> lines;
  for (const Finding& f : report->Findings) lines.push_back(f.FieldPath + ": " + f.Message);
  EXPECT_EQ(lines, (std::vector<std::string>{"metadata.labels: missing required property: labels",
                                             "spec.inject: type: got string, want array"}));
}

TEST(Envelope, EmptyDocumentsGiveNoValue) {
  for (std::string_view doc : {"", "# only a comment\n", "~\n", "null\n", "---\n", "--- !!null\n"}) {
    auto got = ValidateBytes("Release", doc, "r.yaml");
    EXPECT_TRUE(got.Value.IsAbsent()) << doc;
    const Error* report = reportOf(got);
    ASSERT_NE(report, nullptr) << doc << ": " << got.Err.Text();
    ASSERT_EQ(report->Findings.size(), 1u);
    EXPECT_EQ(report->Findings[0], (Finding{"", "", "document is empty"}));
    EXPECT_FALSE(report->Positions.has_value());
    EXPECT_TRUE(Is(report->Condition(), ErrEntityEnvelope()));
  }
}

TEST(Envelope, RetiredVersions) {
  // The retired refusal carries its own condition, one finding and its place; the schema does not run.
  auto api = ValidateBytes("Component", "kind: Component\napiVersion: vorlane.dev/v1alpha1\nspec: {bogus: 1}\n", "c.yaml");
  const Error* report = reportOf(api);
  ASSERT_NE(report, nullptr) << api.Err.Text();
  EXPECT_TRUE(Is(api.Err, ErrRetiredAPIVersion()));
  ASSERT_EQ(report->Findings.size(), 1u);
  EXPECT_EQ(report->Findings[0].FieldPath, "apiVersion");
  ASSERT_TRUE(report->Positions.has_value());
  EXPECT_EQ(report->Positions->at("apiVersion").Line, 2);
  EXPECT_EQ(report->Positions->at("apiVersion").Column, 1);
  EXPECT_EQ(report->Positions->at("apiVersion").File, "c.yaml");
  EXPECT_FALSE(api.Value.IsAbsent());  // the value comes back with the refusal

  auto abi = ValidateBytes("Plugin",
                           "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\nmetadata: {name: h, version: 1.0.0, "
                           "pluginType: cli}\nspec: {abiVersion: v1alpha1}\n",
                           "p.yaml");
  EXPECT_TRUE(Is(abi.Err, pluginabi::ErrRetiredABIVersion())) << abi.Err.Text();
  EXPECT_TRUE(Is(abi.Err, ErrEntityEnvelope()));

  // Not refused by the retired rows: a Component's spec.abiVersion, a retired value the schema
  // itself pins, and kinds whose schema pins no apiVersion.
  auto component = ValidateBytes("Component", std::string(kComponent) + "spec: {abiVersion: v1alpha1}\n", "c.yaml");
  ASSERT_NE(reportOf(component), nullptr);
  EXPECT_FALSE(Is(component.Err, pluginabi::ErrRetiredABIVersion()));
  EXPECT_NE(component.Err.Text().find("unexpected property \"abiVersion\""), std::string::npos) << component.Err.Text();
  for (const char* kind : {"VorlaneConfig", "Lockfile", "EntityLock", "PluginsTrust"}) {
    auto got = ValidateBytes(kind, "apiVersion: vorlane.dev/v1alpha1\n", "x.yaml");
    EXPECT_FALSE(Is(got.Err, ErrRetiredAPIVersion())) << kind << ": " << got.Err.Text();
  }
}

TEST(Envelope, FourFindingsPrintedAndTheRestCounted) {
  auto got = ValidateBytes("Recipe",
                           "apiVersion: vorlane.dev/v1beta1\nkind: Recipe\nmetadata: {name: 1, version: bad}\n"
                           "spec:\n  capability: 1\n  implements: 2\n  source: ./src\n  locals: 3\n",
                           "r.yaml");
  const Error* report = reportOf(got);
  ASSERT_NE(report, nullptr) << got.Err.Text();
  ASSERT_EQ(report->Findings.size(), 5u) << got.Err.Text();
  EXPECT_TRUE(got.Err.Text().ends_with(std::string("; (+1 more)") + kDefaultAdvice)) << got.Err.Text();
  EXPECT_NE(got.Err.Text().find("; 3:12: metadata.name: "), std::string::npos) << got.Err.Text();
  EXPECT_EQ(report->Positions->at("spec.locals").Line, 8);
  EXPECT_EQ(report->Positions->at("spec.locals").Column, 3);

  // A finding whose path cannot be placed prints without line and column.
  auto root = ValidateBytes("VorlaneConfig", "[1, 2]\n", "c.yaml");
  ASSERT_NE(reportOf(root), nullptr);
  EXPECT_NE(root.Err.Text().find("; (root): "), std::string::npos) << root.Err.Text();
}

TEST(Envelope, ColumnsCountCharacters) {
  // Three two-byte characters before the finding: the column counts them once each.
  auto got = ValidateBytes("Recipe",
                           "apiVersion: vorlane.dev/v1beta1\nkind: Recipe\n"
                           "metadata: {description: \"ééé\", name: web, version: 1.0.0, bogus: 1}\n"
                           "spec: {capability: helm, implements: core/web, source: ./src}\n",
                           "r.yaml");
  const Error* report = reportOf(got);
  ASSERT_NE(report, nullptr) << got.Err.Text();
  ASSERT_TRUE(report->Positions && report->Positions->contains("metadata.bogus")) << got.Err.Text();
  EXPECT_EQ(report->Positions->at("metadata.bogus").Line, 3);
  EXPECT_EQ(report->Positions->at("metadata.bogus").Column, 59);  // 62 in bytes
}

TEST(Envelope, TemplateKeysReadThroughTheFallback) {
  const std::string doc =
      "apiVersion: vorlane.dev/v1beta1\nkind: Recipe\nmetadata: {name: web, version: 1.0.0}\n"
      "spec:\n  capability: helm\n  implements: core/web\n  source: ./src\n  locals:\n    {{ .name }}: value\n";
  auto got = ValidateBytes("Recipe", doc, "r.yaml");
  EXPECT_FALSE(got.Err) << got.Err.Text();
  std::string json;
  ASSERT_FALSE(types::encodeJSONValue(json, got.Value));
  EXPECT_NE(json.find(R"("locals":{"{{template-key-0}}":"value"})"), std::string::npos) << json;

  auto tree = ParseDecodable(doc, "r.yaml");
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  const yaml::Node& spec = *(*tree)->content[0]->content[7];
  const yaml::Node& key = *spec.content[7]->content[0];
  EXPECT_EQ(key.value, "{{template-key-0}}");
  EXPECT_EQ(key.tag, "!!str");
  EXPECT_EQ(key.line, 9);
  EXPECT_EQ(key.column, 5);

  // In the fallback a merge key stays a key, and template keys are told apart by their text.
  auto merged = ValidateBytes("VorlaneConfig", "{{ x }}: 1\n{{ y }}: 2\noffline: false\n<<: {a: 1}\n", "c.yaml");
  ASSERT_FALSE(merged.Value.IsAbsent()) << merged.Err.Text();
  json.clear();
  ASSERT_FALSE(types::encodeJSONValue(json, merged.Value));
  EXPECT_EQ(json, R"({"{{template-key-0}}":1,"{{template-key-1}}":2,"offline":false,"\u003c\u003c":{"a":1}})");
}

// Each kind's cap is judged before the bytes are parsed.
TEST(Envelope, DocumentsPastTheirCapAreRefusedUnparsed) {
  struct Case {
    std::string kind;
    size_t cap;
  };
  const std::vector<Case> cases = {
      {"VorlaneConfig", 1 << 20}, {"EntityLock", 1 << 20}, {"PluginsTrust", 1 << 20},
      {"Lockfile", 8 << 20},      {"Component", 4 << 20}, {"Release", 4 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(MaxDocumentBytes(c.kind), c.cap);
    // A flow list that does not even close: past the cap it is never parsed.
    const std::string over = "[" + std::string(c.cap, 'a');
    auto got = ValidateBytes(c.kind, over, "d.yaml");
    EXPECT_EQ(got.Err.Text(), Sprintf("document envelope validation failed: envelope: d.yaml holds %d bytes, past the cap "
                                      "of %d bytes on one %s document",
                                      c.cap + 1, c.cap, c.kind));
    EXPECT_TRUE(Is(got.Err, ErrEntityEnvelope()));
    EXPECT_EQ(got.Document, nullptr);
    auto at = ValidateBytes(c.kind, "#" + std::string(c.cap - 1, 'a'), "d.yaml");
    EXPECT_EQ(at.Err.Text().find("past the cap"), std::string::npos) << at.Err.Text();
  }
}

// A key written twice is refused with the record decoders' text before the schema judges
// anything, whichever reading the document takes.
TEST(Envelope, RepeatedKeysAreRefusedFirst) {
  struct Case {
    std::string name, kind, doc, want;
  };
  const std::vector<Case> cases = {
      {"apiVersion of a Component", "Component",
       "apiVersion: vorlane.dev/v1beta1\nkind: Component\napiVersion: vorlane.dev/v1alpha1\nmetadata: {name: core/web}\n",
       "document envelope validation failed: envelope: parse c.yaml: yaml: unmarshal errors:\n"
       "  line 3: mapping key \"apiVersion\" already defined at line 1"},
      {"beside a template key", "VorlaneConfig", "{{ x }}: 1\noffline: true\noffline: false\n",
       "document envelope validation failed: envelope: parse c.yaml: yaml: unmarshal errors:\n"
       "  line 3: mapping key \"offline\" already defined at line 2"},
      {"deep, and before a schema finding", "VorlaneConfig", "nope: 1\na:\n  - {b: 1, b: 2}\n",
       "document envelope validation failed: envelope: parse c.yaml: yaml: unmarshal errors:\n"
       "  line 3: mapping key \"b\" already defined at line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ValidateBytes(c.kind, c.doc, "c.yaml");
    EXPECT_EQ(got.Err.Text(), c.want);
    EXPECT_TRUE(Is(got.Err, ErrEntityEnvelope()));
  }
  auto withheld = ValidateBytesWithholdingEvery("VorlaneConfig", "a: 1\na: 2\n", "c.yaml", " (secret)");
  EXPECT_EQ(withheld.Err.Text(), "document envelope validation failed: parse c.yaml: the parser's text is withheld (secret)");
}

TEST(Envelope, AnchorCycles) {
  auto plain = ValidateBytes("VorlaneConfig", "a: &loop {b: *loop}\n", "c.yaml");
  EXPECT_EQ(reportOf(plain), nullptr);
  EXPECT_EQ(plain.Err.Text(),
            "document envelope validation failed: envelope: parse c.yaml: anchor &loop is aliased by *loop inside its "
            "own content, so the document expands without end; point that alias at content declared outside &loop, "
            "or write the content out in full");
  auto withheld = ValidateBytesWithholdingEvery("VorlaneConfig", "a: &loop {b: *loop}\n", "c.yaml", " (secret)");
  EXPECT_EQ(withheld.Err.Text(),
            "document envelope validation failed: parse c.yaml: the parser's text is withheld (secret)");
  EXPECT_TRUE(Is(withheld.Err, ErrEntityEnvelope()));
}

TEST(Envelope, RepeatedStepIDs) {
  auto two = ValidateBytes("Recipe", recipeWithSteps({"render", "check", "render"}), "r.yaml");
  const Error* report = reportOf(two);
  ASSERT_NE(report, nullptr) << two.Err.Text();
  EXPECT_TRUE(Is(two.Err, ErrDuplicatePipelineStepID()));
  EXPECT_TRUE(Is(report->Condition(), ErrDuplicatePipelineStepID()));
  ASSERT_EQ(report->Findings.size(), 1u);
  EXPECT_EQ(report->Findings[0].FieldPath, "spec.pipeline[2].id");
  EXPECT_EQ(report->Findings[0].Message,
            "step id \"render\" is already declared at spec.pipeline[0].id (line 9, column 8)");
  ASSERT_TRUE(report->Positions.has_value());
  EXPECT_EQ(report->Positions->size(), 2u);
  EXPECT_EQ(report->Positions->at("spec.pipeline[2].id").Line, 11);

  // A third occurrence again names the first.
  auto three = ValidateBytes("Recipe", recipeWithSteps({"a", "a", "b", "a"}), "r.yaml");
  ASSERT_NE(reportOf(three), nullptr);
  ASSERT_EQ(reportOf(three)->Findings.size(), 2u);
  for (const Finding& f : reportOf(three)->Findings) {
    EXPECT_NE(f.Message.find("spec.pipeline[0].id"), std::string::npos) << f.Message;
  }

  // With a reason the id is not shown.
  auto withheld =
      ValidateBytesWithholdingEvery("Recipe", recipeWithSteps({"s3cr3t", "s3cr3t"}), "r.yaml", " (it is withheld)");
  ASSERT_NE(reportOf(withheld), nullptr) << withheld.Err.Text();
  EXPECT_EQ(reportOf(withheld)->Findings[0].Message,
            "this step's id is already declared at spec.pipeline[0].id (line 9, column 8) (it is withheld)");
  EXPECT_EQ(withheld.Err.Text().find("s3cr3t"), std::string::npos) << withheld.Err.Text();

  // The feature recipe's pipeline is checked the same way; unique ids pass.
  std::string feature = recipeWithSteps({"x", "x"});
  feature.replace(feature.find("kind: Recipe"), 12, "kind: FeatureRecipe");
  auto fr = ValidateBytes("FeatureRecipe", feature, "f.yaml");
  EXPECT_TRUE(Is(fr.Err, ErrDuplicatePipelineStepID())) << fr.Err.Text();
  EXPECT_FALSE(ValidateBytes("Recipe", recipeWithSteps({"a", "b"}), "r.yaml").Err);
}

// Whatever the bytes, the envelope answers with a report or an error, in bounded work: the
// fallback reading follows aliases, so it bounds their expansion and the nesting they build.
TEST(Envelope, BadInputIsBounded) {
  std::string laughs = "{{ x }}: 1\nl0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) laughs += (j ? ", *l" : "*l") + std::to_string(i - 1);
    laughs += "]\n";
  }
  std::string deep = "{{ x }}: 1\nd: " + std::string(150, '[') + std::string(150, ']') + "\n";
  const struct {
    const char* name;
    std::string doc;
    const char* want;
  } cases[] = {
      {"aliases that expand without measure", laughs, "excessive aliasing"},
      {"nesting past the bound", deep, "levels deep"},
      {"a key of a key", "? {a: 1}\n: {? [1]\n   : 2}\n", ""},
      {"tabs and stray bytes", "\t- \xff\xfe: [\n", "envelope: parse c.yaml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ValidateBytes("VorlaneConfig", c.doc, "c.yaml");
    ASSERT_TRUE(got.Err);
    EXPECT_TRUE(Is(got.Err, ErrEntityEnvelope()));
    EXPECT_NE(got.Err.Text().find(c.want), std::string::npos) << got.Err.Text();
  }
}

TEST(Envelope, NormalisedValues) {
  // An explicit timestamp tag normalises to RFC 3339 text.
  auto got = ValidateBytes("VorlaneConfig", "artifact_cache_dir: !!timestamp 2001-12-14t21:59:43.10-05:00\n", "c.yaml");
  EXPECT_FALSE(got.Err) << got.Err.Text();
  std::string json;
  ASSERT_FALSE(types::encodeJSONValue(json, got.Value));
  EXPECT_EQ(json, R"({"artifact_cache_dir":"2001-12-14T21:59:43-05:00"})");
  EXPECT_EQ(NormaliseYAML(types::Any(types::Timestamp{2002, 12, 14, 0, 0, 0, 0, 0, true})),
            types::Any("2002-12-14T00:00:00Z"));
  // An integer key stays under its text, and a closed schema refuses it.
  auto key = ValidateBytes("Recipe",
                           "apiVersion: vorlane.dev/v1beta1\nkind: Recipe\nmetadata: {name: web, version: 1.0.0, 1: x}\n"
                           "spec: {capability: helm, implements: core/web, source: ./src}\n",
                           "r.yaml");
  ASSERT_NE(reportOf(key), nullptr) << key.Err.Text();
  EXPECT_EQ(reportOf(key)->Findings[0].FieldPath, "metadata.1");
}

TEST(Envelope, ValidateInstance) {
  types::PlainMap doc;
  doc["offline"] = types::Any("yes");
  auto findings = ValidateInstance("VorlaneConfig", types::Any(doc));
  ASSERT_TRUE(findings.has_value()) << findings.error().Text();
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ((*findings)[0].FieldPath, "offline");
  auto withheld = ValidateInstanceWithholdingEvery("VorlaneConfig", types::Any(doc), " (held)");
  ASSERT_TRUE(withheld.has_value());
  ASSERT_EQ(withheld->size(), 1u);
  EXPECT_EQ((*withheld)[0].Message.find("yes"), std::string::npos) << (*withheld)[0].Message;
  EXPECT_TRUE((*withheld)[0].Message.ends_with(" (held)")) << (*withheld)[0].Message;
  auto unknown = ValidateInstance("Nope", types::Any(doc));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Text(), "envelope: no embedded schema for kind \"Nope\"");
}

TEST(Envelope, ValidatorsAreBuiltOncePerKindAndReason) {
  ValidateBytes("Manifest", "a: 1\n", "m.yaml");
  auto plain = cachedValidator("Manifest", "");
  ASSERT_NE(plain, nullptr);
  ValidateBytesWithholdingEvery("Manifest", "a: 1\n", "m.yaml", " (reuse test)");
  auto withheld = cachedValidator("Manifest", " (reuse test)");
  ASSERT_NE(withheld, nullptr);
  EXPECT_NE(plain, withheld);
  const size_t before = validatorBuilds();
  ValidateBytes("Manifest", "b: 2\n", "m.yaml");
  ValidateBytesWithholdingEvery("Manifest", "b: 2\n", "m.yaml", " (reuse test)");
  EXPECT_EQ(validatorBuilds(), before);
  EXPECT_EQ(cachedValidator("Manifest", ""), plain);
  EXPECT_EQ(cachedValidator("Manifest", " (reuse test)"), withheld);
}

TEST(EnvelopeConcurrency, ThreadsValidatingOneKindBuildOneValidator) {
  const std::string reason = " (concurrency test)";
  ASSERT_EQ(cachedValidator("Release", reason), nullptr);
  const size_t before = validatorBuilds();
  constexpr int kThreads = 8;
  std::vector<std::string> texts(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        auto got = ValidateBytesWithholdingEvery("Release", "spec: {bogus: 1}\n", "r.yaml", reason);
        texts[static_cast<size_t>(t)] = got.Err.Text();
      });
    }
  }
  EXPECT_EQ(validatorBuilds(), before + 1);
  for (const std::string& t : texts) EXPECT_EQ(t, texts[0]);
  EXPECT_NE(texts[0].find("(concurrency test)"), std::string::npos) << texts[0];
}

}  // namespace
}  // namespace vorlane::validator::envelope
