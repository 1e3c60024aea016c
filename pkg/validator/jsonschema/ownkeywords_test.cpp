// The system's own keywords: conditional schemas and predicates, their truth, their dots, the
// paths they pass over, and their failures.

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

using testsupport::anyOf;
using testsupport::findingsOf;
using testsupport::validatorOf;

using Lines = std::vector<std::string>;

// Authored YAML gives integers where JSON gives number texts; the predicates compare numbers.
types::Any withInts(const types::Any& v) {
  if (const auto* n = v.As<types::NumberText>()) {
    if (n->Text.find_first_of(".eE") == std::string::npos) return types::Any(static_cast<int64_t>(std::stoll(n->Text)));
    return v;
  }
  if (const auto* m = v.As<types::MapRef>(); m != nullptr && *m) {
    auto out = std::make_shared<types::OrderedMap<types::Any>>();
    for (const std::string& k : (*m)->Keys()) out->Set(k, withInts(*(*m)->Find(k)));
    return types::Any(out);
  }
  if (const auto* l = v.As<types::List>()) {
    types::List out;
    for (const types::Any& e : *l) out.push_back(withInts(e));
    return types::Any(std::move(out));
  }
  return v;
}

Lines yamlFindingsOf(const Validator* v, std::string_view document, const Context* ctx = nullptr) {
  auto r = v->Validate(withInts(anyOf(document)), ctx);
  if (!r) return {"error: " + r.error().Text()};
  return testsupport::lines(*r);
}

TEST(PredicateTest, TruthOfTheOutput) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},        {"  \n ", false},   {"true", true},    {"True", true},     {"TRUE", true},
      {"false", false},   {"False", false},   {"FALSE", false},  {" false ", false}, {"0", false},
      {"0.0", false},     {"-0", false},      {"1", true},       {"2.5", true},      {"no", true},
      {"off", true},      {"tRUE", true},     {"fAlse", true},   {"<no value>", true},
  };
  for (const auto& [text, want] : cases) {
    tmpl::Template t("when");
    t.Funcs(predicateFuncs());
    ASSERT_FALSE(t.Parse(std::string("{{ `") + text + "` }}"));
    auto got = evaluateTemplate(t, nullptr, nullptr);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, want) << "\"" << text << "\"";
  }
}

TEST(PredicateTest, ParametersAreBoundPerEvaluation) {
  tmpl::Template t("validate");
  t.Funcs(predicateFuncs());
  ASSERT_FALSE(t.Parse(R"({{ and (eq (param "env") "prod") (hasKey parameters "env") (not (param "missing")) }})"));
  types::PlainMap prod{{"env", types::Any("prod")}};
  types::PlainMap dev{{"env", types::Any("dev")}};
  EXPECT_TRUE(*evaluateTemplate(t, nullptr, &prod));
  EXPECT_FALSE(*evaluateTemplate(t, nullptr, &dev));
  EXPECT_FALSE(*evaluateTemplate(t, nullptr, nullptr));
  // The template kept by the caller still has its placeholders.
  std::string out;
  ASSERT_FALSE(t.Execute(out, tmpl::Value()));
  EXPECT_EQ(out, "false");
}

constexpr const char* kMode = R"({
  "type": "object",
  "properties": {
    "spec": {
      "type": "object",
      "properties": {
        "kind": {"type": "string"},
        "mode": {
          "x-vorlane-when": "{{ eq .kind \"server\" }}",
          "type": "string",
          "enum": ["a", "b"],
          "else": {"type": "integer"}
        },
        "port": {
          "type": "integer",
          "x-vorlane-validate": "{{ lt . 65536 }}",
          "x-vorlane-validateMessage": "port must be below 65536"
        },
        "count": {"x-vorlane-validate": "{{ gt . 0 }}", "x-vorlane-validateMessage": ""}
      }
    }
  }
})";

