#include "pkg/types/template_view.h"

#include <gtest/gtest.h>

#include "platform/template/template.h"

namespace vorlane::types {
namespace {

// Runs text over the view of m; the error text when it fails.
std::string run(std::string_view text, const tmpl::Value& data, std::string_view missingKey = "") {
  tmpl::Template t("t");
  if (!missingKey.empty()) {
    EXPECT_FALSE(t.Option("missingkey=" + std::string(missingKey)));
  }
  if (Error err = t.Parse(text)) return "parse: " + err.Text();
  Result<std::string> out = t.Execute(data);
  return out ? *out : "error: " + out.error().Text();
}

OrderedMap<Any> sample() {
  OrderedMap<Any> m;
  m.Set("zeta", Any(int64_t{3}));
  m.Set("alpha", Any("text"));
  m.Set("list", Any(List{Any(int64_t{1}), Any(), Any(2.5)}));
  MapRef inner = NewOrderedMap<Any>();
  inner->Set("b", Any(true));
  inner->Set("a", Any(uint64_t{18446744073709551615u}));
  m.Set("inner", Any(inner));
  m.Set("nilmap", Any(MapRef()));
  m.Set("absent", Any());
  m.Set("empty", Any(List{}));
  m.Set("num", Any(NumberText{"1.50"}));
  m.Set("plain", Any(PlainMap{{"y", Any("Y")}, {"x", Any("X")}}));
  Timestamp ts;
  ts.year = 2001;
  ts.month = 12;
  ts.day = 14;
  ts.hour = 21;
  ts.minute = 59;
  ts.second = 43;
  ts.nanosecond = 100000000;
  ts.offsetSeconds = -5 * 3600;
  m.Set("when", Any(ts));
  return m;
}

TEST(TemplateView, ReadsFreeFormValuesAsGoWould) {
  OrderedMap<Any> m = sample();
  tmpl::Value data = TemplateValue(m);
  struct Case {
    std::string_view text, missingKey, want;
  };
  const Case cases[] = {
      // Maps range and print in key order, whatever the insertion order.
      {"{{range $k, $v := .}}{{$k}} {{end}}", "", "absent alpha empty inner list nilmap num plain when zeta "},
      {"{{.inner}} {{.plain}} {{.list}}", "", "map[a:18446744073709551615 b:true] map[x:X y:Y] [1 <nil> 2.5]"},
      {"{{range .list}}[{{.}}]{{end}}", "", "[1][<no value>][2.5]"},
      {"{{printf \"%T %T %T %T %T %T\" .zeta .alpha .list .inner .num .when}}", "",
       "int string []interface {} map[string]interface {} json.Number time.Time"},
      {"{{.num}} {{eq .num \"1.50\"}}", "", "1.50 true"},
      {"{{.when}}", "", "2001-12-14 21:59:43.1 -0500 -0500"},
      // Truth: empty lists and maps, absent values and nil maps are false.
      {"{{if .empty}}y{{else}}n{{end}}{{if .absent}}y{{else}}n{{end}}{{if .nilmap}}y{{else}}n{{end}}{{if .inner}}y{{end}}",
       "", "nnny"},
      {"{{len .nilmap}} {{.nilmap}} {{range .nilmap}}x{{else}}none{{end}}", "", "0 map[] none"},
      // Missing keys under each option.
      {"{{.nope}} {{.inner.nope}}", "", "<no value> <no value>"},
      {"{{.nope}}", "zero", "<no value>"},
      {"{{.inner.nope}}", "error", "error: template: t:1:8: executing \"t\" at <.inner.nope>: map has no entry for key \"nope\""},
      {"{{.absent.x}}", "", "error: template: t:1:9: executing \"t\" at <.absent.x>: nil pointer evaluating interface {}.x"},
      // and and or stop at the deciding argument: the failing index is never evaluated.
      {"{{or .alpha (index .list 10)}} {{and .empty (index .list 10)}}", "", "text []"},
      {"{{index .list 1}}|{{index .inner \"b\"}}|{{index .plain \"x\"}}", "", "<no value>|true|X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.text, data, c.missingKey), c.want) << c.text;
  }
}

TEST(TemplateView, ListsAndPlainMapsAtTheTop) {
  List l{Any("a"), Any(int64_t{-1})};
  EXPECT_EQ(run("{{range $i, $v := .}}{{$i}}:{{$v}} {{end}}{{len .}}", TemplateValue(l)), "0:a 1:-1 2");
  PlainMap p{{"k", Any(List{})}};
  EXPECT_EQ(run("{{.k}} {{printf \"%T\" .}}", TemplateValue(p)), "[] map[string]interface {}");
}

}  // namespace
}  // namespace vorlane::types
