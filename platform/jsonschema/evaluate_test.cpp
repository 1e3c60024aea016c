#include <thread>

#include <gtest/gtest.h>

#include "platform/base/fmt.h"
#include "platform/jsonschema/jsonschema.h"

namespace vorlane::jsonschema {
namespace {

Resolved resolve(std::string_view schema, const Options& o = {}) {
  auto s = ReadJSON(schema);
  EXPECT_TRUE(s.has_value()) << s.error().Text();
  if (!s) return *Resolve(Schema{});
  auto r = Resolve(*s, o);
  EXPECT_TRUE(r.has_value()) << r.error().Text();
  return r ? *r : *Resolve(Schema{});
}

json::Value doc(std::string_view text) {
  auto v = json::Value::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  if (!v) return {};
  return std::move(*v);
}

std::string first(const Resolved& r, std::string_view instance) {
  Error err = r.Validate(doc(instance));
  return err ? err.Text() : "";
}

constexpr std::string_view kShapes = R"({
  "type": "object",
  "required": ["name"],
  "properties": {
    "name": {"type": "string", "pattern": "^[a-z]+$", "minLength": 2},
    "port": {"$ref": "#/$defs/Port"},
    "tags": {"type": "array", "items": {"type": "string"}, "uniqueItems": true},
    "kind": {"oneOf": [{"const": "a"}, {"const": "b"}]}
  },
  "additionalProperties": false,
  "$defs": {"Port": {"type": "integer", "minimum": 1, "maximum": 65535}}
})";

TEST(Validate, FirstFailureCarriesTheLocationChain) {
  Resolved r = resolve(kShapes);
  struct Case {
    const char* instance;
    const char* want;
  };
  const Case cases[] = {
      {R"({"name":"web","port":80,"tags":["a"],"kind":"b"})", ""},
      {R"("x")", "validating root: type: got string, want object"},
      {R"({})", "validating root: required: missing property \"name\""},
      {R"({"name":"Web"})", "validating root: validating /properties/name: pattern: \"Web\" does not match pattern \"^[a-z]+$\""},
      {R"({"name":"w"})", "validating root: validating /properties/name: minLength: length 1 is less than 2"},
      {R"({"name":"web","port":0})",
       "validating root: validating /properties/port: validating /$defs/Port: minimum: 0 is less than 1"},
      {R"({"name":"web","port":1.5})",
       "validating root: validating /properties/port: validating /$defs/Port: type: got number, want integer"},
      {R"({"name":"web","tags":["a",3]})",
       "validating root: validating /properties/tags: validating /properties/tags/items: type: got integer, want string"},
      {R"({"name":"web","tags":["a","a"]})",
       "validating root: validating /properties/tags: uniqueItems: items at index 0 and 1 are equal"},
      {R"({"name":"web","kind":"c"})", "validating root: validating /properties/kind: oneOf: value matches none of the 2 schemas"},
      {R"({"name":"web","extra":1,"more":2})", "validating root: additionalProperties: unexpected property \"extra\""},
  };
  for (const Case& c : cases) EXPECT_EQ(first(r, c.instance), c.want) << c.instance;
  // The failure is a ValidationError whose parts the system's adapter reads.
  Error err = r.Validate(doc(R"({"name":"web","port":0})"));
  const auto* v = As<ValidationError>(err);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Locations, (std::vector<std::string>{"root", "/properties/port", "/$defs/Port"}));
  EXPECT_EQ(v->Keyword, "minimum");
}

TEST(Validate, KeywordOrderIsFixed) {
  // type before required before properties, whatever order the schema is written in.
  Resolved r = resolve(R"({"properties":{"a":{"type":"string"}},"required":["b"],"minProperties":3})");
  EXPECT_EQ(first(r, R"({"a":1})"), "validating root: minProperties: object has 1 property, fewer than 3");
  Resolved r2 = resolve(R"({"properties":{"a":{"type":"string"}},"required":["b"]})");
  EXPECT_EQ(first(r2, R"({"a":1})"), "validating root: required: missing property \"b\"");
}

