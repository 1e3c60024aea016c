#include "internal/compiler/parse/parse.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vorlane::compiler::parse {
namespace parse_test {

struct rendered {
  std::string Name;
  int Replicas = 0;
  std::vector<std::string> Ports;
};

}  // namespace parse_test
}  // namespace vorlane::compiler::parse

template <>
struct vorlane::record::Fields<vorlane::compiler::parse::parse_test::rendered> {
  using R = vorlane::compiler::parse::parse_test::rendered;
  static constexpr auto list = record::fields(record::field("name", &R::Name), record::field("replicas", &R::Replicas),
                                              record::field("ports", &R::Ports));
};

namespace vorlane::compiler::parse {
namespace parse_test {

TEST(TemplateOutputTest, ReadsLenientlyAndWordsMismatches) {
  rendered r;
  ASSERT_FALSE(TemplateOutput("name: web\nreplicas: 2\nports: [a, b]\nundeclared: 1\n", r));
  EXPECT_EQ(r.Name, "web");
  EXPECT_EQ(r.Replicas, 2);
  EXPECT_EQ(r.Ports, (std::vector<std::string>{"a", "b"}));

  Error err = TemplateOutput("name: [a, b]\nreplicas: many\n", r);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(),
            "line 1: a list is written where text is expected; line 2: text `many` is written where a number is "
            "expected");

  err = TemplateOutput("name: [a\n", r);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Text().starts_with("yaml: ")) << err.Text();

  // A target with its own reader keeps its own rules: a key written twice is refused.
  types::OrderedMap<types::Any> m;
  err = TemplateOutput("a: 1\na: 2\n", m);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "line 2: duplicate key \"a\": a key is written once in a map");
}

TEST(NodePayloadTest, Table) {
  NodePayloads payloads;
  payloads.Set("list", types::RawJSON{"[1, 2]"});
  payloads.Set("dup", types::RawJSON{R"({"a": 1, "a": 2})"});
  payloads.Set("nested", types::RawJSON{R"({"b": {"c": [ {"d": 1.50} ]}, "a": "x"})"});
  payloads.Set("null", types::RawJSON{"null"});

  EXPECT_EQ(IRPayload(&payloads, "list"), "[1, 2]");
  EXPECT_EQ(IRPayload(&payloads, "missing"), std::nullopt);
  EXPECT_EQ(IRPayload(nullptr, "list"), std::nullopt);

  for (std::string_view id : {"list", "dup", "null", "missing"}) {
    EXPECT_TRUE(NodePayloadMap(&payloads, id).empty()) << id;
  }
  EXPECT_TRUE(NodePayloadMap(nullptr, "nested").empty());

  const types::PlainMap nested = NodePayloadMap(&payloads, "nested");
  const types::PlainMap want = {
      {"a", types::Any("x")},
      {"b", types::Any(types::PlainMap{
                {"c", types::Any(types::List{types::Any(types::PlainMap{{"d", types::Any(types::NumberText{"1.50"})}})})},
            })},
  };
  EXPECT_EQ(nested, want);
}

}  // namespace parse_test
}  // namespace vorlane::compiler::parse
