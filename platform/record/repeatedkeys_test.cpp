#include "platform/record/repeatedkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/yaml/parse.h"

namespace vorlane::record {
namespace {

struct repeatedKeysCase {
  std::string name;
  std::string yaml;
  std::string text;  // empty: accepted
};

TEST(RecordRepeatedKeys, RefusesEveryRepeatInDocumentOrder) {
  std::string wide;  // past the size at which the keys are indexed instead of compared pairwise
  for (int i = 0; i < 40; ++i) wide += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  const std::vector<repeatedKeysCase> cases = {
      {"None", "a: 1\nb: {c: 2, d: [e, {f: 3}]}\n", ""},
      {"Top", "a: 1\nb: 2\na: 3\n", "yaml: unmarshal errors:\n  line 3: mapping key \"a\" already defined at line 1"},
      {"ThriceEachAgainstLater", "a: 1\na: 2\na: 3\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"a\" already defined at line 1\n"
       "  line 3: mapping key \"a\" already defined at line 1\n  line 3: mapping key \"a\" already defined at line 2"},
      {"NestedOuterFirst", "x:\n  - {p: 1, p: 2}\ny: 1\ny: 2\n",
       "yaml: unmarshal errors:\n  line 4: mapping key \"y\" already defined at line 3\n"
       "  line 2: mapping key \"p\" already defined at line 2"},
      {"QuotedAndPlainAreOne", "1: a\n\"1\": b\n", "yaml: unmarshal errors:\n  line 2: mapping key \"1\" already defined at line 1"},
      {"WideWithoutRepeat", wide, ""},
      {"WideWithRepeat", wide + "k7: again\n",
       "yaml: unmarshal errors:\n  line 41: mapping key \"k7\" already defined at line 8"},
      {"AliasNotFollowed", "a: &x {q: 1}\nb: *x\nc: *x\n", ""},
      {"CollectionKeysLeftToTheReader", "{{ a }}: 1\n{{ b }}: 2\n[c]: 3\n[d]: 4\n", ""},
  };
  for (const repeatedKeysCase& c : cases) {
    auto doc = yaml::Parse(c.yaml);
    ASSERT_TRUE(doc.has_value()) << c.name << ": " << doc.error().Text();
    Error err = RefuseRepeatedKeys(**doc);
    EXPECT_EQ(err ? err.Text() : "", c.text) << c.name;
  }
}

}  // namespace
}  // namespace vorlane::record
