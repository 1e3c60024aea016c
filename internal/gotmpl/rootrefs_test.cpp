#include "internal/gotmpl/rootrefs.h"

#include <gtest/gtest.h>

#include "internal/gotmpl/gotmpl.h"
#include "pkg/errors/errors.h"
#include "pkg/types/template_view.h"
#include "platform/template/template.h"

namespace vorlane::gotmpl {
namespace rootrefs_test {

using Segs = std::vector<std::string>;

std::vector<RootRef> refsOf(std::string_view text) {
  Result<ParsedTree> tree = ParseTree(text, "", "");
  EXPECT_TRUE(tree.has_value()) << text << ": " << tree.error().Text();
  if (!tree) return {};
  return CollectRootRefs(*(*tree)->Root);
}

RootRef ref(Segs segs, std::string path, bool iterated, bool printed) {
  return RootRef{.Segs = std::move(segs), .Path = std::move(path), .Iterated = iterated, .Printed = printed};
}

TEST(CollectRootRefsTest, Table) {
  struct Case {
    const char* text;
    std::vector<RootRef> want;
  };
  const Case cases[] = {
      {"{{.values.a}}{{range .values.a}}{{end}}", {ref({"values", "a"}, ".values.a", true, true)}},
      {"{{if .values.a}}{{.values.a}}{{end}}{{range .values.a}}{{end}}",
       {ref({"values", "a"}, ".values.a", true, false)}},
      {"{{$.values.x}}", {ref({"values", "x"}, "$.values.x", false, true)}},
      {"{{.values.x}}{{range $.values.x}}{{end}}", {ref({"values", "x"}, ".values.x", true, true)}},
      {"{{with .values}}{{.x}}{{end}}",
       {ref({"values"}, ".values", false, false), ref({"values", "x"}, ".values.x", false, false)}},
      {"{{range .items}}{{.name}}{{end}}", {ref({"items"}, ".items", true, false)}},
      {"{{range $i, $e := .items}}{{$e.name}}{{$i}}{{end}}", {ref({"items"}, ".items", true, false)}},
      {"{{range .items}}{{$.values.a}}{{end}}",
       {ref({"items"}, ".items", true, false), ref({"values", "a"}, "$.values.a", false, false)}},
      {"{{$v := .values}}{{$v.a}}",
       {ref({"values"}, ".values", false, false), ref({"values", "a"}, ".values.a", false, true)}},
      // Bindings made in a body stay there; if binds in both branches, with in its body only.
      {"{{$x := .infra}}{{if true}}{{$x = .values}}{{$x.in}}{{end}}{{$x.after}}",
       {ref({"infra"}, ".infra", false, false), ref({"values"}, ".values", false, false),
        ref({"values", "in"}, ".values.in", false, false), ref({"infra", "after"}, ".infra.after", false, true)}},
      {"{{if $x := .values}}{{$x.a}}{{else}}{{$x.b}}{{end}}",
       {ref({"values"}, ".values", false, false), ref({"values", "a"}, ".values.a", false, false),
        ref({"values", "b"}, ".values.b", false, false)}},
      {"{{$x := .infra}}{{with $x := .values}}{{$x.a}}{{else}}{{$x.b}}{{end}}",
       {ref({"infra"}, ".infra", false, false), ref({"values"}, ".values", false, false),
        ref({"values", "a"}, ".values.a", false, false), ref({"infra", "b"}, ".infra.b", false, false)}},
      {"{{$x := .infra}}{{range $x := .items}}{{$x.a}}{{end}}{{$x.b}}",
       {ref({"infra"}, ".infra", false, false), ref({"items"}, ".items", true, false),
        ref({"infra", "b"}, ".infra.b", false, true)}},
      // Chains and parenthesised pipelines.
      {"{{(.values).a}}", {ref({"values", "a"}, ".values.a", false, true)}},
      {"{{($).values}}", {ref({"values"}, "$.values", false, true)}},
      {"{{((.values.a))}}", {ref({"values", "a"}, ".values.a", false, true)}},
      {"{{(index .values \"a\").b}}", {ref({"values"}, ".values", false, false)}},
      // Calls, templates, else branches and depth.
      {"{{index .values \"a\" | printf \"%v\"}}", {ref({"values"}, ".values", false, false)}},
      {"{{define \"t\"}}{{.hidden}}{{end}}{{template \"t\" .values}}", {ref({"values"}, ".values", false, false)}},
      {"{{with .a}}{{.}}{{else}}{{.b}}{{end}}",
       {ref({"a"}, ".a", false, false), ref({"b"}, ".b", false, false)}},
      {"{{range .a}}{{else}}{{.b}}{{end}}", {ref({"a"}, ".a", true, false), ref({"b"}, ".b", false, false)}},
      {"{{$u := len .x}}{{$u.y}}{{.}}{{$}}", {ref({"x"}, ".x", false, false)}},
      {"text only", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(refsOf(c.text), c.want) << c.text;
}

TEST(WalkPipelinesTest, SeesEveryPipelineWithTheDotFlag) {
  Result<ParsedTree> tree = ParseTree(
      "{{.a}}{{with .b}}{{.c}}{{else}}{{.d}}{{end}}{{range .e}}{{(.f).g}}{{end}}{{if .h}}{{.i}}{{end}}"
      "{{template \"t\" .j}}{{define \"t\"}}{{.k}}{{end}}",
      "", "");
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  std::vector<std::pair<std::string, bool>> seen;
  WalkPipelines(*(*tree)->Root, [&](const tmpl::PipeNode& pipe, bool dotIsRoot) { seen.emplace_back(pipe.String(), dotIsRoot); });
  const std::vector<std::pair<std::string, bool>> want = {
      {".a", true},  {".b", true},  {".c", false}, {".d", true}, {".e", true},
      {"(.f).g", false}, {".f", false}, {".h", true}, {".i", true}, {".j", true}};
  EXPECT_EQ(seen, want);
}

TEST(ParseTreeTest, DelimitersAndFailures) {
  Result<ParsedTree> tree = ParseTree("[[ .values.a | upper ]] {{ .not }}", "[[", "]]");
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  EXPECT_EQ(CollectRootRefs(*(*tree)->Root), (std::vector<RootRef>{ref({"values", "a"}, ".values.a", false, false)}));
  // Every function of the dialect parses; an unknown one is the engine's refusal, naming the template.
  EXPECT_TRUE(ParseTree("{{ optional .a \"k\" 1 | capitalizedWords | b64enc }}", "", "").has_value());
  tree = ParseTree("{{ nosuchfunction .a }}", "", "");
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(tree.error().Text(), "template: root-walk:1: function \"nosuchfunction\" not defined");
  // Nesting past the engine's depth cap is its refusal, not a deep walk.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "{{if .a}}";
  EXPECT_FALSE(ParseTree(deep, "", "").has_value());
}

TEST(RootKeysReadTest, Table) {
  struct Case {
    const char* text;
    std::string rootKey;
    std::vector<std::string> keys;
    bool complete;
  };
  const Case cases[] = {
      {"", "locals", {}, true},
      {"{{.locals.a}}{{.locals.b}}{{.locals.a}}{{.values.z}}", "locals", {"a", "b"}, true},
      {"{{.locals.a}}{{.locals}}", "locals", {}, false},
      {"{{.locals.a}}{{.}}", "locals", {}, false},
      {"{{.locals.a}}{{$}}", "locals", {}, false},
      {"{{$r := .}}{{$r.locals.a}}{{$r}}", "locals", {}, false},
      {"{{$r := .}}{{$r.locals.a}}", "locals", {}, false},  // binding the root reads it whole
      {"{{$l := .locals}}{{$l.a}}{{$l.b}}", "locals", {}, false},
      {"{{with $l := .infra}}{{$l.x}}{{end}}{{.locals.a}}", "locals", {"a"}, true},
      {"{{with .values}}{{.}}{{end}}", "values", {}, false},  // .values read whole
      {"{{range .locals.items}}{{.}}{{end}}", "locals", {"items"}, true},
  };
  for (const Case& c : cases) {
    Result<KeysRead> got = RootKeysRead(c.text, "", "", c.rootKey);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->Keys, c.keys) << c.text;
    EXPECT_EQ(got->Complete, c.complete) << c.text;
  }
  Result<KeysRead> failed = RootKeysRead("{{.locals.a", "", "", "locals");
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().Text().find("template: root-walk:"), std::string::npos) << failed.error().Text();
}

TEST(ClassifyRootKeyReferenceTest, Table) {
  struct Case {
    const char* text;
    RootKeyReference want;
  };
  const std::vector<std::string> readable = {"a"};
  const std::vector<std::string> later = {"c"};
  const Case cases[] = {
      {"{{.locals.b}}{{.locals.c}}", {.Class = RootKeyUnknown, .Path = ".locals.b", .Key = "b"}},
      {"{{.locals.a}}{{$.locals.c.deep}}{{.locals.b}}",
       {.Class = RootKeyForward, .Path = "$.locals.c.deep", .Key = "c"}},
      {"{{.locals.a}}{{.locals}}{{.values.b}}{{.}}", {}},
      {"", {}},
      {"{{.locals.b", {}},  // unparsable: the caller's parse reports it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyRootKeyReference(c.text, "", "", "locals", readable, later), c.want) << c.text;
  }
}

// The data, seeded as the template's references ask, then the template run over it with missing
// keys as zero: the output, or "error: " and the failure.
std::string seedAndRun(std::string_view text, types::Any& data, const std::vector<std::string>& admitted) {
  Result<ParsedTree> tree = ParseTree(text, "", "");
  if (!tree) return "parse: " + tree.error().Text();
  const std::vector<RootRef> refs = CollectRootRefs(*(*tree)->Root);
  if (Error err = SeedAbsentLeafKeys(data, refs, admitted)) return "refused: " + err.Text();
  tmpl::Template t("t");
  EXPECT_FALSE(t.Option("missingkey=zero"));
  t.Funcs(FuncMap());
  if (Error err = t.Parse(text)) return "parse: " + err.Text();
  Result<std::string> out = t.Execute(types::TemplateValue(data));
  return out ? *out : "error: " + out.error().Text();
}

types::Any plain(types::PlainMap m) { return types::Any(std::move(m)); }

TEST(SeedAbsentLeafKeysTest, SeedsWhatPrintsAndAgreesWithTheRun) {
  struct Case {
    const char* text;
    types::Any data;
    std::vector<std::string> admitted;
    std::string want;       // the run's output
    types::Any seededData;  // the data after seeding
  };
  const std::vector<std::string> roots = {"values", "context"};
  const Case cases[] = {
      {"{{.values.a}}|{{.context}}|{{.values.b}}", plain({{"values", plain({{"b", types::Any("B")}})}}), roots,
       "||B", plain({{"values", plain({{"a", types::Any("")}, {"b", types::Any("B")}})}, {"context", types::Any("")}})},
      // Under a missing parent nothing is seeded, admitted or not, and no map is made.
      {"{{.values.a}}", plain({}), roots, "error: ", plain({})},
      {"{{.values.a.b}}", plain({{"values", plain({})}}), roots, "error: ", plain({{"values", plain({})}})},
      // A root key present with no value is seeded; an absent root key only when admitted.
      {"{{.context}}{{.other}}", plain({{"context", types::Any()}}), {}, "<no value>",
       plain({{"context", types::Any("")}})},
      // A leaf present with no value stays as it is, and prints so.
      {"{{.values.a}}", plain({{"values", plain({{"a", types::Any()}})}}), roots, "<no value>",
       plain({{"values", plain({{"a", types::Any()}})}})},
      // An iterated path is not seeded; guarded by an if, its print is no refusal.
      {"{{if .values.a}}{{.values.a}}{{end}}{{range .values.a}}x{{end}}", plain({{"values", plain({})}}), roots, "",
       plain({{"values", plain({})}})},
      // Ordered maps are maps of the data too.
      {"{{.values.a}}.", types::Any(types::NewOrderedMap<types::Any>()), roots, "error: ",
       types::Any(types::NewOrderedMap<types::Any>())},
  };
  for (const Case& c : cases) {
    types::Any data = c.data;
    const std::string got = seedAndRun(c.text, data, c.admitted);
    if (c.want == "error: ") {
      EXPECT_TRUE(got.starts_with("error: ")) << c.text << " gave " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.text;
    }
    EXPECT_EQ(data, c.seededData) << c.text;
  }
}

TEST(SeedAbsentLeafKeysTest, SeedsBeneathAnOrderedMap) {
  types::MapRef values = types::NewOrderedMap<types::Any>();
  values->Set("b", types::Any("B"));
  types::Any data = plain({{"values", types::Any(values)}});
  EXPECT_EQ(seedAndRun("{{.values.a}}{{.values.b}}", data, {"values"}), "B");
  EXPECT_EQ(values->Keys(), (std::vector<std::string>{"b", "a"}));
}

TEST(SeedAbsentLeafKeysTest, RefusesAPrintedAndIteratedPathAndChangesNothing) {
  types::Any data = plain({{"values", plain({})}});
  const types::Any before = data;
  const std::string got = seedAndRun("{{.values.b}}{{.values.a}}{{range .values.a}}x{{end}}", data, {"values"});
  EXPECT_EQ(got,
            "refused: template reads a path as a value and iterates it, and the data holds nothing at that path "
            "(path .values.a). supply a value at the path, guard the printed read with an if or with over the path, "
            "or read it one way only");
  EXPECT_EQ(data, before);

  Result<ParsedTree> tree = ParseTree("{{$.context}}{{range .context}}{{end}}", "", "");
  ASSERT_TRUE(tree.has_value());
  const std::vector<RootRef> refs = CollectRootRefs(*(*tree)->Root);
  types::PlainMap m;
  Error err = SeedAbsentLeafKeys(m, refs, std::vector<std::string>{"context"});
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrAbsentPathReadAndIterated()));
  EXPECT_EQ(errors::ShortCodeOf(err), "E0369");
  const auto* refused = As<absentPathReadAndIteratedError>(err);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->path, "$.context");
  // Not admitted, an absent root key is nothing to refuse; data that holds the path is fine.
  EXPECT_FALSE(SeedAbsentLeafKeys(m, refs, std::vector<std::string>{}));
  m["context"] = types::Any(types::List{});
  EXPECT_FALSE(SeedAbsentLeafKeys(m, refs, std::vector<std::string>{"context"}));
  // Data that is not a map is left alone.
  types::Any text("x");
  EXPECT_FALSE(SeedAbsentLeafKeys(text, refs, std::vector<std::string>{"context"}));
  EXPECT_EQ(text, types::Any("x"));
}

}  // namespace rootrefs_test
}  // namespace vorlane::gotmpl
