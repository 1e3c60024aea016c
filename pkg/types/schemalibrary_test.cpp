#include "pkg/types/schemalibrary.h"

#include <gtest/gtest.h>

#include "pkg/types/conditions.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

const std::string kHead =
    "apiVersion: vorlane.dev/v1beta1\nkind: SchemaLibrary\nmetadata: {name: Net, version: 1.0.0}\nspec:\n";

// The worked example: a Port template and entries that use it.
const std::string kPortLibrary = kHead +
                                 "  templates:\n"
                                 "    Port:\n"
                                 "      $params:\n"
                                 "        min: {type: integer, default: 1}\n"
                                 "        max: {type: integer}\n"
                                 "      type: integer\n"
                                 "      minimum: $min\n"
                                 "      maximum: \"$max\"\n"
                                 "  schemas:\n"
                                 "    Plain: {type: string}\n";

SchemaLibrary load(const std::string& text) {
  SchemaLibrary lib;
  Error err = record::UnmarshalYAML(text, lib);
  EXPECT_FALSE(err) << err.Text();
  return lib;
}

yaml::NodePtr parse(const std::string& text) {
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc) << text;
  if (!doc || (*doc)->content.empty()) return std::make_shared<yaml::Node>();
  return (*doc)->content[0];
}

std::string emit(const yaml::Node& n) { return *yaml::Encode(n, 2); }

// A mapping's pairs as "key=value" with the value's tag, for nodes whose styles the writer keeps.
std::string pairs(const yaml::Node& m) {
  std::string out;
  for (size_t i = 0; i + 1 < m.content.size(); i += 2) {
    if (!out.empty()) out += " ";
    out += m.content[i]->value + "=" + m.content[i + 1]->value + m.content[i + 1]->tag;
  }
  return out;
}

TEST(SchemaLibrary, EntriesKeepTheirNodesAndTemplatesSplitTheirParameters) {
  SchemaLibrary lib = load(kPortLibrary);
  const SchemaEntry* plain = lib.Spec.Schemas.Find("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Content.kind, yaml::Kind::kMapping);
  EXPECT_TRUE(yaml::Has(plain->Content.style, yaml::Style::kFlow));
  EXPECT_EQ(plain->Content.line, 14);
  EXPECT_EQ(plain->Content.column, 12);

  const TemplateEntry* port = lib.Spec.Templates.Find("Port");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Params.Keys(), (std::vector<std::string>{"min", "max"}));
  EXPECT_EQ(port->Params.Find("min")->Default, Any(int64_t(1)));
  EXPECT_TRUE(port->Params.Find("max")->Default.IsAbsent());
  ASSERT_EQ(port->Body.content.size(), 6u);
  EXPECT_EQ(port->Body.content[0]->value, "type");
  EXPECT_EQ(port->Body.line, 7);

  EXPECT_EQ(*record::MarshalYAML(*port),
            "$params:\n    min:\n        type: integer\n        default: 1\n    max:\n        type: integer\n"
            "type: integer\nminimum: $min\nmaximum: \"$max\"\n");
  // JSON carries only the parameters.
  EXPECT_EQ(*record::MarshalJSON(lib.Spec),
            R"({"schemas":{"Plain":{}},"templates":{"Port":{"$params":{"min":{"type":"integer","default":1},"max":{"type":"integer"}}}}})");
}

TEST(SchemaLibrary, TemplateReaderEdges) {
  TemplateEntry t;
  EXPECT_FALSE(t.UnmarshalYAML(*parse("[a]")));
  EXPECT_TRUE(t.Params.IsZero());
  EXPECT_EQ(t.Body.kind, yaml::Kind::kZero);

  Error err = t.UnmarshalYAML(*parse("$params:\n  a: {type: [x]}\nb: 1\n"));
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Text().starts_with("under key \"a\" (line 2): ")) << err.Text();
}

