#include "internal/gotmpl/gotmpl.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/template_view.h"
#include "platform/template/host/host.h"
#include "platform/template/template.h"

namespace vorlane::gotmpl {
namespace gotmpl_test {

constexpr std::string_view kRemedy =
    "read a key that may be absent through a function that tests for it first, such as optional, get or hasKey";

Result<std::string> runWith(const tmpl::FuncMap& funcs, std::string_view text, const tmpl::Value& data) {
  tmpl::Template t("t");
  t.Funcs(funcs);
  if (Error err = t.Parse(text)) return std::unexpected(err);
  return t.Execute(data);
}

Result<std::string> run(std::string_view text, const types::Any& data) {
  return runWith(BuiltinReplacements(), text, types::TemplateValue(data));
}

types::Any doc() {
  types::PlainMap inner{{"x", types::Any(int64_t{7})}};
  types::PlainMap m{{"a", types::Any("one")},
                    {"list", types::Any(types::List{types::Any("p"), types::Any("q"), types::Any("r")})},
                    {"inner", types::Any(inner)},
                    {"nothing", types::Any()},
                    {"nilmap", types::Any(types::MapRef())},
                    {"text", types::Any("abc")}};
  return types::Any(m);
}

TEST(StrictIndexTest, AbsentMapKeyFailsWithTheCondition) {
  Result<std::string> out = run(R"({{index . "b"}})", doc());
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(Is(out.error(), ErrIndexOfAbsentMapKey()));
  const auto* absent = As<absentMapKeyError>(out.error());
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(absent->key, "\"b\"");
  EXPECT_EQ(absent->Text(), "template indexes a map with a key the map does not hold (key \"b\"). " + std::string(kRemedy));
  EXPECT_EQ(errors::ShortCodeOf(out.error()), "E0327");
  EXPECT_NE(out.error().Text().find("error calling index: template indexes a map"), std::string::npos) << out.error().Text();
  // Deeper steps fail the same way, naming the missing key quoted with escapes.
  out = run(R"({{index . "inner" "y\"z"}})", doc());
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(As<absentMapKeyError>(out.error())->key, "\"y\\\"z\"");
  // A nil map holds nothing.
  out = run(R"({{index .nilmap "k"}})", doc());
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(Is(out.error(), ErrIndexOfAbsentMapKey()));
}

TEST(StrictIndexTest, BehavesAsTheBuiltinOtherwise) {
  struct Case {
    const char* text;
    const char* want;  // output, or a text the failure holds
    bool fails;
  };
  const Case cases[] = {
      {R"({{index . "a"}})", "one", false},
      {R"({{index . "inner" "x"}})", "7", false},
      {R"({{index . "list" 2}})", "r", false},
      {R"({{index .}})", "map[", false},
      {R"({{index . "nothing"}})", "<no value>", false},
      {R"({{index .text 1}} {{printf "%T" (index .text 1)}})", "98 uint8", false},
      {R"({{index .list 3}})", "error calling index: index out of range: 3", true},
      {R"({{index .list -1}})", "error calling index: index out of range: -1", true},
      {R"({{index .text 3}})", "error calling index: index out of range: 3", true},
      {R"({{index . "list" "x"}})", "error calling index: cannot index slice/array with type string", true},
      {R"({{index . "list" nil}})", "error calling index: cannot index slice/array with nil", true},
      {R"({{index . 1}})", "error calling index: value has type int; should be string", true},
      {R"({{index . nil}})", "error calling index: value is nil; should be of type string", true},
      {R"({{index . "inner" "x" 0}})", "error calling index: can't index item of type int", true},
      {R"({{index nil 1}})", "error calling index: index of untyped nil", true},
      {R"({{index .missing 1}})", "error calling index: index of untyped nil", true},
      {R"({{index . "nothing" "x"}})", "error calling index: index of nil pointer", true},
  };
  for (const Case& c : cases) {
    Result<std::string> out = run(c.text, doc());
    if (c.fails) {
      ASSERT_FALSE(out.has_value()) << c.text << " gave " << *out;
      EXPECT_NE(out.error().Text().find(c.want), std::string::npos) << c.text << ": " << out.error().Text();
      EXPECT_FALSE(Is(out.error(), ErrIndexOfAbsentMapKey())) << c.text;
    } else {
      ASSERT_TRUE(out.has_value()) << c.text << ": " << out.error().Text();
      EXPECT_EQ(out->substr(0, std::string_view(c.want).size()), c.want) << c.text;
    }
  }
}

// A record the engine reaches through a pointer, as Go's *T.
struct pointee final : tmpl::Object {};
const tmpl::Type kPointeeType{.kind = tmpl::Kind::kOpaque, .name = "gotmpl_test.pointee"};
const tmpl::Type kPointerType{.kind = tmpl::Kind::kOpaque, .name = "*gotmpl_test.pointee", .elem = &kPointeeType};

TEST(StrictIndexTest, FollowsReferencesAndRefusesANullOne) {
  const tmpl::Func index = StrictIndex();
  const tmpl::Value nullPointer = tmpl::Value::Nil(&kPointerType);
  const types::List items = {types::Any("p")};
  const tmpl::Value list = types::TemplateValue(items);
  Result<tmpl::Value> out = index.body(std::vector<tmpl::Value>{nullPointer, tmpl::Value::Int(0)});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Text(), "index of nil pointer");
  const tmpl::Value pointer = tmpl::Value::FromObject(std::make_shared<pointee>(), &kPointerType);
  out = index.body(std::vector<tmpl::Value>{pointer, tmpl::Value::Int(0)});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Text(), "can't index item of type gotmpl_test.pointee");
  // A boxed list (an item of an interface list) is unwrapped; no argument gives the item back.
  out = index.body(std::vector<tmpl::Value>{list.AsBoxed(), tmpl::Value::Uint(0, &tmpl::types::Uint8)});
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(out->AsString(), "p");
  out = index.body(std::vector<tmpl::Value>{list});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->Len(), 1u);
}

