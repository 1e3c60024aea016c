#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/types/orderedmap.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

// The document's root content, or a failure of the test.
yaml::NodePtr root(std::string_view text) {
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc) << text;
  if (!doc || (*doc)->content.empty()) return std::make_shared<yaml::Node>();
  return (*doc)->content[0];
}

template <class V>
Error read(OrderedMap<V>& m, std::string_view text) {
  return m.UnmarshalYAML(*root(text));
}

template <class V>
std::string write(const OrderedMap<V>& m) {
  auto node = m.MarshalYAML();
  EXPECT_TRUE(node);
  if (!node) return "";
  auto text = yaml::Encode(**node);
  EXPECT_TRUE(text);
  return text ? *text : "";
}

TEST(OrderedMapYAML, RoundTripsInWrittenOrder) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"b: 1\na: 2\n", "b: 1\na: 2\n"},
      {"z: {w: [1, {x: 2.5}], a: text}\n", "z:\n    w:\n        - 1\n        - x: 2.5\n    a: text\n"},
      {"\"true\": 1\n\"\": 2\n'10': 3\n", "\"true\": 1\n\"\": 2\n\"10\": 3\n"},
      {"e: {}\nl: []\nv:\n", "e: {}\nl: []\nv: null\n"},
      // Keys an older YAML reader would take for true/false are quoted too.
      {"y: 1\n", "\"y\": 1\n"},
      {"s: '1.50'\nb: yes\nt: 2001-12-14T21:59:43.10-05:00\n", "s: \"1.50\"\nb: \"yes\"\nt: 2001-12-14T21:59:43.1-05:00\n"},
      {"{}", "{}\n"},
  };
  for (const auto& c : cases) {
    OrderedMap<Any> m;
    ASSERT_FALSE(read(m, c.in)) << c.in;
    EXPECT_EQ(write(m), c.out) << c.in;
    OrderedMap<Any> again;
    ASSERT_FALSE(read(again, c.out)) << c.out;
    EXPECT_EQ(again, m) << c.in;
  }
}

TEST(OrderedMapYAML, ValuesReadUntyped) {
  OrderedMap<Any> m;
  ASSERT_FALSE(read(m, "n:\nt: ~\nb: True\ni: 0x10\nf: .inf\nq: \"5\"\nd: 2001-12-14\nl: []\nm: {a: 1}\n"));
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"n", "t", "b", "i", "f", "q", "d", "l", "m"}));
  EXPECT_TRUE(m.Find("n")->IsAbsent());
  EXPECT_TRUE(m.Find("t")->IsAbsent());
  EXPECT_EQ(*m.Find("b"), Any(true));
  EXPECT_EQ(*m.Find("i"), Any(int64_t{16}));
  EXPECT_EQ(*m.Find("f"), Any(1.0 / 0.0));
  EXPECT_EQ(*m.Find("q"), Any("5"));
  ASSERT_TRUE(m.Find("d")->Is<Timestamp>());
  EXPECT_EQ(m.Find("d")->As<Timestamp>()->year, 2001);
  ASSERT_TRUE(m.Find("l")->Is<List>());
  EXPECT_TRUE(m.Find("l")->As<List>()->empty());
  ASSERT_TRUE(m.Find("m")->Is<MapRef>());
  EXPECT_EQ((*m.Find("m")->As<MapRef>())->Keys(), std::vector<std::string>{"a"});
}

TEST(OrderedMapYAML, KeysAreDecodedText) {
  OrderedMap<Any> m;
  ASSERT_FALSE(read(m, "1: a\n1.0: b\n~: c\nx: &k y\n*k : d\n"));
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"1", "1.0", "", "x", "y"}));
}

TEST(OrderedMapYAML, AliasesAndMergeKeysReadByTheReadersRules) {
  OrderedMap<Any> m;
  ASSERT_FALSE(read(m, "base: &b {z: 1, a: [2, {c: 3}]}\nother:\n  <<: *b\n  k: v\n"));
  const MapRef& other = *m.Find("other")->As<MapRef>();
  // "<<" stays an ordinary key; what it names is a plain map.
  EXPECT_EQ(other->Keys(), (std::vector<std::string>{"<<", "k"}));
  const PlainMap* merged = other->Find("<<")->As<PlainMap>();
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->at("z"), Any(int64_t{1}));
  EXPECT_EQ(merged->at("a"), Any(List{Any(int64_t{2}), Any(PlainMap{{"c", Any(int64_t{3})}})}));

  // Inside aliased content the reader merges, keys written in place winning.
  ASSERT_FALSE(read(m, "a: &a {x: 1, y: 1}\nb: &b {<<: *a, y: 2}\nc: *b\n"));
  EXPECT_EQ(*m.Find("c"), Any(PlainMap{{"x", Any(int64_t{1})}, {"y", Any(int64_t{2})}}));

  // Anchored content is also read in place, strictly, before any alias names it.
  Error err = read(m, "b: [&c {x: 1, x: 2}]\nd: *c\n");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "under key \"b\" (line 1): line 1: duplicate key \"x\": a key is written once in a map");
}

