#include "pkg/types/annotation.h"

#include <gtest/gtest.h>

#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

Result<Annotations> read(std::string_view text) {
  Annotations m;
  if (Error err = record::UnmarshalYAML(text, m)) return std::unexpected(err);
  return m;
}

TEST(AnnotationValueTest, ReadsTextMapsAndNulls) {
  auto m = read(
      "team: payments\nreplicas: 3\nflag: true\nowner: ''\nq1: 'null'\nq2: '~'\nnone: null\nempty:\n"
      "network: {mode: bridge, mtu: 1500}\n");
  ASSERT_TRUE(m) << m.error().Text();
  EXPECT_EQ(m->Keys(), (std::vector<std::string>{"team", "replicas", "flag", "owner", "q1", "q2", "none", "empty",
                                                 "network"}));
  auto get = [&](const char* k) { return *m->Find(k); };
  EXPECT_EQ(get("team")->Scalar, "payments");
  EXPECT_EQ(get("replicas")->Scalar, "3");
  EXPECT_EQ(get("flag")->Scalar, "true");
  EXPECT_TRUE(IsScalar(get("owner")));
  EXPECT_FALSE(IsEmpty(get("owner")));
  EXPECT_EQ(get("owner")->Scalar, "");
  for (const char* k : {"q1", "q2", "none", "empty"}) {
    EXPECT_TRUE(IsEmpty(get(k))) << k;
    EXPECT_FALSE(IsScalar(get(k))) << k;
  }
  EXPECT_EQ(get("none"), nullptr);
  EXPECT_NE(get("q1"), nullptr);
  EXPECT_TRUE(IsStructured(get("network")));
  EXPECT_EQ(get("network")->Structured.Keys(), (std::vector<std::string>{"mode", "mtu"}));

  OrderedMap<std::string> scalars = ScalarOnly(*m);
  EXPECT_EQ(scalars.Keys(), (std::vector<std::string>{"team", "replicas", "flag", "owner"}));
  EXPECT_EQ(*scalars.Find("owner"), "");
  EXPECT_TRUE(ScalarOnly(Annotations{}).IsZero());

  auto out = record::MarshalYAML(*m, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "team: payments\nreplicas: \"3\"\nflag: \"true\"\nowner: \"\"\nq1: null\nq2: null\nnone: null\n"
            "empty: null\nnetwork:\n  mode: bridge\n  mtu: 1500\n");
  auto json = record::MarshalJSON(*m);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"team":{"scalar":"payments"},"replicas":{"scalar":"3"},"flag":{"scalar":"true"},)"
                   R"("owner":{"scalar":""},"q1":{},"q2":{},"none":null,"empty":null,)"
                   R"("network":{"structured":{"mode":"bridge","mtu":1500}}})");
  Annotations back;
  ASSERT_FALSE(record::UnmarshalJSON(*json, back));
  EXPECT_EQ(*record::MarshalJSON(back), *json);
}

TEST(AnnotationValueTest, RefusalsCarryLinesAndTheEnclosingKey) {
  struct Case {
    std::string_view yaml, want;
  } cases[] = {
      {"a: x\ntier: [a, b]\n",
       "under key \"tier\" (line 2): ANNOTATION_PARSE_ERROR: annotation value at line 2 must be one of: scalar "
       "string, object (map of subkeys), or null \u2014 got YAML sequence"},
      {"net:\n  mode: a\n  mode: b\n",
       "under key \"net\" (line 2): annotation value at line 2: structured decode failed: line 3: duplicate key "
       "\"mode\": a key is written once in a map"},
      {"net:\n  deep: [1, {x: [y]}]\n  ok: {a: {b: [c, 2]}}\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto m = read(c.yaml);
    if (c.want.empty()) {
      EXPECT_TRUE(m) << m.error().Text();
      continue;
    }
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().Text(), c.want);
  }
}