TEST(PredicateTest, ConditionalAndPredicatePositions) {
  auto v = validatorOf(kMode);
  struct Case {
    const char* doc;
    Lines want;
  };
  const Case cases[] = {
      // The dot of a when is the holding object: for a server the schema applies.
      {R"({"spec":{"kind":"server","mode":"c"}})", {"spec.mode|validation|enum: \"c\" is not one of [\"a\",\"b\"]"}},
      // Otherwise its findings are dropped and else applies instead.
      {R"({"spec":{"kind":"client","mode":"c"}})", {"spec.mode|validation|type: got string, want integer"}},
      {R"({"spec":{"kind":"client","mode":3}})", {}},
      // The dot of a validate is the value itself; an empty message gives the default one.
      {R"({"spec":{"port":70000,"count":0}})",
       {"spec.count|x-vorlane-validate|x-vorlane-validate predicate failed",
        "spec.port|x-vorlane-validate|port must be below 65536"}},
      // An absent value is not judged.
      {R"({"spec":{}})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(yamlFindingsOf(v.get(), c.doc), c.want) << c.doc;
}

TEST(PredicateTest, SkipPredicates) {
  auto v = validatorOf(kMode);
  Context skip;
  skip.SkipPredicates = true;
  EXPECT_EQ(yamlFindingsOf(v.get(), R"({"spec":{"kind":"server","mode":"c","port":70000}})", &skip), Lines{});
  EXPECT_EQ(findingsOf(v.get(), R"({"spec":{"kind":1,"mode":"c"}})", &skip),
            Lines{"spec.kind|validation|type: got integer, want string"});
}

TEST(PredicateTest, PassedOverPathsAndAbsentValues) {
  // A false conditional at spec passes over everything below it (the failing index below would
  // end the validation if it ran) but not over a sibling whose name merely begins the same.
  auto v = validatorOf(R"({
    "properties": {
      "spec": {
        "x-vorlane-when": "{{ .enabled }}",
        "properties": {"x": {"properties": {"y": {"x-vorlane-when": "{{ index . \"nope\" }}"}}}}
      },
      "specification": {"x-vorlane-validate": "{{ eq . \"ok\" }}"},
      "enabled": {}
    }
  })");
  EXPECT_EQ(findingsOf(v.get(), R"({"enabled":false,"spec":{"x":{"y":1}},"specification":"no"})"),
            Lines{"specification|x-vorlane-validate|x-vorlane-validate predicate failed"});

  // An absent value with nothing reported under it is not evaluated at all.
  auto absent = validatorOf(R"({"properties":{"a":{"x-vorlane-when":"{{ index . \"nope\" }}"}}})");
  EXPECT_EQ(findingsOf(absent.get(), "{}"), Lines{});
  // With a finding under it, it is evaluated: here the strict index fails the validation.
  auto required = validatorOf(R"({"required":["a"],"properties":{"a":{"x-vorlane-when":"{{ index . \"nope\" }}"}}})");
  auto r = required->Validate(anyOf("{}"), nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(errors::ShortCodeOf(r.error()), "E0216");
  EXPECT_EQ(r.error().Text(),
            "validator/jsonschema: x-vorlane extension evaluation failed (at a, keyword \"x-vorlane-when\", template "
            "evaluation: template: when:1:3: executing \"when\" at <index . \"nope\">: error calling index: template "
            "indexes a map with a key the map does not hold (key \"nope\"). read a key that may be absent through a "
            "function that tests for it first, such as optional, get or hasKey)");
  // A false conditional drops the missing-property finding made for it.
  auto optional = validatorOf(R"({"required":["a"],"properties":{"a":{"x-vorlane-when":"{{ .on }}"},"on":{}}})");
  EXPECT_EQ(findingsOf(optional.get(), R"({"on":false})"), Lines{});
  EXPECT_EQ(findingsOf(optional.get(), R"({"on":true})"), Lines{"a|required|missing required property: a"});
  // A member the dot lacks prints <no value>, which is true.
  EXPECT_EQ(findingsOf(optional.get(), "{}"), Lines{"a|required|missing required property: a"});
}

