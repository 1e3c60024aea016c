// Free-form reading expands aliases into values: one big scalar named by many aliases is charged
// by its bytes on every route (untyped values, keys, typed values, maps inside records).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "platform/testsupport/probe.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

struct MapList {
  std::vector<OrderedMap<Any>> List;
};

}  // namespace
}  // namespace vorlane::types

template <>
struct vorlane::record::Fields<vorlane::types::MapList> {
  static constexpr auto list = record::fields(record::field("list", &vorlane::types::MapList::List));
};

namespace vorlane::types {
namespace {

struct AliasCase {
  std::string name;
  std::string doc;
  bool refused;
};

std::string repeat(int n, const std::string& line) {
  std::string out;
  for (int i = 0; i < n; ++i) out += Sprintf(line, i);
  return out;
}

std::vector<AliasCase> aliasCases() {
  const std::string big(size_t(1) << 20, 'x');
  return {
      {"untyped values", "a: &b " + big + "\nlist:\n" + repeat(1500, "- *b # %d\n"), true},
      {"untyped values, 4000", "a: &b " + big + "\nlist:\n" + repeat(4000, "- *b # %d\n"), true},
      {"keys", "a: &b " + big + "\nlist:\n" + repeat(1500, "- {*b : %d}\n"), true},
      {"aliased maps", "a: &m {k: " + big + "}\nlist:\n" + repeat(1500, "- *m # %d\n"), true},
      {"merged maps", "a: &m {k: " + big + "}\nlist:\n" + repeat(1500, "- {<<: *m, n: %d}\n"), true},
      {"typed values", "a: &b " + big + "\n" + repeat(1500, "k%d: *b\n"), true},
      {"maps in a record", "list:\n- {k: &b " + big + "}\n" + repeat(1500, "- {k: *b, n: %d}\n"), true},
      {"a few aliases", "a: &b " + big + "\nlist:\n" + repeat(20, "- *b # %d\n"), false},
  };
}

Error decode(const AliasCase& c) {
  if (c.name == "typed values") {
    OrderedMap<std::string> m;
    return record::UnmarshalYAML(c.doc, m);
  }
  if (c.name == "maps in a record") {
    MapList l;
    return record::UnmarshalYAML(c.doc, l);
  }
  OrderedMap<Any> m;
  Error err = record::UnmarshalYAML(c.doc, m);
  if (!err) {
    EXPECT_EQ(m.Find("list")->As<List>()->size(), 20u);
  }
  return err;
}

TEST(OrderedMapYAMLAliases, ExpandedBytesAreBudgeted) {
  if (auto name = testsupport::ProbeCase()) {
    for (const AliasCase& c : aliasCases()) {
      if (c.name != *name) continue;
      Error err = decode(c);
      if (!c.refused) {
        EXPECT_FALSE(err) << err.Text();
      } else {
        ASSERT_TRUE(err);
        EXPECT_NE(err.Text().find("yaml: document contains excessive aliasing: aliases expand to more than 67108864 bytes"),
                  std::string::npos)
            << err.Text();
      }
      return;
    }
    FAIL() << "no case " << *name;
  }
  // Before the budget the first case took 3 GB and the second ended the process.
  for (const AliasCase& c : aliasCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_PROBE_PASSES(testsupport::RunProbe(c.name, 1024));
  }
}

TEST(OrderedMapYAML, DocumentsAreSteppedInto) {
  struct {
    std::string text;
    std::vector<std::string> keys;  // after reading over a map holding "old"
  } cases[] = {
      {"a: 1\nb: [2]\n", {"a", "b"}},
      {"~\n", {"old"}},
      {"--- null\n", {"old"}},
  };
  for (const auto& c : cases) {
    auto doc = yaml::Parse(c.text);
    ASSERT_TRUE(doc) << c.text;
    ASSERT_EQ((*doc)->kind, yaml::Kind::kDocument) << c.text;
    OrderedMap<Any> m;
    m.Set("old", Any(true));
    Error err = m.UnmarshalYAML(**doc);
    ASSERT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_EQ(m.Keys(), c.keys) << c.text;
  }
  auto list = yaml::Parse("- a\n");
  OrderedMap<Any> m;
  EXPECT_EQ(m.UnmarshalYAML(**list).Text(), "line 1: a list is written where a map is expected");
}

}  // namespace
}  // namespace vorlane::types