TEST(ValidateTree, EveryFailureWithItsLocations) {
  Resolved r = resolve(kShapes);
  Error err = r.ValidateTree(doc(R"({"name":"Web","port":70000,"extra":1,"other":2,"tags":[1]})"));
  const auto* t = As<TreeError>(err);
  ASSERT_NE(t, nullptr) << err.Text();
  std::vector<std::string> got;
  for (const Failure& f : t->Root.Causes) {
    got.push_back(f.InstancePointer() + " " + f.KeywordLocation + " " + f.AbsoluteKeywordLocation + " " + f.KeywordPath.at(0) +
                  ": " + f.Message);
  }
  const std::vector<std::string> want = {
      "/name /properties/name/pattern urn:vorlane:schema#/properties/name/pattern pattern: \"Web\" does not match pattern \"^[a-z]+$\"",
      "/port /properties/port/$ref/maximum urn:vorlane:schema#/$defs/Port/maximum maximum: 70000 is greater than 65535",
      "/tags/0 /properties/tags/items/type urn:vorlane:schema#/properties/tags/items/type type: got integer, want string",
      " /additionalProperties urn:vorlane:schema#/additionalProperties additionalProperties: unexpected properties \"extra\", \"other\"",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(t->Root.Causes.back().Properties, (std::vector<std::string>{"extra", "other"}));
  EXPECT_EQ(t->Root.Causes[1].SchemaLocation, "urn:vorlane:schema#/$defs/Port");
  EXPECT_NE(err.Text().find("- at \"/port\": maximum: 70000 is greater than 65535"), std::string::npos) << err.Text();

  // A branch keyword groups its branches' failures as causes.
  Resolved any = resolve(R"({"anyOf":[{"type":"string"},{"minimum":5}]})");
  Error anyErr = any.ValidateTree(doc("3"));
  const auto* g = As<TreeError>(anyErr);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Root.Causes.size(), 1u);
  EXPECT_EQ(g->Root.Causes[0].KeywordPath, std::vector<std::string>{"anyOf"});
  ASSERT_EQ(g->Root.Causes[0].Causes.size(), 2u);
  EXPECT_EQ(g->Root.Causes[0].Causes[1].KeywordLocation, "/anyOf/1/minimum");
}

TEST(Validate, NumbersAndStrings) {
  struct Case {
    const char* schema;
    const char* instance;
    bool valid;
  };
  const Case cases[] = {
      {R"({"type":"integer"})", "1.0", true},
      {R"({"type":"integer"})", "1e308", true},
      {R"({"type":"integer"})", "1.1", false},
      {R"({"enum":[1,[2,{"a":3}]]})", "1.0", true},
      {R"({"enum":[1,[2,{"a":3}]]})", "[2.0,{\"a\":3e0}]", true},
      {R"({"const":{"a":1,"b":2}})", R"({"b":2,"a":1})", true},
      {R"({"const":false})", "0", false},
      {R"({"maxLength":2})", R"("💩💩")", true},
      {R"({"minLength":3})", R"("💩💩")", false},
      {R"({"maximum":18446744073709551615})", "18446744073709551616", false},
      {R"({"uniqueItems":true})", "[1,1.0]", false},
      {R"({"uniqueItems":true})", R"([{"a":1,"b":2},{"b":2,"a":1}])", false},
      {R"({"uniqueItems":true})", "[[1],[true]]", true},
  };
  for (const Case& c : cases) EXPECT_EQ(first(resolve(c.schema), c.instance).empty(), c.valid) << c.schema << " " << c.instance;
}

// Callers that match patterns themselves read them as `pattern` does: ECMA-262 spellings work,
// and what does not compile fails with the compiler's text.
TEST(CompilePattern, ReadsTheEvaluatorsSyntax) {
  auto letters = CompilePattern("^\\p{Letter}+$");
  ASSERT_TRUE(letters.has_value()) << letters.error().Text();
  EXPECT_TRUE(letters->MatchString("abc"));
  EXPECT_FALSE(letters->MatchString("a1"));
  auto space = CompilePattern("^\\s$");
  ASSERT_TRUE(space.has_value());
  EXPECT_TRUE(space->MatchString("\u00a0"));  // ECMA's \s holds the no-break space
  auto bad = CompilePattern("(a");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "error parsing regexp: missing closing ): `(a`");
  // The evaluator agrees with what the call compiles.
  EXPECT_EQ(first(resolve(R"({"pattern":"^\\p{Letter}+$"})"), R"("abc")"), "");
}

