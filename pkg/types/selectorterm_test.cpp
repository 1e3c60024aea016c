#include "pkg/types/selectorterm.h"

#include <gtest/gtest.h>

#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

struct SelectortermFeature {
  std::vector<SelectorTerm> AppliesToAnyOf;
};

}  // namespace
}  // namespace vorlane::types

template <>
struct vorlane::record::Fields<vorlane::types::SelectortermFeature> {
  static constexpr auto list =
      record::fields(record::field("appliesToAnyOf", &vorlane::types::SelectortermFeature::AppliesToAnyOf, record::omitempty));
};

namespace vorlane::types {
namespace {

TEST(SelectorTermTest, YAMLKeepsTheWrittenForm) {
  SelectortermFeature f;
  ASSERT_FALSE(record::UnmarshalYAML("appliesToAnyOf:\n  - tier=web\n  - {tier: api, zone: a}\n  - {}\n  - ''\n", f));
  ASSERT_EQ(f.AppliesToAnyOf.size(), 4u);
  EXPECT_FALSE(f.AppliesToAnyOf[0].IsMap());
  EXPECT_EQ(f.AppliesToAnyOf[0].Selector, "tier=web");
  EXPECT_TRUE(f.AppliesToAnyOf[1].IsMap());
  EXPECT_EQ(f.AppliesToAnyOf[1].Labels.Keys(), (std::vector<std::string>{"tier", "zone"}));
  EXPECT_TRUE(f.AppliesToAnyOf[2].IsMap());
  EXPECT_FALSE(f.AppliesToAnyOf[3].IsMap());
  auto out = record::MarshalYAML(f);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "appliesToAnyOf:\n    - tier=web\n    - tier: api\n      zone: a\n    - {}\n    - \"\"\n");
}

TEST(SelectorTermTest, YAMLRefusals) {
  SelectortermFeature f;
  Error err = record::UnmarshalYAML("appliesToAnyOf:\n  - tier=web\n  - [a, b]\n", f);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("appliesToAnyOf item must be a selector string or a flat key-value map (line 3)"),
            std::string::npos)
      << err.Text();
  err = record::UnmarshalYAML("appliesToAnyOf:\n  - {a: 1, a: 2}\n", f);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "line 2: duplicate key \"a\": a key is written once in a map");

  // A term read again takes the new form whole.
  SelectorTerm t = SelectorTerm::OfLabels({});
  auto node = yaml::Parse("tier=web");
  ASSERT_TRUE(node);
  ASSERT_FALSE(t.UnmarshalYAML(*(*node)->content[0]));
  EXPECT_EQ(t, SelectorTerm::OfSelector("tier=web"));
}

TEST(SelectorTermTest, JSON) {
  SelectortermFeature f;
  ASSERT_FALSE(record::UnmarshalJSON(R"({"appliesToAnyOf":["tier=web",{"b":"1","a":"2"},{}]})", f));
  ASSERT_EQ(f.AppliesToAnyOf.size(), 3u);
  EXPECT_EQ(f.AppliesToAnyOf[0], SelectorTerm::OfSelector("tier=web"));
  EXPECT_TRUE(f.AppliesToAnyOf[1].IsMap());
  EXPECT_EQ(f.AppliesToAnyOf[1].Labels.Keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(record::MarshalJSON(f), R"({"appliesToAnyOf":["tier=web",{"b":"1","a":"2"},{}]})");

  SelectorTerm t;
  for (std::string_view bad : {"", "null", "1", "[\"a\"]", "  true "}) {
    Error err = t.UnmarshalJSON(bad);
    ASSERT_TRUE(err) << bad;
    EXPECT_EQ(err.Text(), "appliesToAnyOf item must be a selector string or a flat key-value map") << bad;
  }
  EXPECT_TRUE(t.UnmarshalJSON("\"unterminated"));
  EXPECT_TRUE(t.UnmarshalJSON(R"({"a":"1","a":"2"})"));
  ASSERT_FALSE(t.UnmarshalJSON("  \"x\\u0041\" "));
  EXPECT_EQ(t, SelectorTerm::OfSelector("xA"));
}

}  // namespace
}  // namespace vorlane::types
