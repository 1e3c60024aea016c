#include "pkg/types/templatecontext.h"

#include <gtest/gtest.h>

#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

template <class T>
std::string templatecontextYamlThrough(std::string_view text) {
  T v{};
  if (Error err = record::UnmarshalYAML(text, v)) return "error: " + err.Text();
  auto out = record::MarshalYAML(v, 2);
  if (!out) return "write error: " + out.error().Text();
  return *out;
}

template <class T>
std::string templatecontextJsonThrough(std::string_view text) {
  T v{};
  if (Error err = record::UnmarshalJSON(text, v)) return "error: " + err.Text();
  auto out = record::MarshalJSON(v);
  if (!out) return "write error: " + out.error().Text();
  return *out;
}

struct TemplatecontextCase {
  std::string name;
  std::string text;
  std::string want;
};

TEST(InjectPipeYAML, ReadsAndWritesInCanonicalOrder) {
  const TemplatecontextCase cases[] = {
      {"custom after env whatever the order", "ssm_param: {db_url: /prod/db}\nenv: {DB_HOST: db.internal}\n",
       "env:\n  DB_HOST: db.internal\nssm_param:\n  db_url: /prod/db\n"},
      {"all after env, file and arg", "all: {A: x}\narg: {--c: d}\nfile: {/f: z}\nenv: {B: y}\n",
       "env:\n  B: \"y\"\nfile:\n  /f: z\narg:\n  --c: d\nall:\n  A: x\n"},
      {"delivery names keep their order", "env: {Z: '1', A: '2'}\n", "env:\n  Z: \"1\"\n  A: \"2\"\n"},
      {"scalars read as their text", "env: {PORT: 8080, ON: true}\n", "env:\n  PORT: \"8080\"\n  \"ON\": \"true\"\n"},
      {"null custom mechanism written as an empty map; null env left out", "custom:\nenv: null\n", "custom: {}\n"},
      {"empty pipe", "{}\n", "{}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(templatecontextYamlThrough<InjectPipe>(c.text), c.want) << c.name;
}

TEST(InjectPipeYAML, RefusesWithLines) {
  const TemplatecontextCase cases[] = {
      {"not a mapping", "- a\n", "error: InjectPipe: expected mapping node, got kind 2 at line 1"},
      {"mechanism twice, line of the second key", "env: {A: a}\nfile: {}\nenv: {B: b}\n",
       "error: InjectPipe: duplicate mechanism key \"env\" at line 3"},
      {"env as a list", "file: {}\nenv: [A, B]\n",
       "error: InjectPipe.env at line 2: line 2: a list is written where a map is expected"},
      {"file as text", "file: text\n", "error: InjectPipe.file at line 1: line 1: text is written where a map is expected"},
      {"arg as a list", "arg:\n  - x\n",
       "error: InjectPipe.arg at line 2: line 2: a list is written where a map is expected"},
      {"all with a map value", "all: {A: {b: c}}\n",
       "error: InjectPipe.all at line 1: under key \"A\" (line 1): line 1: a map is written where text is expected"},
      {"custom with a delivery name twice", "ssm:\n  a: x\n  a: y\n",
       "error: InjectPipe.ssm at line 2: line 3: duplicate key \"a\": a key is written once in a map"},
  };
  for (const auto& c : cases) EXPECT_EQ(templatecontextYamlThrough<InjectPipe>(c.text), c.want) << c.name;
}

TEST(InjectPipeJSON, ReadsWritesAndRefuses) {
  const TemplatecontextCase cases[] = {
      {"canonical order", R"({"ssm":{"a":"b"},"all":{"K":"v"},"env":{"X":"y"}})",
       R"({"env":{"X":"y"},"all":{"K":"v"},"ssm":{"a":"b"}})"},
      {"null leaves the pipe empty", " null ", "{}"},
      {"null custom mechanism kept empty", R"({"custom":null,"env":null})", R"({"custom":{}})"},
      {"mechanism twice, no line", R"({"env":{"A":"a"},"env":{}})", R"(error: InjectPipe: duplicate mechanism key "env")"},
      {"env as a list", R"({"env":["A","B"]})", "error: InjectPipe.env: expected JSON object, found ["},
      {"custom with a map value", R"({"ssm":{"a":{}}})",
       "error: InjectPipe.ssm: under key \"a\": json: cannot unmarshal object into value of type string"},
      {"not an object", "[1]", "error: InjectPipe: expected JSON object, got token ["},
  };
  for (const auto& c : cases) EXPECT_EQ(templatecontextJsonThrough<InjectPipe>(c.text), c.want) << c.name;
}

TEST(InjectPipe, ReaderFailuresNameTheirStep) {
  const TemplatecontextCase cases[] = {
      {"yaml key not text", "? [a]\n: {}\n", "error: InjectPipe: decoding key at line 1: "},
      {"json empty", "", "error: InjectPipe: reading JSON opening token: "},
      {"json truncated value", R"({"env":{"A":)", "error: InjectPipe: reading JSON value for key \"env\": "},
  };
  for (const auto& c : cases) {
    // JSON straight to the pipe's reader: the record layer would refuse broken text before it.
    InjectPipe p;
    const std::string got = c.text.starts_with("?") ? templatecontextYamlThrough<InjectPipe>(c.text)
                            : p.UnmarshalJSON(c.text)  ? "error: " + p.UnmarshalJSON(c.text).Text()
                                                       : "read";
    EXPECT_TRUE(got.starts_with(c.want)) << c.name << "\n got: " << got;
  }
}

TEST(InjectPipe, TemplateUntaggedKeys) {
  EXPECT_FALSE(InjectPipe{}.TemplateUntaggedKeys().has_value());
  InjectPipe p;
  ASSERT_FALSE(record::UnmarshalYAML("env: {A: a}\nzeta: {z: '1'}\nalpha: null\n", p));
  auto keys = p.TemplateUntaggedKeys();
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ(keys->begin()->first, "alpha");
  EXPECT_TRUE(keys->at("alpha").IsZero());
  EXPECT_EQ(keys->at("zeta").Get("z").first, "1");
  EXPECT_FALSE(keys->contains("env"));
}

TEST(TemplateContext, AttachmentPillarsPrefersTheNodeAttachment) {
  TemplateContext c;
  EXPECT_FALSE(c.AttachmentPillars("tls").second);  // both maps empty
  c.Features.Set("tls", TemplateAttachment{.Type = "core/tls-node"});
  c.ConnectionAttachments.Set("tls", TemplateAttachment{.Type = "core/tls-edge"});
  c.ConnectionAttachments.Set("db.creds", TemplateAttachment{.Type = "core/creds"});
  const std::pair<std::string, std::string> cases[] = {
      {"tls", "core/tls-node"}, {"db.creds", "core/creds"}, {"other", ""}};
  for (const auto& [name, want] : cases) {
    auto [att, found] = c.AttachmentPillars(name);
    EXPECT_EQ(found, !want.empty()) << name;
    EXPECT_EQ(att.Type, want) << name;
  }
}

TEST(TemplateContext, WritesAlwaysKeysAndLeavesOutTheRest) {
  TemplateContext c;
  c.ConnectionAttachments.Set("db.tls", TemplateAttachment{.Type = "x"});
  auto out = record::MarshalJSON(c);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(*out,
            R"({"context":{"instance_id":"","inject":{},"uses":{},"self_inject":{}},"values":{},"infra":{},"locals":{}})");

  c.Metadata = TemplateMetadata{};
  c.Context.RenderFacts = RenderFactsMap{};
  c.Features.Set("a", TemplateAttachment{.Type = "t"});
  out = record::MarshalJSON(c);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(*out,
            R"({"context":{"instance_id":"","inject":{},"uses":{},"self_inject":{},"render_facts":{}},)"
            R"("values":{},"infra":{},"locals":{},"features":{"a":{"type":"t"}},)"
            R"("metadata":{"release_name":"","release_version":"","environment":"","aggregate_name":""}})");
}

TEST(TemplateContext, RenderFactsAbsentDiffersFromEmpty) {
  const TemplatecontextCase cases[] = {
      {"absent", R"({"target":"db","socket":"s","provides":{},"inject":{}})",
       R"({"target":"db","socket":"s","provides":{},"inject":{}})"},
      {"present and empty", R"({"target":"db","socket":"s","provides":{},"inject":{},"render_facts":{}})",
       R"({"target":"db","socket":"s","provides":{},"inject":{},"render_facts":{}})"},
      {"lists of untyped values read the plain way",
       R"({"target":"db","render_facts":{"ports":[{"b":1,"a":2},1.50,"x"],"none":null}})",
       R"({"target":"db","socket":"","provides":{},"inject":{},"render_facts":{"ports":[{"a":2,"b":1},1.5,"x"],"none":[]}})"},
      {"an object where a list is expected", R"({"render_facts":{"ports":{}}})",
       "error: under key \"ports\": json: cannot unmarshal object into value of type []interface {}"},
  };
  for (const auto& c : cases) EXPECT_EQ(templatecontextJsonThrough<EnrichedEdge>(c.text), c.want) << c.name;

  EXPECT_EQ(templatecontextYamlThrough<InboundEdge>("component_id: a\nrender_facts: {}\n"),
            "component_id: a\nsocket: \"\"\nprovides: {}\nrender_facts: {}\n");
  EXPECT_EQ(templatecontextYamlThrough<InboundEdge>("component_id: a\nrender_facts: {n: [1, {z: 1, a: 2}], m:}\n"),
            "component_id: a\nsocket: \"\"\nprovides: {}\nrender_facts:\n  \"n\":\n    - 1\n    - a: 2\n      z: 1\n  m: []\n");
}

TEST(TemplateContext, ReadsNestedRecords) {
  const std::string text =
      "context:\n  instance_id: web\n  inject: {env: {A: a}, ssm: {}}\n"
      "  uses:\n    db: {target: pg, socket: sql, provides: {host: h}, inject: {env: {DB: host}}}\n"
      "  self_inject: {env: {PORT: provides.port}}\n"
      "  annotations: {catalog: {k: v}}\n"
      "values: {replicas: 2}\ninfra: {}\nlocals: {a: b}\n"
      "steps: {fetch: {outputs: {x: y}}}\n"
      "source: {kind: helm-oci-chart, url: 'oci://r/c'}\n"
      "boundary: {path: bridge/frontend, boundary_name: frontend, components: {web: {instance_id: web, "
      "component: core/web}}}\n";
  TemplateContext c;
  ASSERT_FALSE(record::UnmarshalYAML(text, c));
  EXPECT_EQ(c.Context.Inject.Env.Get("A").first, "a");
  EXPECT_TRUE(c.Context.Inject.Additional.Has("ssm"));
  ASSERT_NE(c.Context.Uses.Find("db"), nullptr);
  EXPECT_EQ(c.Context.Uses.Find("db")->Inject.Find("env")->Get("DB").first, "host");
  ASSERT_TRUE(c.Context.Annotations.has_value());
  EXPECT_FALSE(c.Context.RenderFacts.has_value());
  EXPECT_EQ(c.Steps.Find("fetch")->Outputs.Get("x").first, "y");
  EXPECT_TRUE(c.Source.Is<PlainMap>());
  ASSERT_TRUE(c.Boundary.has_value());
  EXPECT_EQ(c.Boundary->Components.Find("web")->Component, "core/web");
  EXPECT_FALSE(c.Inject.has_value());
  EXPECT_FALSE(c.Metadata.has_value());
}

}  // namespace
}  // namespace vorlane::types