TEST(Validate, UnevaluatedThroughReferencesAndCompositions) {
  Resolved r = resolve(R"({
    "$ref": "#/$defs/base",
    "anyOf": [{"properties": {"b": true}}, {"properties": {"c": true}}],
    "unevaluatedProperties": false,
    "$defs": {"base": {"properties": {"a": true}}}
  })");
  EXPECT_EQ(first(r, R"({"a":1,"b":2,"c":3})"), "");
  EXPECT_EQ(first(r, R"({"a":1,"d":4})"), "validating root: unevaluatedProperties: unexpected property \"d\"");
}

TEST(Validate, FormatIsAnAnnotationUnlessAsserted) {
  const char* schema = R"({"format":"ipv4"})";
  EXPECT_EQ(first(resolve(schema), R"("999.1.1.1")"), "");
  Options o;
  o.AssertFormats = true;
  EXPECT_EQ(first(resolve(schema, o), R"("999.1.1.1")"), "validating root: format: \"999.1.1.1\" is not a valid ipv4");
  EXPECT_EQ(first(resolve(R"({"format":"no-such-format"})", o), R"("x")"), "");
}

TEST(Validate, KeywordHooks) {
  Options o;
  o.Keywords.push_back(KeywordHook{
      "x-even", [](const json::Value& v) -> Result<KeywordHook::Check> {
        if (v.kind() != json::Value::Kind::kBool) return std::unexpected(New("must be a boolean"));
        return KeywordHook::Check([](Value inst) -> std::optional<std::string> {
          if (inst.kind() == Kind::kNumber && inst.Number().text.back() % 2 != 0) return "odd number";
          return std::nullopt;
        });
      }});
  Resolved r = resolve(R"({"properties":{"n":{"x-even":true}}})", o);
  EXPECT_EQ(first(r, R"({"n":4})"), "");
  EXPECT_EQ(first(r, R"({"n":3})"), "validating root: validating /properties/n: x-even: odd number");
  auto bad = Resolve(*ReadJSON(R"({"x-even":1})"), o);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "jsonschema: urn:vorlane:schema#/x-even: must be a boolean");
}