TEST(OrderedMapYAML, AnchorCyclesAreRefused) {
  // A hand-made tree whose anchor holds an alias of itself: expanding it would not end.
  auto seq = std::make_shared<yaml::Node>();
  seq->kind = yaml::Kind::kSequence;
  seq->anchor = "loop";
  seq->line = 1;
  auto alias = std::make_shared<yaml::Node>();
  alias->kind = yaml::Kind::kAlias;
  alias->value = "loop";
  alias->alias = seq.get();
  alias->line = 2;
  seq->content.push_back(alias);
  auto key = std::make_shared<yaml::Node>();
  key->kind = yaml::Kind::kScalar;
  key->value = "k";
  key->line = 2;
  yaml::Node m;
  m.kind = yaml::Kind::kMapping;
  m.content = {key, alias};
  OrderedMap<Any> out;
  Error err = out.UnmarshalYAML(m);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "under key \"k\" (line 2): yaml: anchor 'loop' value contains itself");
}

TEST(OrderedMapYAML, Failures) {
  struct Case {
    std::string in, message;
    int keptKeys;
  };
  const Case cases[] = {
      {"- a\n", "line 1: a list is written where a map is expected", 1},
      {"plain\n", "line 1: text is written where a map is expected", 1},
      {"12\n", "line 1: a number is written where a map is expected", 1},
      {"a: 1\nb: 2\na: 3\n", "line 3: duplicate key \"a\": a key is written once in a map", 2},
      {"1: x\n\"1\": y\n", "line 2: duplicate key \"1\": a key is written once in a map", 1},
      {"~: x\n'': y\n", "line 2: duplicate key \"\": a key is written once in a map", 1},
      // The duplicate is found before its malformed value is read.
      {"a: 1\na: !!int x\n", "line 2: duplicate key \"a\": a key is written once in a map", 1},
      {"a: 1\n[x]: 2\n", "line 2: reading a key: line 2: a list is written where text is expected", 1},
      {"a: 1\n? {k: v}\n: 2\n", "line 2: reading a key: line 2: a map is written where text is expected", 1},
      {"o:\n  i:\n    x: 1\n    x: 2\n",
       "under key \"o\" (line 2): under key \"i\" (line 3): line 4: duplicate key \"x\": a key is written once in a map",
       0},
      {"a: 1\nb: 2\nc: !!int x\nd: 4\n", "under key \"c\" (line 3): yaml: cannot decode !!str `x` as a !!int", 2},
      // A list adds no position of its own.
      {"l: [1, {x: 1, x: 2}]\n", "under key \"l\" (line 1): line 1: duplicate key \"x\": a key is written once in a map",
       0},
  };
  for (const auto& c : cases) {
    OrderedMap<Any> m;
    m.Set("old", Any(1));
    Error err = read(m, c.in);
    ASSERT_TRUE(err) << c.in;
    EXPECT_EQ(err.Text(), c.message) << c.in;
    EXPECT_EQ(m.Len(), size_t(c.keptKeys)) << c.in;
  }
}

std::string nestedLists(int depth, std::string_view inner) {
  return "k: " + std::string(depth, '[') + std::string(inner) + std::string(depth, ']') + "\n";
}

std::string nestedMaps(int depth, std::string_view inner) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{m: ";
  s += inner;
  s += std::string(depth, '}');
  return s;
}

