#include "pkg/types/importable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "internal/authoredshape/authoredshape.h"
#include "pkg/types/conditions.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

const std::string kTestdata = VORLANE_SOURCE_DIR "/pkg/types/testdata";

// The entries as a recipe's artifacts map holds them, read from one document.
Result<OrderedMap<ArtifactEntry>> readArtifacts(std::string_view text) {
  OrderedMap<ArtifactEntry> m;
  if (Error err = record::UnmarshalYAML(text, m)) return std::unexpected(err);
  return m;
}

TEST(ArtifactEntryTest, ReadsTheThreeModes) {
  auto m = readArtifacts(
      "deploy.yaml: |\n  kind: Deployment\n  name: x\nport: 8080\nflag: true\nlocal: {$import: ./my file.yaml}\n"
      "lib: {$import: 'Shared:1.0.0#/artifacts/rbac'}\noci: {$import: oci://registry/x}\nnone:\nblank: ''\n"
      "noTarget: {$import: ''}\n");
  ASSERT_TRUE(m) << m.error().Text();
  auto e = [&](const char* k) { return *m->Find(k); };
  EXPECT_EQ(e("deploy.yaml").Inline, "kind: Deployment\nname: x\n");
  EXPECT_EQ(e("port").Inline, "8080");
  EXPECT_EQ(e("flag").Inline, "true");
  EXPECT_EQ(e("local").Import, "./my file.yaml");
  EXPECT_EQ(e("local").AuthoredImport, "./my file.yaml");
  EXPECT_FALSE(e("local").IsLibraryImport());
  EXPECT_TRUE(e("lib").IsLibraryImport());
  EXPECT_FALSE(e("lib").HasOCIPrefix());
  EXPECT_TRUE(e("oci").HasOCIPrefix());
  EXPECT_FALSE(e("oci").IsLibraryImport());
  for (const char* k : {"none", "blank", "noTarget"}) {
    EXPECT_TRUE(e(k).IsEmpty()) << k;
    auto text = e(k).Text();
    ASSERT_TRUE(text) << k;
    EXPECT_EQ(*text, "");
  }
  ArtifactEntry other;
  other.Import = "Shared#/mappings/x";
  EXPECT_FALSE(other.IsLibraryImport());
  other.Import = "#/artifacts/x";
  EXPECT_FALSE(other.IsLibraryImport());
  other.Import = "Shared#/artifacts/x";
  EXPECT_TRUE(other.IsLibraryImport());

  // Written back: literal blocks for several lines, the anchored target, nothing for empties.
  m->Find("local")->Import = "/work/recipes/my file.yaml";
  auto out = record::MarshalYAML(*m, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "deploy.yaml: |\n  kind: Deployment\n  name: x\nport: \"8080\"\nflag: \"true\"\n"
            "local:\n  $import: /work/recipes/my file.yaml\nlib:\n  $import: Shared:1.0.0#/artifacts/rbac\n"
            "oci:\n  $import: oci://registry/x\nnone: null\nblank: null\nnoTarget: null\n");
  // In JSON an entry is an empty object, whatever it holds, and reads any object.
  auto json = record::MarshalJSON(*m);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->substr(0, 30), R"({"deploy.yaml":{},"port":{},"f)");
  OrderedMap<ArtifactEntry> back;
  ASSERT_FALSE(record::UnmarshalJSON(R"({"a":{"Inline":"x"},"b":null})", back));
  EXPECT_TRUE(back.Find("a")->IsEmpty());
  EXPECT_TRUE(record::UnmarshalJSON(R"({"a":"text"})", back));
}