TEST(Validate, AHookMayValidateFromInsideAValidation) {
  // The hook runs a second schema on the same thread while the first is half way through its
  // instance: each keeps its own working state, so the first's dynamic scope still holds the
  // root when "child" is evaluated after the hook, and resolves to the root's anchor.
  Resolved inner = resolve(R"({"$defs": {"s": {"type": "string", "maxLength": 3}}, "items": {"$ref": "#/$defs/s"}})");
  Options o;
  o.Keywords.push_back(KeywordHook{
      "x-inner", [&inner](const json::Value&) -> Result<KeywordHook::Check> {
        return KeywordHook::Check([&inner](Value inst) -> std::optional<std::string> {
          const json::Value* j = static_cast<const json::Value*>(inst.node());
          if (Error err = inner.Validate(*j)) return err.Text();
          return std::nullopt;
        });
      }});
  Resolved outer = resolve(R"({
    "$id": "https://example.com/root",
    "$dynamicAnchor": "node",
    "properties": {"tree": {"$ref": "tree"}, "mark": {"const": "root"}},
    "$defs": {"tree": {"$id": "tree", "$dynamicAnchor": "node",
                       "properties": {"list": {"x-inner": true}, "child": {"$dynamicRef": "#node"}}}}
  })", o);
  EXPECT_EQ(first(outer, R"({"tree": {"list": ["ab"], "child": {"mark": "root"}}})"), "");
  EXPECT_EQ(first(outer, R"({"tree": {"list": ["ab"], "child": {"mark": "x"}}})"),
            "validating root: validating /properties/tree: validating /$defs/tree: "
            "validating /$defs/tree/properties/child: validating root: "
            "validating /properties/mark: const: \"x\" does not equal \"root\"");
  EXPECT_EQ(first(outer, R"({"tree": {"list": ["ab", "long"]}})"),
            "validating root: validating /properties/tree: validating /$defs/tree: "
            "validating /$defs/tree/properties/list: x-inner: validating root: "
            "validating /items: validating /$defs/s: maxLength: length 4 is greater than 3");
}
TEST(Resolve, ReferencesLocalOnlyAndLoader) {
  auto s = ReadJSON(R"({"$ref":"other.json#/$defs/a"})");
  ASSERT_TRUE(s.has_value());
  Options local;
  local.LocalOnly = true;
  local.BaseURI = "https://example.com/root.json";
  auto r = Resolve(*s, local);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(),
            "jsonschema: https://example.com/root.json#: $ref \"https://example.com/other.json#/$defs/a\" names another document");

  Options loading = local;
  loading.LocalOnly = false;
  std::vector<std::string> asked;
  loading.Loader = [&](std::string_view uri) -> Result<json::Value> {
    asked.emplace_back(uri);
    return json::Value::Parse(R"({"$defs":{"a":{"type":"string"}}})");
  };
  auto ok = Resolve(*s, loading);
  ASSERT_TRUE(ok.has_value()) << ok.error().Text();
  EXPECT_EQ(asked, std::vector<std::string>{"https://example.com/other.json"});
  EXPECT_EQ(ok->Validate(doc("1")).Text(),
            "validating root: validating https://example.com/other.json#/$defs/a: type: got integer, want string");

  // A local reference that names nothing, and escaped pointer tokens.
  auto missing = Resolve(*ReadJSON(R"({"$ref":"#/$defs/nope"})"), local);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().Text().find("names no schema"), std::string::npos);
  Resolved esc = resolve(R"({"$defs":{"a/b~c":{"type":"string"}},"$ref":"#/$defs/a~1b~0c"})", local);
  EXPECT_EQ(first(esc, "1"), "validating root: validating /$defs/a~1b~0c: type: got integer, want string");
  // Percent-encoded fragments decode first.
  Resolved pct = resolve(R"({"$defs":{"a b":{"type":"string"}},"$ref":"#/$defs/a%20b"})", local);
  EXPECT_NE(first(pct, "1"), "");
}

TEST(Resolve, AnchorsEmbeddedResourcesAndDynamicScope) {
  Resolved r = resolve(R"({
    "$id": "https://example.com/tree",
    "$dynamicAnchor": "node",
    "type": "object",
    "properties": {"children": {"type": "array", "items": {"$dynamicRef": "#node"}}},
    "$defs": {
      "strict": {
        "$id": "https://example.com/strict",
        "$dynamicAnchor": "node",
        "$ref": "tree",
        "unevaluatedProperties": false
      },
      "named": {"$anchor": "nm", "type": "string"}
    }
  })");
  EXPECT_EQ(first(r, R"({"children":[{"x":1}]})"), "");
  auto strict = ReadJSON(R"({"$ref": "https://example.com/strict"})");
  ASSERT_TRUE(strict.has_value());
  // The same documents, entered through the strict tree: the dynamic anchor now names it.
  Schema both = *strict;
  both.Defs["tree"] = Box<Schema>(r.Root());
  auto rs = Resolve(both);
  ASSERT_TRUE(rs.has_value()) << rs.error().Text();
  EXPECT_NE(rs->Validate(doc(R"({"children":[{"x":1}]})")).Text(), "");
  EXPECT_EQ(rs->Validate(doc(R"({"children":[{"children":[]}]})")).Text(), "<nil>");
}

TEST(BadInput, ClearErrorsNeverCrashes) {
  // A reference cycle that consumes nothing.
  auto cyc = Resolve(*ReadJSON(R"({"$defs":{"a":{"$ref":"#/$defs/b"},"b":{"$ref":"#/$defs/a"}},"$ref":"#/$defs/a"})"));
  ASSERT_FALSE(cyc.has_value());
  EXPECT_NE(cyc.error().Text().find("$ref cycle"), std::string::npos) << cyc.error().Text();

  // A cycle through a composition still ends, with an error.
  Resolved loop = resolve(R"({"$defs":{"a":{"allOf":[{"$ref":"#"}]}},"$ref":"#/$defs/a"})");
  Error deep = loop.Validate(doc("1"));
  EXPECT_EQ(As<ValidationError>(deep), nullptr);
  EXPECT_NE(deep.Text().find("nested deeper than"), std::string::npos) << deep.Text();

  // Deeply nested instances against a recursive schema.
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "[";
  for (int i = 0; i < 5000; ++i) nested += "]";
  Resolved rec = resolve(R"({"items":{"$ref":"#"}})");
  EXPECT_NE(rec.Validate(doc(nested)).Text().find("nested deeper than"), std::string::npos);
  EXPECT_NE(rec.ValidateTree(doc(nested)).Text().find("nested deeper than"), std::string::npos);

  // A bad pattern is an error of evaluation, at the first string it meets.
  Resolved pat = resolve(R"({"properties":{"a":{"pattern":"(unclosed"}}})");
  EXPECT_EQ(first(pat, R"({"a":1})"), "");
  Error perr = pat.Validate(doc(R"({"a":"x"})"));
  EXPECT_EQ(As<ValidationError>(perr), nullptr);
  EXPECT_EQ(perr.Text(), "jsonschema: urn:vorlane:schema#/properties/a/pattern: \"(unclosed\": error parsing regexp: "
                         "missing closing ): `(unclosed`");
  Resolved pp = resolve(R"({"patternProperties":{"[":true}})");
  EXPECT_NE(pp.ValidateTree(doc(R"({"a":1})")).Text().find("patternProperties"), std::string::npos);

  // Unknown type names and duplicate identifiers are refused when resolving.
  EXPECT_FALSE(Resolve(*ReadJSON(R"({"type":"strin"})")).has_value());
  EXPECT_FALSE(Resolve(*ReadJSON(R"({"$defs":{"a":{"$id":"x"},"b":{"$id":"x"}}})")).has_value());

  // A huge document: many items, uniqueness checked without comparing every pair.
  std::string big = "[";
  for (int i = 0; i < 100000; ++i) big += (i ? "," : "") + std::to_string(i);
  big += ",5]";
  Resolved uniq = resolve(R"({"items":{"type":"integer"},"uniqueItems":true})");
  EXPECT_EQ(first(uniq, big), "validating root: uniqueItems: items at index 5 and 100000 are equal");
}

TEST(MetaSchema, SchemasAreCheckedAgainstTheDraft) {
  EXPECT_FALSE(CheckMetaSchema(doc(R"({"type":"string","minLength":2})")));
  Error err = CheckMetaSchema(doc(R"({"type":5,"properties":{"a":{"minLength":-1}}})"));
  const auto* m = As<MetaSchemaError>(err);
  ASSERT_NE(m, nullptr) << err.Text();
  const auto* t = As<TreeError>(err);
  ASSERT_NE(t, nullptr);
  std::vector<std::string> at;
  std::function<void(const Failure&)> walk = [&](const Failure& f) {
    if (f.Causes.empty()) at.push_back(f.InstancePointer());
    for (const auto& c : f.Causes) walk(c);
  };
  walk(t->Root);
  EXPECT_NE(std::find(at.begin(), at.end(), "/type"), at.end());
  EXPECT_NE(std::find(at.begin(), at.end(), "/properties/a/minLength"), at.end());

  auto compiled = Compile(R"({"$schema":"https://json-schema.org/draft/2020-12/schema","type":"integer"})");
  ASSERT_TRUE(compiled.has_value()) << compiled.error().Text();
  EXPECT_TRUE(compiled->Validate(doc("\"x\"")));
  EXPECT_FALSE(Compile("{").has_value());
  EXPECT_FALSE(Compile(R"({"type":"strin"})").has_value());
}

TEST(Validate, ConcurrentValidationsShareOneSchema) {
  Resolved r = resolve(R"({"type":"array","items":{"type":"string","pattern":"^[a-z]+[0-9]$"}})");
  const json::Value good = doc(R"(["ab1","cd2","ef3"])"), bad = doc(R"(["ab1","CD2"])");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (r.Validate(good) || !r.Validate(bad)) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vorlane::jsonschema

namespace vorlane::jsonschema {
namespace {

// levels of {"anyOf": [{"$ref": previous}, {"$ref": previous}]} over a leaf that wants a string:
// evaluated naively the leaf is reached 2^levels times.
std::string nestedAnyOf(int levels, std::string_view combinator = "anyOf", std::string_view top = {}) {
  std::string defs = R"("L0": {"type": "string"})";
  for (int i = 1; i <= levels; ++i) {
    defs += Sprintf(R"(, "L%d": {"%s": [{"$ref": "#/$defs/L%d"}, {"$ref": "#/$defs/L%d"}]})", i, combinator, i - 1,
                    i - 1);
  }
  if (!top.empty()) return Sprintf(R"({"$defs": {%s}, %s})", defs, top);
  return Sprintf(R"({"$defs": {%s}, "$ref": "#/$defs/L%d"})", defs, levels);
}

TEST(EvaluateBudget, SharedDefinitionsAreEvaluatedOncePerValue) {
  struct {
    std::string name;
    std::string schema;
    std::string instance;
    std::string want;  // "" for a success
  } cases[] = {
      {"failing leaf, 24 levels", nestedAnyOf(24), "1",
       "validating root: validating /$defs/L24: anyOf: value does not match any of the 2 schemas"},
      {"failing leaf, 60 levels", nestedAnyOf(60), "1",
       "validating root: validating /$defs/L60: anyOf: value does not match any of the 2 schemas"},
      {"passing leaf", nestedAnyOf(60), R"("s")", ""},
      {"oneOf over a passing leaf", nestedAnyOf(60, "oneOf"), R"("s")",
       "validating root: validating /$defs/L60: oneOf: value matches none of the 2 schemas"},
      {"items of an array", nestedAnyOf(30, "anyOf", R"("type": "array", "items": {"$ref": "#/$defs/L30"})"),
       R"([1, 2, 3])", "validating root: validating /items: validating /$defs/L30: anyOf: value does not match any of the 2 schemas"},
  };
  // A small budget that the linear evaluation keeps well within and the naive one would spend
  // many times over.
  Limits limits;
  limits.MaxSteps = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Resolved r = resolve(c.schema);
    Error err = r.Validate(os::Background(), View(doc(c.instance)), limits);
    EXPECT_EQ(err ? err.Text() : "", c.want);
  }
}

TEST(EvaluateBudget, ThePropertyNamesCheckSeesEachName) {
  // The names are values that live only for their check: no result is kept for them.
  Resolved r = resolve(R"({"propertyNames": {"$ref": "#/$defs/n"}, "$defs": {"n": {"maxLength": 3}}})");
  EXPECT_EQ(first(r, R"({"ab": 1, "abcdef": 2})"),
            "validating root: validating /propertyNames: validating /$defs/n: maxLength: length 6 is greater than 3");
  EXPECT_EQ(first(r, R"({"ab": 1, "cd": 2})"), "");
}

TEST(EvaluateBudget, SpentBudgetAndEndedContextStopTheEvaluation) {
  // The full error tree of nested anyOf is itself exponential: only the budget or the context
  // ends it.
  Resolved r = resolve(nestedAnyOf(40));
  const json::Value one = doc("1");
  Limits limits;
  limits.MaxSteps = 5000;
  for (bool tree : {false, true}) {
    Resolved s = resolve(R"({"items": {"type": "integer"}})");
    Limits tiny;
    tiny.MaxSteps = 3;
    Error err = tree ? s.ValidateTree(os::Background(), View(doc("[1, 2, 3, 4]")), tiny)
                     : s.Validate(os::Background(), View(doc("[1, 2, 3, 4]")), tiny);
    EXPECT_EQ(err.Text(), "jsonschema: evaluation exceeded its budget of 3 steps");
  }
  EXPECT_EQ(r.ValidateTree(os::Background(), View(one), limits).Text(),
            "jsonschema: evaluation exceeded its budget of 5000 steps");

  auto ended = os::WithCancel(os::Background());
  ended.cancel();
  Error err = r.Validate(ended.ctx, View(one));
  EXPECT_TRUE(Is(err, os::Canceled())) << err.Text();
  EXPECT_EQ(err.Text(), "jsonschema: evaluation stopped: context canceled");

  // Ended while it runs: the default budget would allow minutes of this.
  auto live = os::WithCancel(os::Background());
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    live.cancel();
  });
  err = r.ValidateTree(live.ctx, View(one));
  EXPECT_TRUE(Is(err, os::Canceled())) << err.Text();
}

}  // namespace
}  // namespace vorlane::jsonschema
