#include "pkg/types/uses.h"

#include <gtest/gtest.h>

#include <functional>

#include "pkg/types/aggregate.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

// Reads text as T from YAML and writes it back; the error text when the reading fails.
template <class T>
std::string usesYamlThrough(std::string_view text) {
  T v{};
  if (Error err = record::UnmarshalYAML(text, v)) return "error: " + err.Text();
  auto out = record::MarshalYAML(v, 2);
  if (!out) return "write error: " + out.error().Text();
  return *out;
}

template <class T>
std::string usesJsonThrough(std::string_view text) {
  T v{};
  if (Error err = record::UnmarshalJSON(text, v)) return "error: " + err.Text();
  auto out = record::MarshalJSON(v);
  if (!out) return "write error: " + out.error().Text();
  return *out;
}

using Uses = OrderedMap<UsesSocketValue>;
using FeatureUses = OrderedMap<FeatureUsesSocketValue>;
using Components = OrderedMap<ComponentInstance>;

struct UsesCase {
  std::string name;
  std::function<std::string(std::string_view)> through;
  std::string text;
  std::string want;
};

TEST(UsesYAML, ReadsAndWritesBack) {
  const UsesCase cases[] = {
      {"short form", usesYamlThrough<Uses>, "db: [postgres]\n", "db:\n  - postgres\n"},
      {"long form", usesYamlThrough<Uses>, "db: {primary: {target: postgres}}\n", "db:\n  primary:\n    target: postgres\n"},
      {"long form keeps key order", usesYamlThrough<Uses>,
       "db:\n  replica: {target: pg-r, values: {z: 1, a: 2}}\n  primary: {target: pg}\n",
       "db:\n  replica:\n    target: pg-r\n    values:\n      z: 1\n      a: 2\n  primary:\n    target: pg\n"},
      {"empty scalar", usesYamlThrough<Uses>, "db: ''\n", "db: null\n"},
      {"null", usesYamlThrough<Uses>, "db:\n", "db: null\n"},
      {"empty list", usesYamlThrough<Uses>, "db: []\n", "db: null\n"},
      {"empty map", usesYamlThrough<Uses>, "db: {}\n", "db: null\n"},
      {"scalar items as text, null as empty", usesYamlThrough<Uses>, "db: [1, true, ~]\n",
       "db:\n  - \"1\"\n  - \"true\"\n  - \"\"\n"},
      {"null alias entry is empty", usesYamlThrough<Uses>, "db: {primary: ~}\n", "db:\n  primary: {}\n"},
      {"undeclared entry keys passed over", usesYamlThrough<Uses>, "db: {p: {target: x, extra: 1}}\n",
       "db:\n  p:\n    target: x\n"},
      {"connection attachments", usesYamlThrough<Uses>,
       "db: {p: {target: x, features: {credential: {type: core/secret, values: {k: v}}}}}\n",
       "db:\n  p:\n    target: x\n    features:\n      credential:\n        type: core/secret\n        values:\n"
       "          k: v\n"},
      {"bare-string target", usesYamlThrough<Uses>, "db:\n  primary: postgres\n",
       "error: under key \"db\" (line 2): UsesSocketValue: decoding verbose form at line 2: under key \"primary\" "
       "(line 2): VerboseUsesEntry: bare-string target at line 2; an alias maps to an entry object — use {target: "
       "\"postgres\"}"},
      {"entry written as a list", usesYamlThrough<Uses>, "db:\n  primary: [a]\n",
       "error: under key \"db\" (line 2): UsesSocketValue: decoding verbose form at line 2: under key \"primary\" "
       "(line 2): VerboseUsesEntry: expected scalar or mapping at line 2, got kind 2"},
      {"socket written as text", usesYamlThrough<Uses>, "db: postgres\n",
       "error: under key \"db\" (line 1): UsesSocketValue: expected sequence or mapping at line 1, got scalar "
       "\"postgres\""},
      {"list item that is a list", usesYamlThrough<Uses>, "db:\n  - [a]\n",
       "error: under key \"db\" (line 2): UsesSocketValue: decoding compact form at line 2: yaml: "
       "unmarshal errors:\n  line 2: cannot unmarshal !!seq into string"},
      {"repeated alias", usesYamlThrough<Uses>, "db:\n  p: {target: a}\n  p: {target: b}\n",
       "error: under key \"db\" (line 2): UsesSocketValue: decoding verbose form at line 2: line 3: duplicate key "
       "\"p\": a key is written once in a map"},
      {"repeated socket", usesYamlThrough<Uses>, "db: [a]\ndb: [b]\n",
       "error: line 2: duplicate key \"db\": a key is written once in a map"},
      {"repeated values key", usesYamlThrough<Uses>, "db:\n  p:\n    values: {a: 1, a: 2}\n",
       "error: under key \"db\" (line 2): UsesSocketValue: decoding verbose form at line 2: under key \"p\" (line 3): "
       "VerboseUsesEntry: decoding map form at line 3: line 3: duplicate key \"a\": a key is written once in "
       "a map"},
      {"feature socket bare-string target", usesYamlThrough<FeatureUses>, "db: {p: x}\n",
       "error: under key \"db\" (line 1): FeatureUsesSocketValue: decoding verbose form at line 1: under key \"p\" "
       "(line 1): FeatureUsesEntry: bare-string target at line 1; an alias maps to an entry object — use {target: "
       "\"x\"}"},
      {"feature socket scalar", usesYamlThrough<FeatureUses>, "db: x\n",
       "error: under key \"db\" (line 1): FeatureUsesSocketValue: expected sequence or mapping at line 1, got scalar "
       "\"x\""},
      {"feature entry passes over features", usesYamlThrough<FeatureUses>, "db: {p: {target: x, features: {a: {}}}}\n",
       "db:\n  p:\n    target: x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.through(c.text), c.want) << c.name;
}

TEST(InjectYAML, ReadsAndWritesBack) {
  const UsesCase cases[] = {
      {"mechanisms in canonical order, custom in authored order", usesYamlThrough<Components>,
       "api:\n  type: core/api\n  inject:\n    zeta: [{in: Z, from: z}]\n    arg: [{in: --a, from: a}]\n    alpha: []\n"
       "    env: [{value: v, in: PORT}]\n",
       "api:\n  type: core/api\n  inject:\n    env:\n      - in: PORT\n        value: v\n    arg:\n      - from: a\n"
       "        in: --a\n    zeta:\n      - from: z\n        in: Z\n    alpha: []\n"},
      {"env null is absent, custom null kept", usesYamlThrough<Components>,
       "api:\n  type: t\n  inject:\n    env: ~\n    audit: ~\n", "api:\n  type: t\n  inject:\n    audit: null\n"},
      {"inject null leaves the block absent", usesYamlThrough<Components>, "api:\n  type: t\n  inject: ~\n",
       "api:\n  type: t\n"},
      {"empty block", usesYamlThrough<Components>, "api:\n  type: t\n  inject: {}\n", "api:\n  type: t\n  inject: {}\n"},
      {"a mechanism named all is read", usesYamlThrough<Components>, "api:\n  type: t\n  inject: {all: []}\n",
       "api:\n  type: t\n  inject:\n    all: []\n"},
      {"env twice after a null", usesYamlThrough<Components>, "api:\n  type: t\n  inject:\n    env: ~\n    env: []\n",
       "error: under key \"api\" (line 2): InjectBlock: duplicate mechanism key \"env\" at line 5"},
      {"inject written as a list", usesYamlThrough<Components>, "api:\n  type: t\n  inject: []\n",
       "error: under key \"api\" (line 2): InjectBlock: expected mapping node, got kind 2 at line 3"},
      {"connection inject", usesYamlThrough<Uses>, "db:\n  p:\n    target: x\n    inject: [a]\n",
       "error: under key \"db\" (line 2): UsesSocketValue: decoding verbose form at line 2: under key \"p\" (line 3): "
       "VerboseUsesEntry: decoding map form at line 3: InjectBlock: expected mapping node, got kind 2 at line 4"},
      {"active as text", usesYamlThrough<Components>,
       "a: {type: t, active: false}\nb: {type: t, active: \"false\"}\nc: {type: t, active: '{{ .parameters.on }}'}\n"
       "d: {type: t, active: ~}\n",
       "a:\n  type: t\n  active: \"false\"\nb:\n  type: t\n  active: \"false\"\nc:\n  type: t\n"
       "  active: '{{ .parameters.on }}'\nd:\n  type: t\n"},
      {"active as a list", usesYamlThrough<Components>, "a:\n  type: t\n  active: [x]\n",
       "error: under key \"a\" (line 2): active must be a boolean or a string template (line 3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.through(c.text), c.want) << c.name;
}

TEST(UsesJSON, ReadsAndWritesBack) {
  const UsesCase cases[] = {
      {"short form", usesJsonThrough<Uses>, R"({"db":["postgres"]})", R"({"db":["postgres"]})"},
      {"long form", usesJsonThrough<Uses>, R"({"db":{"p":{"target":"x","values":{"b":1,"a":"<&>"}}}})",
       R"({"db":{"p":{"target":"x","values":{"b":1,"a":"\u003c\u0026\u003e"}}}})"},
      {"null and empty", usesJsonThrough<Uses>, R"({"a":null,"b":[],"c":{}})", R"({"a":null,"b":null,"c":null})"},
      {"null item", usesJsonThrough<Uses>, R"({"a":["x",null]})", R"({"a":["x",""]})"},
      {"item neither text nor null", usesJsonThrough<Uses>, R"({"a":[1]})",
       "error: under key \"a\": UsesSocketValue: decoding compact form: json: cannot unmarshal number into value of "
       "type string"},
      {"true", usesJsonThrough<Uses>, R"({"a":true})",
       "error: under key \"a\": UsesSocketValue: expected array, object, or null, got \"true\""},
      {"long number cut", usesJsonThrough<Uses>, R"({"a":12345678901234567890})",
       "error: under key \"a\": UsesSocketValue: expected array, object, or null, got \"1234567890123456\""},
      {"alias entry null", usesJsonThrough<Uses>, R"({"a":{"p":null}})",
       "error: under key \"a\": UsesSocketValue: decoding verbose form: under key \"p\": VerboseUsesEntry: expected "
       "string or object, got \"null\""},
      {"bare-string target", usesJsonThrough<Uses>, R"({"a":{"p":"pg"}})",
       "error: under key \"a\": UsesSocketValue: decoding verbose form: under key \"p\": VerboseUsesEntry: "
       "bare-string target \"pg\"; an alias maps to an entry object — use {\"target\": ...}"},
      {"feature bare-string target", usesJsonThrough<FeatureUses>, R"({"a":{"p":"pg"}})",
       "error: under key \"a\": FeatureUsesSocketValue: decoding verbose form: under key \"p\": FeatureUsesEntry: "
       "bare-string target \"pg\"; an alias maps to an entry object — use {\"target\": ...}"},
      {"inject canonical order, compact", usesJsonThrough<Components>,
       R"({"api":{"type":"t","inject":{"zeta":[],"env":[{"value":"v","in":"P"}],"alpha":null}}})",
       R"({"api":{"type":"t","inject":{"env":[{"in":"P","value":"v"}],"zeta":[],"alpha":null}}})"},
      {"inject as an array", usesJsonThrough<Components>, R"({"api":{"type":"t","inject":[]}})",
       "error: under key \"api\": InjectBlock: expected JSON object, got token ["},
      {"inject env twice", usesJsonThrough<Components>, R"({"api":{"type":"t","inject":{"env":null,"env":[]}}})",
       "error: under key \"api\": InjectBlock: duplicate mechanism key \"env\""},
      {"active boolean and number", usesJsonThrough<Components>, R"({"a":{"type":"t","active":true}})",
       R"({"a":{"type":"t","active":"true"}})"},
      {"active number", usesJsonThrough<Components>, R"({"a":{"type":"t","active":1}})",
       "error: under key \"a\": active must be a boolean or a string, got 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.through(c.text), c.want) << c.name;
}

// Texts the map reader never hands over, read by the socket and entry readers themselves.
TEST(UsesJSON, RawTextsRefused) {
  struct Raw {
    std::string text;
    std::string want;
  };
  const Raw sockets[] = {
      {"nil", "UsesSocketValue: expected array, object, or null, got \"nil\""},
      {"  nil  ", "UsesSocketValue: expected array, object, or null, got \"nil  \""},
      {" \t\n", "UsesSocketValue: empty JSON value"},
      {" null ", ""},
  };
  for (const auto& c : sockets) {
    UsesSocketValue v;
    v.Compact = {"kept"};
    Error err = v.UnmarshalJSON(c.text);
    EXPECT_EQ(err ? err.Text() : "", c.want) << c.text;
    if (err) {
      EXPECT_EQ(v.Compact, std::vector<std::string>{"kept"}) << "a failed reading changes nothing";
    }
  }
  const Raw entries[] = {
      {"", "VerboseUsesEntry: empty JSON value"},
      {"  \"pg\" ", "VerboseUsesEntry: bare-string target \"pg\" ; an alias maps to an entry object — use "
                    "{\"target\": ...}"},
      {"[1,2]", "VerboseUsesEntry: expected string or object, got \"[1,2]\""},
  };
  for (const auto& c : entries) {
    VerboseUsesEntry e;
    Error err = e.UnmarshalJSON(c.text);
    EXPECT_EQ(err ? err.Text() : "", c.want) << c.text;
  }
  InjectBlock b;
  b.Env = Any("kept");
  EXPECT_FALSE(b.UnmarshalJSON(" null "));
  EXPECT_EQ(b.Env, Any("kept"));
}

TEST(InjectBlock, KeepsMechanismsReadBeforeAFailure) {
  InjectBlock b;
  Error err = record::UnmarshalYAML("env: [a]\nfile: [b]\nfile: [c]\n", b);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "InjectBlock: duplicate mechanism key \"file\" at line 3");
  EXPECT_FALSE(b.Env.IsAbsent());
  EXPECT_FALSE(b.File.IsAbsent());
}

TEST(InjectBlock, TemplateUntaggedKeys) {
  InjectBlock b;
  ASSERT_FALSE(record::UnmarshalYAML("env: [a]\n", b));
  EXPECT_FALSE(b.TemplateUntaggedKeys().has_value());
  ASSERT_FALSE(record::UnmarshalYAML("env: [a]\nzeta: [z]\nalpha: ~\n", b));
  auto keys = b.TemplateUntaggedKeys();
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_TRUE(keys->at("alpha").IsAbsent());
  EXPECT_TRUE(keys->at("zeta").Is<List>());
}

TEST(DecodeVerboseInjectEntry, Entries) {
  auto plain = [](std::string_view yaml) {
    InjectBlock b;
    EXPECT_FALSE(record::UnmarshalYAML(std::string("env: [") + std::string(yaml) + "]", b));
    return b.Env.As<List>()->at(0);
  };
  auto ordered = MapRef(std::make_shared<OrderedMap<Any>>());
  ordered->Set("in", Any("X"));
  ordered->Set("value", Any("v"));
  struct Row {
    std::string name;
    Any entry;
    VerboseInjectEntry want;
  };
  const Row rows[] = {
      {"from", plain("{in: PORT, from: port}"), {"PORT", "", "port", false, true, true}},
      {"empty in", plain("{in: '', from: port}"), {}},
      {"no in", plain("{from: port}"), {}},
      {"a list", plain("[a]"), {}},
      {"value not text", plain("{in: X, value: 5}"), {"X", "", "", false, false, true}},
      {"both", plain("{in: X, value: v, from: f}"), {"X", "v", "f", true, true, true}},
      {"ordered map", Any(ordered), {"X", "v", "", true, false, true}},
      {"absent map", Any(MapRef()), {}},
  };
  for (const auto& r : rows) EXPECT_EQ(DecodeVerboseInjectEntry(r.entry), r.want) << r.name;
}

TEST(FeatureUsesConnections, KeepsOrderAndDropsNothing) {
  FeatureUses sockets;
  ASSERT_FALSE(record::UnmarshalYAML("b: {x: {target: t, inject: {env: []}, values: {k: 1}}}\na: [y, z]\n", sockets));
  OrderedMap<UsesSocketValue> got = FeatureUsesConnections(sockets);
  EXPECT_EQ(got.Keys(), (std::vector<std::string>{"b", "a"}));
  const VerboseUsesEntry& x = *got.Find("b")->Verbose.Find("x");
  EXPECT_EQ(x.Target, "t");
  EXPECT_TRUE(x.Inject.has_value());
  EXPECT_EQ(x.Values.Keys(), std::vector<std::string>{"k"});
  EXPECT_TRUE(x.Features.IsZero());
  EXPECT_EQ(got.Find("a")->Compact, (std::vector<std::string>{"y", "z"}));
  EXPECT_TRUE(FeatureUsesConnections({}).IsZero());
}

TEST(JoinConnectionAttachmentName, NoEscaping) {
  EXPECT_EQ(JoinConnectionAttachmentName("primary", "credential"), "primary.credential");
  EXPECT_EQ(JoinConnectionAttachmentName("a.b", "c"), "a.b.c");
}

}  // namespace
}  // namespace vorlane::types