TEST(ArtifactEntryTest, RefusesOtherShapesWithTheirLines) {
  struct Case {
    std::string_view yaml, want;
    bool whitespace;
  } cases[] = {
      {"a: x\nb: {}\n", "under key \"b\" (line 2): %s: got 0 keys at line 2", false},
      {"b: {$import: x, other: y}\n", "under key \"b\" (line 1): %s: got 2 keys at line 1", false},
      {"b:\n  path: x\n", "under key \"b\" (line 2): %s: got key \"path\" at line 2", false},
      {"b:\n  $import: [x]\n", "under key \"b\" (line 2): %s: $import value must be a string scalar at line 2", false},
      {"b:\n  - x\n", "under key \"b\" (line 2): %s: line 2: a list is written where text or a map is expected", false},
      {"b: {$import: 'Shared#/artifacts/my entry'}\n",
       "under key \"b\" (line 1): %s: $import target \"Shared#/artifacts/my entry\" at line 1", true},
      {"b: {$import: \"./dir#1/a b\"}\n", "under key \"b\" (line 1): %s: $import target \"./dir#1/a b\" at line 1",
       true},
      {"b: {$import: \"Shared#/artifacts/x\\n\"}\n",
       "under key \"b\" (line 1): %s: $import target \"Shared#/artifacts/x\\n\" at line 1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto m = readArtifacts(c.yaml);
    ASSERT_FALSE(m);
    const Error condition = c.whitespace ? ErrLibraryReferenceWhitespace() : ErrArtifactEntryShape();
    EXPECT_EQ(m.error().Text(), Sprintf(c.want, condition.Text()));
    EXPECT_TRUE(Is(m.error(), condition));
    EXPECT_EQ(Is(m.error(), ErrArtifactEntryShape()), !c.whitespace);
    // The plain-words rewording leaves the entry's own words alone.
    EXPECT_EQ(authoredshape::DescribeYAMLDecodeError(m.error()).Text(), m.error().Text());
  }
  // A refused entry keeps what it held.
  auto doc = yaml::Parse("[x]");
  ASSERT_TRUE(doc);
  ArtifactEntry e;
  e.Inline = "kept";
  EXPECT_TRUE(e.UnmarshalYAML(*(*doc)->content[0]));
  EXPECT_EQ(e.Inline, "kept");
}

TEST(ArtifactEntryTest, TextReadsOnlyRegularFiles) {
  ArtifactEntry e;
  e.Import = kTestdata + "/artifact.yaml";
  auto text = e.Text();
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text, "kind: ConfigMap\nname: {{ .name }}\n");
  e.Inline = "inline wins";
  EXPECT_EQ(*e.Text(), "inline wins");
  e.Inline.clear();

  e.Import = kTestdata + "/missing.yaml";
  ASSERT_FALSE(e.Text());
  EXPECT_EQ(e.Text().error().Text(), "open " + e.Import + ": no such file or directory");
  e.Import = kTestdata;
  ASSERT_FALSE(e.Text());
  EXPECT_EQ(e.Text().error().Text(), "read " + kTestdata + ": is a directory");

  const std::string dir = ::testing::TempDir() + "/artifact_text";
  std::filesystem::create_directories(dir);
  const std::string fifo = dir + "/pipe";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  e.Import = fifo;
  ASSERT_FALSE(e.Text());
  EXPECT_EQ(e.Text().error().Text(), "open " + fifo + ": not a regular file");
  const std::string big = dir + "/big";
  {
    std::ofstream f(big, std::ios::binary);
    f.seekp(kMaxArtifactFileBytes);
    f.put('x');
  }
  e.Import = big;
  ASSERT_FALSE(e.Text());
  EXPECT_EQ(e.Text().error().Text(), "read " + big + ": the file is larger than the cap of 16777216 bytes");
  std::filesystem::remove_all(dir);
}

