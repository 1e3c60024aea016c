#include "platform/template/template.h"

#include <gtest/gtest.h>

namespace vorlane::tmpl {
namespace {

TEST(Tree, NodesKeepKindsPositionsAndContext) {
  Template t("values.yaml");
  ASSERT_FALSE(t.Parse("a: {{ .x.y }}\n{{- range $i, $v := .list }}{{ $v | printf \"%d\" }}{{ end }}\n"
                       "{{ (index . \"k\").f }}{{ with $z := 1 }}{{ $z }}{{ else }}no{{ end }}"));
  const Tree* tree = t.MainTree();
  ASSERT_NE(tree, nullptr);
  const auto& nodes = tree->Root->Nodes;
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[0]->Type(), NodeType::kText);
  ASSERT_EQ(nodes[1]->Type(), NodeType::kAction);
  const auto& action = static_cast<const ActionNode&>(*nodes[1]);
  const Node& field = *action.Pipe->Cmds[0]->Args[0];
  ASSERT_EQ(field.Type(), NodeType::kField);
  EXPECT_EQ(static_cast<const FieldNode&>(field).Ident, (std::vector<std::string>{"x", "y"}));
  Tree::Context c = tree->ErrorContext(field);
  EXPECT_EQ(c.location, "values.yaml:1:8");  // Go places a field chain at its second field
  EXPECT_EQ(c.context, ".x.y");

  ASSERT_EQ(nodes[2]->Type(), NodeType::kRange);
  const auto& range = static_cast<const RangeNode&>(*nodes[2]);
  ASSERT_EQ(range.Pipe->Decl.size(), 2u);
  EXPECT_EQ(range.Pipe->Decl[1]->Ident[0], "$v");
  EXPECT_FALSE(range.Pipe->IsAssign);
  const auto& inner = static_cast<const ActionNode&>(*range.List->Nodes[0]);
  ASSERT_EQ(inner.Pipe->Cmds.size(), 2u);
  EXPECT_EQ(inner.Pipe->Cmds[0]->Args[0]->Type(), NodeType::kVariable);
  EXPECT_EQ(inner.Pipe->Cmds[1]->Args[0]->Type(), NodeType::kIdentifier);
  EXPECT_EQ(inner.Pipe->Cmds[1]->Args[1]->Type(), NodeType::kString);
  EXPECT_EQ(tree->ErrorContext(*inner.Pipe->Cmds[1]).context, "printf \"%d\"");
  EXPECT_EQ(range.String(), "{{range $i, $v := .list}}{{$v | printf \"%d\"}}{{end}}");

  EXPECT_EQ(nodes[3]->Type(), NodeType::kText);
  const auto& chainAction = static_cast<const ActionNode&>(*nodes[4]);
  const Node& chain = *chainAction.Pipe->Cmds[0]->Args[0];
  ASSERT_EQ(chain.Type(), NodeType::kChain);
  EXPECT_EQ(static_cast<const ChainNode&>(chain).Receiver->Type(), NodeType::kPipe);
  EXPECT_EQ(static_cast<const ChainNode&>(chain).Field, (std::vector<std::string>{"f"}));
  EXPECT_EQ(tree->ErrorContext(chain).location, "values.yaml:3:16");

