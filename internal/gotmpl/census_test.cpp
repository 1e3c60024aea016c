#include "internal/gotmpl/census.h"

#include <gtest/gtest.h>

#include "internal/gotmpl/rootrefs.h"

namespace vorlane::gotmpl {
namespace census_test {

using Paths = std::vector<std::string>;

TEST(FieldCensusTest, Table) {
  struct Case {
    const char* text;
    Paths fields;  // TreeFieldAccesses
    Paths reads;   // TreeDataReads
  };
  const Case cases[] = {
      {"{{range .items}}{{.name}}{{end}}", {".items", ".name"}, {".items", ".name"}},
      {"{{(.a).b}}", {".a", ".b"}, {".a", ".b"}},
      {"{{$.values.x}}", {".values.x"}, {".values.x"}},
      {"{{$}}", {}, {"."}},
      {"{{.}} {{.z}}", {".z"}, {".", ".z"}},
      {"{{with .a}}{{.}}{{end}}", {".a"}, {".a"}},
      {"{{range .a}}{{else}}{{.}}{{end}}", {".a"}, {".", ".a"}},
      {"{{$v := .values}}{{$v.a}}{{$v}}", {".values"}, {".values"}},
      {"{{index .values \"a\" | printf \"%v %v\" .other}}", {".other", ".values"}, {".other", ".values"}},
      {"{{if .a.b}}{{.c}}{{else}}{{.d}}{{end}}{{.c}}", {".a.b", ".c", ".d"}, {".a.b", ".c", ".d"}},
      {"{{template \"t\" .j}}{{define \"t\"}}{{.hidden}}{{end}}", {".j"}, {".j"}},
      {"no actions", {}, {}},
  };
  for (const Case& c : cases) {
    Result<ParsedTree> tree = ParseTree(c.text, "", "");
    ASSERT_TRUE(tree.has_value()) << c.text << ": " << tree.error().Text();
    EXPECT_EQ(TreeFieldAccesses(*(*tree)->Root), c.fields) << c.text;
    EXPECT_EQ(TreeDataReads(*(*tree)->Root), c.reads) << c.text;
    Result<Paths> collected = CollectTemplateFieldAccesses(c.text);
    ASSERT_TRUE(collected.has_value());
    EXPECT_EQ(*collected, c.fields) << c.text;
  }
}

TEST(FieldCensusTest, TextDelimitersAndFailures) {
  Result<Paths> got = CollectTemplateFieldAccesses("");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
  got = CollectTemplateFieldAccessesWithDelims("[[ .a ]] {{ .b }}", "[[", "]]");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, (Paths{".a"}));
  got = CollectTemplateFieldAccesses("{{ .a ");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Text().starts_with("template: root-walk:1: ")) << got.error().Text();
}

TEST(UnreadKeysTest, Table) {
  struct Case {
    Paths reads;
    std::string root;
    std::vector<std::string> declared;
    Paths want;
  };
  const Case cases[] = {
      {{".values.a.b", ".valuesX"}, "values", {"b", "a", "c"}, {"b", "c"}},
      {{".values.a", ".values"}, "values", {"a", "b"}, {}},
      {{".other"}, "values", {}, {}},
      {{".parameters.p"}, ".parameters", {"q", "p", "B"}, {"B", "q"}},
      {{}, "values", {"z", "y"}, {"y", "z"}},
  };
  for (const Case& c : cases) {
    types::OrderedMap<types::Any> declared;
    for (const std::string& key : c.declared) declared.Set(key, types::Any(int64_t{1}));
    EXPECT_EQ(UnreadKeys(c.reads, c.root, declared), c.want) << c.root;
  }
}

}  // namespace census_test
}  // namespace vorlane::gotmpl