TEST(ArtifactLibraryEntryTest, ReadsBundles) {
  ArtifactLibrary lib;
  ASSERT_FALSE(record::UnmarshalYAML(R"(apiVersion: vorlane.dev/v1beta1
kind: ArtifactLibrary
metadata:
  name: Shared
  version: 1.0.0
spec:
  artifacts:
    Rbac:
      rbac/role.yaml: |
        kind: Role
      binding.yaml: first
      rbac/role.yaml: |
        kind: ClusterRole
      empty:
)",
                                     lib));
  const ArtifactLibraryEntry* rbac = lib.Spec.Artifacts.Find("Rbac");
  ASSERT_NE(rbac, nullptr);
  EXPECT_EQ(rbac->Files.Keys(), (std::vector<std::string>{"rbac/role.yaml", "binding.yaml", "empty"}));
  EXPECT_EQ(*rbac->Files.Find("rbac/role.yaml"), "kind: ClusterRole\n");
  EXPECT_EQ(*rbac->Files.Find("empty"), "");
  auto out = record::MarshalYAML(lib, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "apiVersion: vorlane.dev/v1beta1\nkind: ArtifactLibrary\nmetadata:\n  name: Shared\n  version: 1.0.0\n"
            "spec:\n  artifacts:\n    Rbac:\n      rbac/role.yaml: |\n        kind: ClusterRole\n"
            "      binding.yaml: first\n      empty: \"\"\n");
  EXPECT_EQ(*record::MarshalJSON(lib.Spec), R"({"artifacts":{"Rbac":{}}})");
  EXPECT_EQ(*record::MarshalYAML(ArtifactLibraryEntry{}), "null\n");

  struct Case {
    std::string_view yaml, want;
  } cases[] = {
      {"A: text\n", "under key \"A\" (line 1): %s: line 1: text is written where a map is expected"},
      {"A: [x]\n", "under key \"A\" (line 1): %s: line 1: a list is written where a map is expected"},
      {"A:\n  f.yaml:\n    kind: x\n", "under key \"A\" (line 2): %s: file \"f.yaml\": line 3: a map is written "
                                      "where text is expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    OrderedMap<ArtifactLibraryEntry> m;
    Error err = record::UnmarshalYAML(c.yaml, m);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), Sprintf(c.want, ErrArtifactLibraryEntryShape().Text()));
    EXPECT_TRUE(Is(err, ErrArtifactLibraryEntryShape()));
  }
}

TEST(ParametersBlockTest, ReadsInlineOrOneImport) {
  struct Release {
    ParametersBlock Parameters;
  };
  ParametersBlock inl;
  ASSERT_FALSE(record::UnmarshalYAML("b: 1\na: {$import: x, c: [1, 2]}\n", inl));
  EXPECT_EQ(inl.Inline.Keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(inl.Import, "");
  EXPECT_EQ(*record::MarshalYAML(inl, 2), "b: 1\na:\n  $import: x\n  c:\n    - 1\n    - 2\n");
  ParametersBlock imp;
  ASSERT_FALSE(record::UnmarshalYAML("$import: ./params.yaml\n", imp));
  EXPECT_EQ(imp.Import, "./params.yaml");
  EXPECT_TRUE(imp.Inline.IsZero());
  EXPECT_EQ(*record::MarshalYAML(imp), "$import: ./params.yaml\n");
  EXPECT_EQ(*record::MarshalYAML(ParametersBlock{}), "null\n");
  EXPECT_EQ(*record::MarshalJSON(inl), "{}");
  EXPECT_TRUE(ParametersBlock{}.IsEmpty());

  struct Case {
    std::string_view yaml, want;
  } cases[] = {
      {"$import: x\nother: 1\n", "%s: $import: must be the only key (got 2 keys) at line 1"},
      {"$import: [x]\n", "%s: $import value must be a string scalar at line 1"},
      {"just text\n", "%s: line 1: text is written where a map is expected"},
      {"- x\n", "%s: line 1: a list is written where a map is expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    ParametersBlock p = inl;
    Error err = record::UnmarshalYAML(c.yaml, p);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), Sprintf(c.want, ErrParametersShape().Text()));
    EXPECT_TRUE(Is(err, ErrParametersShape()));
    EXPECT_EQ(p, inl);
  }
  ParametersBlock dup;
  Error err = record::UnmarshalYAML("a: 1\na: 2\n", dup);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "line 2: duplicate key \"a\": a key is written once in a map");
}

Any yamlValue(std::string_view text) {
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc);
  auto v = decodeYAMLValue<Any>(*(*doc)->content[0], 0);
  EXPECT_TRUE(v);
  return v ? *v : Any();
}