TEST(PredicateTest, RootConditionalAndParameters) {
  auto v = validatorOf(R"({"x-vorlane-when":"{{ eq (param \"strict\") true }}","required":["a"],"properties":{"a":{}}})");
  Context strict;
  strict.Parameters["strict"] = types::Any(true);
  EXPECT_EQ(findingsOf(v.get(), "{}", &strict), Lines{"a|required|missing required property: a"});
  // Without parameters the root is passed over, every finding with it.
  EXPECT_EQ(findingsOf(v.get(), "{}"), Lines{});
  auto failing = validatorOf(R"({"properties":{"a":{"x-vorlane-validate":"{{ index (parameters) \"k\" }}"}}})");
  auto r = failing->Validate(anyOf(R"({"a":1})"), nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Text().find("(at a, keyword \"x-vorlane-validate\", template evaluation: "), std::string::npos)
      << r.error().Text();
}

TEST(PredicateTest, KeywordsInsideItemsHaveNoEffect) {
  auto v = validatorOf(R"({"items":{"x-vorlane-validate":"false","x-vorlane-when":"false","type":"integer"},
                           "contains":{"x-vorlane-validate":"false"}})");
  EXPECT_EQ(findingsOf(v.get(), "[1,2]"), Lines{});
  EXPECT_EQ(findingsOf(v.get(), R"(["x"])"), Lines{"[0]|validation|type: got string, want integer"});
}

// A keyword inside a definition acts where the definition is referred to, and nowhere else.
TEST(PredicateTest, KeywordsInsideDefinitions) {
  struct Case {
    const char* name;
    const char* schema;
    const char* doc;
    Lines want;
  };
  const Case cases[] = {
      {"a false when in a definition nothing refers to drops nothing",
       R"({"properties":{"a":{"type":"integer"}},"$defs":{"X":{"x-vorlane-when":"false"}}})", R"({"a":"x"})",
       {"a|validation|type: got string, want integer"}},
      {"the same under the older name",
       R"({"properties":{"a":{"type":"integer"}},"definitions":{"X":{"x-vorlane-when":"false"}}})", R"({"a":"x"})",
       {"a|validation|type: got string, want integer"}},
      {"a false when in a referred definition acts at the referring position only",
       R"({"properties":{"a":{"type":"integer"},"p":{"$ref":"#/$defs/P"}},"$defs":{"P":{"x-vorlane-when":"false","type":"integer"}}})",
       R"({"a":"x","p":"y"})", {"a|validation|type: got string, want integer"}},
      {"a predicate in a definition acts at every position referring to it",
       R"({"properties":{"p":{"$ref":"#/$defs/P"},"q":{"$ref":"#/$defs/P"}},"$defs":{"P":{"x-vorlane-validate":"{{ .ok }}","x-vorlane-validateMessage":"not ok"}}})",
       R"({"p":{"ok":false},"q":{"ok":false}})", {"p|x-vorlane-validate|not ok", "q|x-vorlane-validate|not ok"}},
      {"a definition referring to itself is followed once",
       R"({"properties":{"t":{"$ref":"#/$defs/T"}},"$defs":{"T":{"x-vorlane-validate":"{{ .ok }}","properties":{"t":{"$ref":"#/$defs/T"}}}}})",
       R"({"t":{"ok":false,"t":{"ok":false}}})", {"t|x-vorlane-validate|x-vorlane-validate predicate failed"}},
      {"then and else read the document's definitions",
       R"({"properties":{"k":{},"a":{"x-vorlane-when":"{{ eq .k \"on\" }}","then":{"$ref":"#/$defs/N"},"else":{"$ref":"#/$defs/S"}}},"$defs":{"N":{"type":"integer"},"S":{"type":"string"}}})",
       R"({"k":"off","a":1})", {"a|validation|type: got integer, want string"}},
  };
  for (const Case& c : cases) {
    auto v = validatorOf(c.schema);
    EXPECT_EQ(findingsOf(v.get(), c.doc), c.want) << c.name;
  }
}

TEST(PredicateTest, ElseFormatsAndWithholding) {
  auto v = validatorOf(R"({"properties":{"on":{},"key":{"x-vorlane-when":"{{ .on }}","else":{"format":"uuid","x-vorlane-sensitive":true,"minLength":40}}}})",
                       {WithholdSensitiveValues()});
  EXPECT_EQ(findingsOf(v.get(), R"({"on":false,"key":"secret"})"),
            (Lines{"key|format|format: <redacted> does not satisfy format \"uuid\" (the value is withheld because the "
                   "schema declares it sensitive)",
                   "key|validation|minLength: <redacted> does not satisfy minLength 40 (the value is withheld because the "
                   "schema declares it sensitive)"}));
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