TEST(OrderedMapYAML, DepthIsBounded) {
  OrderedMap<Any> m;
  // The value under a key is at depth 1, so 100 lists reach depth 100 and may only be empty.
  EXPECT_FALSE(read(m, nestedLists(100, "")));
  Error err = read(m, nestedLists(100, "1"));
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrOrderedMapDecodeDepthExceeded()));
  EXPECT_EQ(err.Text(), "under key \"k\" (line 1): a document nests too many levels deep: it is read at most 100 levels deep");

  // Maps inside maps: the map 100 levels down may only be empty.
  EXPECT_FALSE(read(m, nestedMaps(100, "{}")));
  EXPECT_FALSE(read(m, nestedMaps(99, "{s: 1}")));
  err = read(m, nestedMaps(100, "{s: 1}"));
  EXPECT_TRUE(Is(err, ErrOrderedMapDecodeDepthExceeded())) << err.Text();

  // Refused at the depth test, the map is left as it was.
  m.Set("keep", Any(1));
  EXPECT_TRUE(Is(m.unmarshalYAMLWithDepth(*root("{}"), 101), ErrOrderedMapDecodeDepthExceeded()));
  EXPECT_TRUE(m.Has("keep"));
  err = m.unmarshalYAMLWithDepth(*root("a: 1"), 100);
  EXPECT_TRUE(Is(err, ErrOrderedMapDecodeDepthExceeded()));
  EXPECT_EQ(err.Text().rfind("under key \"a\" (line 1): ", 0), 0u);
}

TEST(OrderedMapYAML, NumberTextIsWrittenAsText) {
  OrderedMap<Any> m;
  ASSERT_FALSE(m.UnmarshalJSON(R"({"v":1.50,"b":12345678901234567890123})"));
  EXPECT_EQ(write(m), "v: \"1.50\"\nb: \"12345678901234567890123\"\n");
  OrderedMap<Any> back;
  ASSERT_FALSE(read(back, write(m)));
  EXPECT_EQ(*back.Find("v"), Any("1.50"));
}

struct OrderedmapYamlPort {
  std::string Name;
  int Number = 0;
  friend bool operator==(const OrderedmapYamlPort&, const OrderedmapYamlPort&) = default;
};

// Reads itself, refusing odd numbers, to show which route a value takes.
struct Even {
  int N = 0;
  Error UnmarshalYAML(const yaml::Node& n) {
    if (Error err = record::DecodeYAML(n, N)) return err;
    if (N % 2 != 0) return New("odd");
    return nullptr;
  }
};

}  // namespace
}  // namespace vorlane::types

template <>
struct vorlane::record::Fields<vorlane::types::OrderedmapYamlPort> {
  static constexpr auto list = record::fields(record::field("name", &vorlane::types::OrderedmapYamlPort::Name),
                                              record::field("number", &vorlane::types::OrderedmapYamlPort::Number));
};

namespace vorlane::types {
namespace {

static_assert(kYAMLRoute<OrderedMap<int>> == ValueRoute::kOwn);
static_assert(kYAMLRoute<std::shared_ptr<OrderedMap<std::string>>> == ValueRoute::kOwn);
static_assert(kYAMLRoute<Even> == ValueRoute::kOwn);
static_assert(kYAMLRoute<std::vector<Any>> == ValueRoute::kPlain);
static_assert(kYAMLRoute<int> == ValueRoute::kPlain);

TEST(OrderedMapYAML, TypedValueRoutes) {
  // Plain route: the record layer reads by declared names and ignores the rest.
  OrderedMap<OrderedmapYamlPort> ports;
  ASSERT_FALSE(read(ports, "web: {name: http, number: 80, extra: 1}\ndb:\n"));
  EXPECT_EQ(ports.Keys(), (std::vector<std::string>{"web", "db"}));
  EXPECT_EQ(*ports.Find("web"), (OrderedmapYamlPort{"http", 80}));
  EXPECT_EQ(*ports.Find("db"), OrderedmapYamlPort{});  // null is the empty value, and the key is present
  EXPECT_EQ(write(ports), "web:\n    name: http\n    number: 80\ndb:\n    name: \"\"\n    number: 0\n");
  Error err = read(ports, "web:\n  number: x\n");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "under key \"web\" (line 2): line 2: text `x` is written where a number is expected");

  // A float read into an integer is truncated, as the reader does.
  OrderedMap<int> ints;
  ASSERT_FALSE(read(ints, "a: 2.9\n"));
  EXPECT_EQ(*ints.Find("a"), 2);

  // Own route: the value's decoder runs, also through an alias, and its failure is kept.
  OrderedMap<Even> evens;
  ASSERT_FALSE(read(evens, "a: &x 2\nb: *x\n"));
  EXPECT_EQ(evens.Find("b")->N, 2);
  err = read(evens, "a: &x 3\n");
  EXPECT_EQ(err.Text(), "under key \"a\" (line 1): odd");