TEST(AnnotationValueTest, ReaderLeavesARefusedValueAlone) {
  auto doc = yaml::Parse("[a, b]");
  ASSERT_TRUE(doc);
  AnnotationValue v;
  v.Scalar = "kept";
  EXPECT_TRUE(v.UnmarshalYAML(*(*doc)->content[0]));
  EXPECT_EQ(v.Scalar, "kept");
  auto bad = yaml::Parse("{a: 1, a: 2}");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(v.UnmarshalYAML(*(*bad)->content[0]));
  EXPECT_EQ(v.Scalar, "kept");
  EXPECT_TRUE(v.Structured.IsZero());
  Error err = v.UnmarshalYAML(**doc);  // a document node is of no kind an annotation takes
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(),
            "ANNOTATION_PARSE_ERROR: annotation value at line 1 carries unsupported YAML node kind 1 (expected "
            "scalar, object, or null)");
  EXPECT_TRUE(IsEmpty(static_cast<const AnnotationValue*>(nullptr)));
}

TEST(RequiredAttachmentTypesTest, ReadsMandatesAndAdvisesOnMalformedOnes) {
  const std::string p(kRequiredTypePrefix);
  const std::string label = "the key needs a label naming the requirement, as in " + p + "database";
  const std::string type =
      "the value must be a Feature type URI of the form <publisher>/<name> in lower-case kebab segments, as in "
      "core/prometheus-exporter";
  OrderedMap<std::string> a;
  a.Set("team", "payments");
  a.Set(p + "database", "core/postgres");
  a.Set(p + "cache", "Core/Postgres");
  a.Set(p + "queue", "core/postgres:1.0.0");
  a.Set(p + "bus", "postgres");
  a.Set(p, "core/x");
  a.Set(p.substr(0, p.size() - 1), "whatever");
  a.Set("features.example.com/requiredType.db", "core/postgres");
  a.Set("features.vorlane.dev/requiredtype.db", "core/postgres");
  a.Set("vorlane.dev/requiredType.db", "core/postgres");
  std::vector<RequiredAttachmentType> want = {
      {p + "database", "database", "core/postgres", ""},
      {p + "cache", "cache", "Core/Postgres", type},
      {p + "queue", "queue", "core/postgres:1.0.0", type},
      {p + "bus", "bus", "postgres", type},
      {p, "", "core/x", label},
      {p.substr(0, p.size() - 1), "", "whatever", label},
  };
  EXPECT_EQ(RequiredAttachmentTypes(a), want);
  OrderedMap<std::string> none;
  none.Set("team", "x");
  EXPECT_TRUE(RequiredAttachmentTypes(none).empty());
}

TEST(LeafCoordinateTest, SplitAndCoverage) {
  EXPECT_EQ(SplitPillarCoordinate("values.a"), (PillarCoordinate{"values", "a", true}));
  EXPECT_EQ(SplitPillarCoordinate("infra.x.y"), (PillarCoordinate{"infra", "x.y", true}));
  for (const char* bad : {"values.", "provides.a", "Values.a", "valuesa", "infra", ""}) {
    EXPECT_EQ(SplitPillarCoordinate(bad), PillarCoordinate{}) << bad;
  }
  using Set = std::map<std::string, bool, std::less<>>;
  struct Case {
    std::string path;
    Set set;
    bool want;
  } cases[] = {
      {"db.dsn.primary", {{"db.dsn.primary", true}}, true},
      {"db.dsn.primary", {{"db.dsn", true}}, true},
      {"db.dsn.primary", {{"db", true}}, true},
      {"db.dsn.primary", {{"db.ds", true}, {"dsn", true}}, false},
      {"db.dsn", {{"db.dsn", false}, {"db", false}}, false},
      {"", {{"", true}}, false},
      {"a", {}, false},
      {"a..b", {{"a.", true}}, true},
      {"a..b", {{"a", true}}, true},
      {".a", {{".a", true}}, true},
      {".a", {{"", true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathCoveredBy(c.path, c.set), c.want);
  }
  EXPECT_FALSE(PathCoveredBy("a", nullptr));
}

}  // namespace
}  // namespace vorlane::types