  ASSERT_EQ(nodes[5]->Type(), NodeType::kWith);
  EXPECT_NE(static_cast<const WithNode&>(*nodes[5]).ElseList, nullptr);
}

TEST(Template, DefinedTemplatesAndLookup) {
  Template t("main");
  ASSERT_FALSE(t.Parse("{{define \"b\"}}B{{end}}{{define \"a\"}}A{{template \"b\"}}{{end}}{{block \"c\" .}}C{{end}}"));
  EXPECT_EQ(t.TemplateNames(), (std::vector<std::string>{"a", "b", "c", "main"}));
  EXPECT_EQ(t.DefinedTemplates(), "; defined templates are: \"a\", \"b\", \"c\", \"main\"");
  ASSERT_NE(t.Lookup("a"), nullptr);
  EXPECT_EQ(t.Lookup("a")->ParseName, "main");
  EXPECT_EQ(t.Lookup("zz"), nullptr);
  std::string out;
  ASSERT_FALSE(t.ExecuteTemplate(out, "a", Value()));
  EXPECT_EQ(out, "AB");
  EXPECT_EQ(t.Execute(Value()).value(), "C");
  // A failed parse keeps nothing of its text.
  EXPECT_TRUE(t.Parse("{{define \"d\"}}D{{end}}{{"));
  EXPECT_EQ(t.Lookup("d"), nullptr);
  // Executing before any parse.
  Template empty("e");
  EXPECT_EQ(empty.Execute(Value()).error().Text(), "template: e: \"e\" is an incomplete or empty template");
  EXPECT_EQ(t.Option("missingkey=maybe").Text(), "unrecognized option: missingkey=maybe");
}

TEST(Template, FunctionsReplaceBuiltinsAndFailuresStayInTheChain) {
  static const Error kBoom = New("boom");
  FuncMap funcs;
  funcs["len"] = Bind([](Value) { return Int(42); });
  funcs["explode"] = Bind([]() -> Result<std::string> { return std::unexpected(kBoom); });
  Template t("f");
  t.Funcs(funcs);
  ASSERT_FALSE(t.Parse("{{len 1}} {{explode}}"));
  std::string out;
  Error err = t.Execute(out, Value());
  EXPECT_EQ(out, "42 ");
  EXPECT_EQ(err.Text(), "template: f:1:12: executing \"f\" at <explode>: error calling explode: boom");
  EXPECT_TRUE(Is(err, kBoom));
  const ExecError* exec = As<ExecError>(err);
  ASSERT_NE(exec, nullptr);
  EXPECT_EQ(exec->Name, "f");
  // Unknown functions fail at parse time, before anything runs.
  Template u("u");
  EXPECT_EQ(u.Parse("{{nothere 1}}").Text(), "template: u:1: function \"nothere\" not defined");
}

// A clone shares the parsed trees and binds functions of its own; neither the original nor a
// sibling clone sees them, and executions of clones may run side by side.
TEST(Template, ClonesBindFunctionsOfTheirOwn) {
  FuncMap funcs;
  funcs["who"] = Bind([]() { return std::string("nobody"); });
  Template t("c");
  t.Delims("[[", "]]").SetMissingKey(MissingKey::kError);
  t.Funcs(funcs);
  ASSERT_FALSE(t.Parse(R"([[define "inner"]]<[[who]]>[[end]][[template "inner"]] [[.x]])"));
  Template a = t.Clone();
  Template b = t.Clone();
  FuncMap fa, fb;
  fa["who"] = Bind([]() { return std::string("alice"); });
  fb["who"] = Bind([]() { return std::string("bob"); });
  a.Funcs(fa);
  b.Funcs(fb);
  EXPECT_EQ(a.MainTree(), t.MainTree());  // the trees are shared, not reparsed
  std::map<std::string, Value, std::less<>> data{{"x", Value::Int(1)}};
  EXPECT_EQ(*a.Execute(Value::Map(data)), "<alice> 1");
  EXPECT_EQ(*b.Execute(Value::Map(data)), "<bob> 1");
  EXPECT_EQ(*t.Execute(Value::Map(data)), "<nobody> 1");
  // The options travel with the clone: a missing key is still an error.
  EXPECT_FALSE(a.Execute(Value::Map(std::map<std::string, Value, std::less<>>{})).has_value());
  // A clone of a clone keeps the functions given to its source.
  EXPECT_EQ(*a.Clone().Execute(Value::Map(data)), "<alice> 1");
}

TEST(Template, DelimitersAndMissingKeyOptions) {
  Template t("d");
  t.Delims("[[", "]]");
  ASSERT_FALSE(t.Option("missingkey=error"));
  ASSERT_FALSE(t.Parse("{{.a}} [[- .a -]] [[.b]]"));
  Value data = Value::Map(std::map<std::string, Value, std::less<>>{{"a", Value::Int(1)}});
  std::string out;
  Error err = t.Execute(out, data);
  EXPECT_EQ(out, "{{.a}}1");
  EXPECT_EQ(err.Text(), "template: d:1:20: executing \"d\" at <.b>: map has no entry for key \"b\"");
}

}  // namespace
}  // namespace vorlane::tmpl

namespace vorlane::tmpl {
namespace {

// Functions that change owned maps and lists in place, as Go's are shared.
FuncMap mutators() {
  FuncMap m;
  m["unset"] = Bind([](MapArg d, std::string_view k) {
    if (MapObject* obj = d.v.MutableMap()) obj->entries.erase(std::string(k));
    return d;
  });
  m["set"] = Bind([](MapArg d, std::string_view k, Value v) {
    if (MapObject* obj = d.v.MutableMap()) obj->entries[std::string(k)] = v;
    return d;
  });
  m["truncate"] = Bind([](ListArg l) {
    if (ListObject* obj = l.v.MutableList()) obj->items.resize(1);
    return l;
  });
  return m;
}

TEST(Template, RangesSurviveChangesToWhatTheyRangeOver) {
  Template t("m");
  t.Funcs(mutators());
  ASSERT_FALSE(t.Parse("{{range $k, $v := .m}}{{$_ := unset $.m $k}}{{$_ := set $.m \"zz\" 9}}{{$k}}={{$v}} {{end}}"
                       "{{len .m}} {{range .l}}{{$_ := truncate $.l}}{{.}}{{end}}"));
  Value data = Value::Map(std::map<std::string, Value, std::less<>>{
      {"m", Value::Map(std::map<std::string, Value, std::less<>>{{"a", Value::Int(1)}, {"b", Value::Int(2)}})},
      {"l", Value::List({Value::Int(1), Value::Int(2), Value::Int(3)})}});
  EXPECT_EQ(t.Execute(data).value(), "a=1 b=2 1 1");
}

}  // namespace
}  // namespace vorlane::tmpl