TEST(ParameterContractTest, DecodesTheTypedForm) {
  ParameterContract c;
  ASSERT_FALSE(DecodeParameterContract(
      yamlValue("type: object\ndefault: {z: 1, a: 2}\nenum: [a, 1, 1.5]\nmin: 0\nminLength: 0\nrequired: true\n"
                "extra: ignored\nproperties: {b: {type: string}, a: {type: integer}}\nitems: {type: string}\n"),
      &c));
  EXPECT_EQ(c.Type, "object");
  EXPECT_TRUE(c.Required);
  ASSERT_TRUE(c.MinLength);
  EXPECT_EQ(*c.MinLength, 0);
  EXPECT_FALSE(c.MaxLength);
  EXPECT_EQ(c.Enum, (List{Any("a"), Any(int64_t(1)), Any(1.5)}));
  ASSERT_TRUE(c.Default.Is<PlainMap>());
  EXPECT_EQ(c.Properties.Keys(), (std::vector<std::string>{"b", "a"}));
  ASSERT_TRUE(c.Items.Is<PlainMap>());
  ParameterContract nested;
  EXPECT_FALSE(DecodeParameterContract(c.Items, &nested));
  EXPECT_EQ(nested.Type, "string");
  ParameterContract fromProperty;
  EXPECT_FALSE(DecodeParameterContract(*c.Properties.Find("a"), &fromProperty));
  EXPECT_EQ(fromProperty.Type, "integer");

  // The untyped members write back as they are held, plain maps with sorted keys.
  auto yamlOut = record::MarshalYAML(c, 2);
  ASSERT_TRUE(yamlOut);
  EXPECT_EQ(*yamlOut,
            "type: object\ndefault:\n  a: 2\n  z: 1\nenum:\n  - a\n  - 1\n  - 1.5\nmin: 0\nminLength: 0\n"
            "required: true\nitems:\n  type: string\nproperties:\n  b:\n    type: string\n  a:\n    type: integer\n");
  auto json = record::MarshalJSON(c);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"type":"object","default":{"a":2,"z":1},"enum":["a",1,1.5],"min":0,"minLength":0,)"
                   R"("required":true,"items":{"type":"string"},"properties":{"b":{"type":"string"},)"
                   R"("a":{"type":"integer"}}})");
  // From JSON, untyped objects are plain maps and numbers doubles; properties keeps its order.
  ParameterContract back;
  ASSERT_FALSE(record::UnmarshalJSON(R"({"default":{"z":1,"a":2.50},"enum":[1,"x"],"max":3,"properties":{"z":{},"a":{}}})",
                                     back));
  ASSERT_TRUE(back.Default.Is<PlainMap>());
  EXPECT_EQ(*back.Default.As<PlainMap>(), (PlainMap{{"a", Any(2.5)}, {"z", Any(1.0)}}));
  EXPECT_EQ(back.Enum, (List{Any(1.0), Any("x")}));
  EXPECT_EQ(back.Max, Any(3.0));
  EXPECT_EQ(back.Properties.Keys(), (std::vector<std::string>{"z", "a"}));
  EXPECT_TRUE(record::UnmarshalJSON(R"({"enum":{"a":1}})", back));
}

TEST(ParameterContractTest, RefusesBareScalarsAndWrongTypesAndClearsTheOutput) {
  const std::string bare =
      "the typed-contract form is required here. Use '{ type: <type>, default: <value> }' rather than the "
      "bare-scalar shorthand.";
  for (const Any& v : {Any(int64_t(5)), Any("text"), Any(List{Any(1.0)}), Any()}) {
    ParameterContract c;
    c.Type = "stale";
    Error err = DecodeParameterContract(v, &c);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), bare);
    EXPECT_EQ(c, ParameterContract{});
  }
  ParameterContract c;
  c.Type = "stale";
  Error err = DecodeParameterContract(yamlValue("type: string\nminLength: '5'\n"), &c);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "decode typed-contract: line 2: text `5` is written where a number is expected");
  EXPECT_EQ(c, ParameterContract{});
  err = DecodeParameterContract(yamlValue("required: maybe\n"), &c);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "decode typed-contract: line 1: text `maybe` is written where a true/false value is expected");
  err = DecodeParameterContract(yamlValue("properties: {a: 1}\ntype: [x]\n"), &c);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().substr(0, 21), "decode typed-contract");
  // A plain map, as a nested contract read from JSON arrives.
  ASSERT_FALSE(DecodeParameterContract(Any(PlainMap{{"type", Any("number")}, {"min", Any(1.5)}}), &c));
  EXPECT_EQ(c.Type, "number");
  EXPECT_EQ(c.Min, Any(1.5));
}

}  // namespace
}  // namespace vorlane::types