TEST(ParseInstantiation, Shapes) {
  struct Case {
    std::string text;
    bool is;
    std::string err;
    std::string tmpl = {};
    bool hasArgs = false;
  };
  const Case cases[] = {
      {"{$instantiate: Port, $args: {max: 10}}", true, "", "Port", true},
      {"{$instantiate: Port}", true, "", "Port", false},
      {"{$instantiate: Port, $args: }", true, "", "Port", false},
      {"{$instantiate: Port, $args: null}", true, "", "Port", false},
      {"{$args: {max: 10}}", false, ""},
      {"{type: string}", false, ""},
      {"[a]", false, ""},
      {"{$instantiate: {a: b}}", true, "$instantiate must name a template as a scalar (line 1)"},
      {"{$instantiate: Port, $args: [1]}", true, "$args must be a mapping of parameter bindings (line 1)"},
      {"{b: 1, $instantiate: Port, a: 2}", true,
       "an entry using $instantiate carries only $instantiate and an optional $args, so \"b\", \"a\" would be dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto [inst, is, err] = ParseInstantiation(parse(c.text).get());
    EXPECT_EQ(is, c.is);
    if (!c.err.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Text(), c.err);
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(inst.Template, c.tmpl);
    EXPECT_EQ(inst.Args.has_value(), c.hasArgs);
  }
  auto [none, is, err] = ParseInstantiation(nullptr);
  EXPECT_FALSE(is);
  EXPECT_FALSE(err);
}

TEST(InstantiateTemplate, TheWorkedExample) {
  const SchemaLibrary lib = load(kPortLibrary);
  auto [inst, is, perr] = ParseInstantiation(parse("{$instantiate: Port, $args: {max: 65535}}").get());
  ASSERT_TRUE(is);
  ASSERT_FALSE(perr);
  auto node = InstantiateTemplate(&lib, inst.Template, inst.Args ? &*inst.Args : nullptr);
  ASSERT_TRUE(node) << node.error().Text();
  EXPECT_EQ(pairs(**node), "type=integer!!str minimum=1!!int maximum=65535!!int");
  // The quoted placeholder keeps its style and takes the bound value's tag.
  const yaml::Node& max = *(*node)->content[5];
  EXPECT_EQ(max.tag, "!!int");
  EXPECT_EQ(max.style, yaml::Style::kDoubleQuoted);
  EXPECT_EQ((*node)->content[3]->tag, "!!int");
  EXPECT_EQ(max.line, 12);
  // The template is unchanged.
  EXPECT_EQ(lib.Spec.Templates.Find("Port")->Body.content[5]->value, "$max");

  struct Bad {
    std::string args;  // empty: no $args
    std::string name;
    Error condition;
    std::string text;
  };
  const Bad bad[] = {
      {"{max: '65535'}", "Port", ErrTemplateParamTypeMismatch(),
       "schemalibrary: template parameter type mismatch: \"max\" expected integer, got text"},
      {"", "Port", ErrTemplateParamMissing(), "schemalibrary: template parameter missing: \"max\" (template \"Port\")"},
      {"{max: 1, step: 2, other: 3}", "Port", ErrTemplateParamTypeMismatch(),
       "schemalibrary: template parameter type mismatch: argument \"other\" is not declared in template \"Port\"'s "
       "$params"},
      {"{step: 2, min: x}", "Port", ErrTemplateParamTypeMismatch(),
       "schemalibrary: template parameter type mismatch: \"min\" expected integer, got text"},
      {"{step: 2}", "Port", ErrTemplateParamMissing(),
       "schemalibrary: template parameter missing: \"max\" (template \"Port\")"},
      {"{max: 1}", "Nope", ErrTemplateNotFound(),
       "schemalibrary: template not found: \"Nope\" not declared in spec.templates"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.args);
    std::optional<PlainMap> args;
    if (!b.args.empty()) {
      auto [i, ok, e] = ParseInstantiation(parse("{$instantiate: X, $args: " + b.args + "}").get());
      ASSERT_FALSE(e);
      args = i.Args;
    }
    auto got = InstantiateTemplate(&lib, b.name, args ? &*args : nullptr);
    ASSERT_FALSE(got);
    EXPECT_TRUE(Is(got.error(), b.condition));
    EXPECT_EQ(got.error().Text(), b.text);
  }
  auto nil = InstantiateTemplate(nullptr, "Port", nullptr);
  ASSERT_FALSE(nil);
  EXPECT_EQ(nil.error().Text(), "schemalibrary: template not found: nil library");
}

TEST(InstantiateTemplate, TwiceGivesIndependentNodes) {
  const SchemaLibrary lib = load(kPortLibrary);
  PlainMap a{{"max", Any(int64_t(10))}};
  PlainMap b{{"max", Any(int64_t(20))}, {"min", Any(int64_t(5))}};
  auto first = InstantiateTemplate(&lib, "Port", &a);
  auto second = InstantiateTemplate(&lib, "Port", &b);
  ASSERT_TRUE(first && second);
  substituteParams(first->get(), {{"10", Any("changed")}});
  (*first)->content[5]->value = "edited";
  EXPECT_EQ(pairs(**second), "type=integer!!str minimum=5!!int maximum=20!!int");
  EXPECT_EQ(lib.Spec.Templates.Find("Port")->Body.content[5]->value, "$max");
  EXPECT_EQ(lib.Spec.Templates.Find("Port")->Body.content[3]->value, "$min");
}

TEST(TypecheckParam, Table) {
  struct Case {
    std::string type;
    Any value;
    std::string err;  // empty: accepted
  };
  const Case cases[] = {
      {"integer", Any(int64_t(8080)), ""},
      {"number", Any(int64_t(8080)), ""},
      {"string", Any(int64_t(8080)), "\"p\" expected string, got a number"},
      {"number", Any(1.5), ""},
      {"integer", Any(1.5), "\"p\" expected integer, got a number"},
      {"string", Any("8080"), ""},
      {"", Any("8080"), ""},
      {"integer", Any("8080"), "\"p\" expected integer, got text"},
      {"number", Any("8080"), "\"p\" expected number, got text"},
      {"boolean", Any(true), ""},
      {"boolean", Any("true"), "\"p\" expected boolean, got text"},
      {"string", Any(), "\"p\" expected string, got no value"},
      {"", Any(), ""},
      {"integer", Any(List{}), "\"p\" expected integer, got a list"},
      {"string", Any(PlainMap{}), "\"p\" expected string, got a map"},
      {"float", Any(1.5), "\"p\" has unsupported type \"float\" (string/integer/number/boolean/<empty>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.err);
    Error err = typecheckParam("p", c.type, Any(), "", c.value);
    if (c.err.empty()) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Text(), c.err);
    }
  }
}