TEST(OptionalTest, PresentAbsentAndMissing) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {R"({{optional . "a" "fallback"}})", "one"},
      {R"({{optional . "k" "fallback"}})", "fallback"},
      {R"({{optional . "nothing" "fallback"}})", "<no value>"},  // present with no value: that value
      {R"({{optional .missing "a" "fallback"}})", "fallback"},
      {R"({{optional .inner "x" 0 | printf "%T"}})", "int"},
  };
  const types::Any d = doc();
  for (const Case& c : cases) {
    Result<std::string> out = runWith(Helpers(), c.text, types::TemplateValue(d));
    ASSERT_TRUE(out.has_value()) << c.text << ": " << out.error().Text();
    EXPECT_EQ(*out, c.want) << c.text;
  }
}

TEST(CapitalizedWordsTest, RunsWordsTogether) {
  Result<std::string> out = runWith(Helpers(), R"({{capitalizedWords "my-app_name 2go" }}|{{capitalizedWords "é-x"}})",
                                    tmpl::Value());
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, "MyAppName2go|X");
}

std::vector<std::string> namesOf(const tmpl::FuncMap& m) {
  std::vector<std::string> out;
  for (const auto& [name, f] : m) out.push_back(name);
  return out;
}

TEST(FunctionSetsTest, Membership) {
  EXPECT_EQ(namesOf(BuiltinReplacements()), (std::vector<std::string>{"index"}));
  EXPECT_EQ(namesOf(Helpers()), (std::vector<std::string>{"capitalizedWords", "index", "optional"}));
  tmpl::FuncMap library = tmpl::FullLibraryFuncs();
  tmpl::FuncMap all = FuncMap();
  for (const auto& [name, f] : library) EXPECT_TRUE(all.contains(name)) << name;
  for (std::string_view own : {"optional", "capitalizedWords", "index"}) EXPECT_TRUE(all.contains(own)) << own;
  EXPECT_EQ(all.size(), library.size() + (library.contains("index") ? 2 : 3));
  for (std::string_view cmp : {"eq", "ne", "lt", "le", "gt", "ge"}) {
    EXPECT_FALSE(all.contains(cmp)) << cmp;
  }
  // The sets are fresh: a change to one leaves the next untouched.
  all.erase("index");
  EXPECT_TRUE(FuncMap().contains("index"));
}

TEST(FunctionSetsTest, SuppliedFunctionsTakeTheBuiltinsPlace) {
  // The strict index refuses where the builtin would print nothing.
  const types::Any d = doc();
  const tmpl::Value data = types::TemplateValue(d);
  Result<std::string> out = runWith(FuncMap(), R"({{index . "absent"}})", data);
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(Is(out.error(), ErrIndexOfAbsentMapKey()));
  out = runWith(tmpl::FuncMap{}, R"({{index . "absent"}})", data);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "<no value>");
  // The library's slice takes the builtin's place: it slices lists only, where the builtin
  // slices text too.
  out = runWith(FuncMap(), R"({{slice .list 1 | len}})", data);
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, "2");
  out = runWith(tmpl::FuncMap{}, R"({{slice .text 1}})", data);
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, "bc");
  out = runWith(FuncMap(), R"({{slice .text 1}})", data);
  ASSERT_FALSE(out.has_value());
  EXPECT_NE(out.error().Text().find("list should be type of slice or array but string"), std::string::npos)
      << out.error().Text();
}

TEST(ConditionsTest, Registered) {
  struct Case {
    const errors::Identity& id;
    const char* shortCode;
    const char* message;
  };
  const Case cases[] = {
      {ErrIndexOfAbsentMapKey(), "E0327", "template indexes a map with a key the map does not hold"},
      {ErrLocalsForwardReference(), "E0042", "locals entry references a sibling defined later in the same block"},
      {ErrLocalsUnknownReference(), "E0043", "template references a key the locals block does not declare"},
      {ErrAbsentPathReadAndIterated(), "E0369",
       "template reads a path as a value and iterates it, and the data holds nothing at that path"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errors::ShortCodeOf(c.id), c.shortCode);
    EXPECT_EQ(Error(c.id).Text(), c.message);
  }
}

TEST(LocalsPhrasesTest, Table) {
  const std::vector<std::string> none;
  const std::vector<std::string> ab = {"a", "b"};
  EXPECT_EQ(LocalsForwardRemedy("x", "x"),
            "a locals entry cannot read itself; compute the value from .values and .infra directly");
  EXPECT_EQ(LocalsForwardRemedy("c", "a\"b"), "define \"c\" above \"a\\\"b\" in the locals block");
  EXPECT_EQ(LocalsForwardPosition("x", "x"), "the locals block defines \"x\" at this entry");
  EXPECT_EQ(LocalsForwardPosition("c", "a"), "the locals block defines \"c\" later");
  EXPECT_EQ(LocalsReadablePhrase(none), "no locals are resolved yet");
  EXPECT_EQ(LocalsReadablePhrase(ab), ".locals.a, .locals.b");
  EXPECT_EQ(LocalsDeclaredList(none), "none");
  EXPECT_EQ(LocalsDeclaredList(ab), ".locals.a, .locals.b");
  EXPECT_EQ(LocalsDeclaredPhrase(none), "no locals are declared");
  EXPECT_EQ(LocalsDeclaredPhrase(ab), "it declares .locals.a, .locals.b");
}

}  // namespace gotmpl_test
}  // namespace vorlane::gotmpl