  // A nested ordered map reads itself strictly and counts its depth again from zero.
  OrderedMap<OrderedMap<Any>> outer;
  err = read(outer, "a:\n  x: 1\n  x: 2\n");
  EXPECT_EQ(err.Text(), "under key \"a\" (line 2): line 3: duplicate key \"x\": a key is written once in a map");
  EXPECT_FALSE(read(outer, "a:\n  " + nestedLists(99, "1")));
  ASSERT_FALSE(read(outer, "b: {w: 1, x: 2}\na: {}\n"));
  EXPECT_EQ(write(outer), "b:\n    w: 1\n    x: 2\na: {}\n");
}

// Record fields holding ordered maps go through the maps' own entry points.
struct Doc {
  OrderedMap<Any> Values;
  std::shared_ptr<OrderedMap<std::string>> Labels;
};

}  // namespace
}  // namespace vorlane::types

template <>
struct vorlane::record::Fields<vorlane::types::Doc> {
  static constexpr auto list =
      record::fields(record::field("values", &vorlane::types::Doc::Values),
                     record::field("labels", &vorlane::types::Doc::Labels, record::omitempty));
};

namespace vorlane::types {
namespace {

TEST(OrderedMapYAML, InsideRecords) {
  Doc d;
  ASSERT_FALSE(record::UnmarshalYAML("values: {z: 1, a: 2}\nlabels: {y: b, x: a}\n", d));
  EXPECT_EQ(d.Values.Keys(), (std::vector<std::string>{"z", "a"}));
  ASSERT_TRUE(d.Labels);
  EXPECT_EQ(d.Labels->Keys(), (std::vector<std::string>{"y", "x"}));
  auto text = record::MarshalYAML(d);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "values:\n    z: 1\n    a: 2\nlabels:\n    \"y\": b\n    x: a\n");

  // A null leaves a map held by value as it was and makes a reference absent.
  ASSERT_FALSE(record::UnmarshalYAML("values:\nlabels: ~\n", d));
  EXPECT_EQ(d.Values.Keys(), (std::vector<std::string>{"z", "a"}));
  EXPECT_FALSE(d.Labels);
  EXPECT_EQ(*record::MarshalYAML(d), "values:\n    z: 1\n    a: 2\n");

  Error err = record::UnmarshalYAML("values: [1]\n", d);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "line 1: a list is written where a map is expected");
}

}  // namespace
}  // namespace vorlane::types

namespace vorlane::types {
namespace {

TEST(OrderedMapYAML, AwkwardKeysReadBackAsWritten) {
  OrderedMap<Any> m;
  const std::vector<std::string> keys = {"a\nb", " lead", "- x", "k: v", "#c", "null", "~", "1.0", "<<", "é"};
  for (const auto& k : keys) m.Set(k, Any(k));
  const std::string text = write(m);
  OrderedMap<Any> back;
  ASSERT_FALSE(read(back, text)) << text;
  EXPECT_EQ(back.Keys(), keys) << text;
  EXPECT_EQ(back, m) << text;
}

}  // namespace
}  // namespace vorlane::types

namespace vorlane::types {
namespace {

TEST(OrderedMapYAML, ExcessiveAliasingIsRefused) {
  // Nine levels of nine aliases each would expand to 9^9 values.
  std::string doc = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    std::string prev(1, char(c - 1));
    doc += Sprintf("%c: &%c [*%s, *%s, *%s, *%s, *%s, *%s, *%s, *%s, *%s]\n", c, c, prev, prev, prev, prev, prev, prev,
                   prev, prev, prev);
  }
  OrderedMap<Any> m;
  Error err = read(m, doc);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("yaml: document contains excessive aliasing"), std::string::npos) << err.Text();
}

}  // namespace
}  // namespace vorlane::types

namespace vorlane::types {
namespace {

TEST(OrderedMapYAML, LargeAnchoredContentReadsThroughAnAlias) {
  // Aliasing is measured against the whole document: one alias of a big anchored map is fine.
  std::string doc = "defaults: &d\n";
  for (int i = 0; i < 3000; ++i) doc += Sprintf("  k%d: %d\n", i, i);
  doc += "prod: *d\n";
  OrderedMap<Any> m;
  ASSERT_FALSE(read(m, doc));
  ASSERT_TRUE(m.Find("prod")->Is<PlainMap>());
  EXPECT_EQ(m.Find("prod")->As<PlainMap>()->size(), 3000u);
}

}  // namespace
}  // namespace vorlane::types