TEST(InstantiateTemplate, DefaultsAndPlaceholders) {
  const SchemaLibrary lib = load(kHead +
                                 "  templates:\n"
                                 "    T:\n"
                                 "      $params:\n"
                                 "        d: {type: integer, default: text}\n"
                                 "        f: {type: number}\n"
                                 "        b: {type: boolean}\n"
                                 "        s: {type: string}\n"
                                 "        u: {}\n"
                                 "        k: {type: string}\n"
                                 "      a: $d\n      f: $f\n      b: $b\n      s: '$s'\n      u: $u\n"
                                 "      $k: kept\n      lone: $\n      other: $nope\n      inside: x $d\n"
                                 "  schemas: {X: {}}\n");
  PlainMap args{{"f", Any(0.5)}, {"b", Any(false)}, {"s", Any("42")}, {"u", Any(List{Any(int64_t(1))})},
                {"k", Any("name")}};
  auto node = InstantiateTemplate(&lib, "T", &args);
  ASSERT_TRUE(node) << node.error().Text();
  EXPECT_EQ(emit(**node),
            "a: text\nf: 0.5\nb: false\ns: '42'\nu: '[1]'\nname: kept\nlone: $\nother: $nope\ninside: x $d\n");
  const auto& c = (*node)->content;
  EXPECT_EQ(c[1]->tag, "!!str");  // a default is bound as it is, not checked
  EXPECT_EQ(c[3]->tag, "!!float");
  EXPECT_EQ(c[5]->tag, "!!bool");
  EXPECT_EQ(c[7]->tag, "!!str");
}

TEST(ScanForbiddenKeywords, KeysOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"a: {b: [{$dynamicRef: x}]}", "schemalibrary: forbidden JSON Schema keyword: \"$dynamicRef\" at line 1"},
      {"a: 1\nb:\n  c:\n    $dynamicAnchor: x\n  $dynamicRef: y\n",
       "schemalibrary: forbidden JSON Schema keyword: \"$dynamicRef\" at line 5"},
      {"a: $dynamicRef\nb: [$dynamicAnchor]\n", ""},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    Error err = scanForbiddenKeywords(parse(text).get());
    if (want.empty()) {
      EXPECT_FALSE(err);
    } else {
      ASSERT_TRUE(err);
      EXPECT_TRUE(Is(err, ErrForbiddenKeyword()));
      EXPECT_EQ(err.Text(), want);
    }
  }
  EXPECT_FALSE(scanForbiddenKeywords(nullptr));

  // A key placeholder bound to $dynamicRef is refused after substitution.
  const SchemaLibrary lib =
      load(kHead + "  templates:\n    T:\n      $params: {k: {type: string}}\n      $k: x\n  schemas: {X: {}}\n");
  PlainMap args{{"k", Any("$dynamicRef")}};
  auto got = InstantiateTemplate(&lib, "T", &args);
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), ErrForbiddenKeyword()));
  EXPECT_EQ(got.error().Text(), "schemalibrary: forbidden JSON Schema keyword: \"$dynamicRef\" at line 8");
}

TEST(QuotedKeyList, QuotesWithEscapes) {
  EXPECT_EQ(quotedKeyList({"a", "b\"c", "d\n"}), "\"a\", \"b\\\"c\", \"d\\n\"");
  EXPECT_EQ(quotedKeyList({}), "");
}

TEST(DeepCopyNode, CopiesEveryAttribute) {
  auto src = parse("# head\na: &v2 x\nb: &v [1, *v2] # line\n");
  auto copy = deepCopyNode(src.get());
  EXPECT_EQ(emit(*copy), emit(*src));
  ASSERT_EQ(copy->content.size(), 4u);
  EXPECT_NE(copy->content[3].get(), src->content[3].get());
  EXPECT_NE(copy->content[3]->content[0].get(), src->content[3]->content[0].get());
  EXPECT_EQ(copy->content[3]->anchor, "v");
  EXPECT_EQ(copy->content[3]->lineComment, "# line");
  EXPECT_EQ(copy->content[3]->content[1]->alias, src->content[3]->content[1]->alias);
  EXPECT_EQ(copy->content[0]->headComment, "# head");
  EXPECT_EQ(deepCopyNode(nullptr), nullptr);
}

}  // namespace
}  // namespace vorlane::types
