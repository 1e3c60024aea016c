#include "platform/record/yaml.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::record {

struct YPort {
  std::string Name;
  int Number = 0;
};

// Field names as a record without declared YAML names has them: its members in lower case.
struct YNode {
  std::string ResolvedVersion;
  std::string Name;
};

// A type that reads and writes itself: "a=b" text.
struct Pair {
  std::string a, b;
  int calls = 0;
  Error UnmarshalYAML(const yaml::Node& n) {
    ++calls;
    if (n.kind != yaml::Kind::kScalar) return Error::Make<YAMLTypeError>(std::vector<std::string>{"line 0: custom"});
    auto eq = n.value.find('=');
    if (eq == std::string::npos) return New("pair: no =");
    a = n.value.substr(0, eq);
    b = n.value.substr(eq + 1);
    return nullptr;
  }
  Result<yaml::NodePtr> MarshalYAML() const { return detail::yamlTextNode(a + "=" + b); }
};

// A field codec: the number as a hexadecimal text.
struct HexCodec {
  static Error UnmarshalYAML(const yaml::Node& n, int& v) {
    auto x = strconv::ParseInt(n.value, 16, 32);
    if (!x) return New("hex: bad");
    v = static_cast<int>(*x);
    return nullptr;
  }
  static Result<yaml::NodePtr> MarshalYAML(const int& v) { return detail::yamlTextNode(strconv::FormatInt(v, 16)); }
  static bool IsEmpty(const int& v) { return v < 0; }
};

struct YSpec {
  std::string Name;
  std::vector<std::string> Tags;
  std::vector<std::shared_ptr<YPort>> Pins;
  std::map<std::string, int> Counts;
  std::map<std::string, YPort> Ports;
  std::optional<YPort> Main;
  YPort Inner;
  Pair P;
  int Hex = -1;
  bool On = false;
  double Ratio = 0;
  Bytes Data;
  std::string Secret;
  std::string Text;
  yaml::Node Raw;
};

template <>
struct Fields<YPort> {
  static constexpr auto list = fields(field("name", &YPort::Name), field("port", &YPort::Number, omitempty));
};
template <>
struct Fields<YNode> {
  static constexpr auto list = fields(field("resolved_version", &YNode::ResolvedVersion, yamlKey("resolvedversion")),
                                      field("name", &YNode::Name));
};
template <>
struct Fields<YSpec> {
  static constexpr auto list = fields(
      field("name", &YSpec::Name), field("tags", &YSpec::Tags, omitempty), field("pins", &YSpec::Pins, omitempty),
      field("counts", &YSpec::Counts, omitempty), field("ports", &YSpec::Ports, omitempty),
      field("main", &YSpec::Main, omitempty), field("inner", &YSpec::Inner, omitempty),
      field("p", &YSpec::P, omitempty), field("hex", &YSpec::Hex, codec<HexCodec>, omitempty),
      field("on", &YSpec::On, omitempty), field("ratio", &YSpec::Ratio, omitempty),
      field("data", &YSpec::Data, omitempty), field("secret", &YSpec::Secret, excluded),
      field("JSONText", &YSpec::Text, yamlKey("text"), omitempty), field("raw", &YSpec::Raw, omitempty));
};

namespace {

TEST(RecordYamlTest, ReadsFieldsByTheirYAMLKeys) {
  YSpec s;
  ASSERT_FALSE(UnmarshalYAML(R"(
name: web
JSONText: ignored
text: kept
Name: ignored too
secret: never read
unknown: [1, 2]
tags: [a, 1, true]
pins: [{name: a, port: 80}, ~, {name: b}]
counts: {x: 1, y: 2.9, z: -2.9}
main: {name: m}
on: yes
ratio: 1
data: [1, 2, 255]
p: k=v
hex: ff
raw: &r {x: [1]}
)",
                             s));
  EXPECT_EQ(s.Name, "web");
  EXPECT_EQ(s.Text, "kept");
  EXPECT_EQ(s.Secret, "");
  EXPECT_EQ(s.Tags, (std::vector<std::string>{"a", "1", "true"}));
  ASSERT_EQ(s.Pins.size(), 3u);
  EXPECT_EQ(s.Pins[0]->Number, 80);
  EXPECT_EQ(s.Pins[1], nullptr);
  EXPECT_EQ(s.Pins[2]->Name, "b");
  EXPECT_EQ(s.Counts, (std::map<std::string, int>{{"x", 1}, {"y", 2}, {"z", -2}}));  // truncated toward zero
  ASSERT_TRUE(s.Main.has_value());
  EXPECT_EQ(s.Main->Name, "m");
  EXPECT_TRUE(s.On);
  EXPECT_EQ(s.Ratio, 1.0);
  EXPECT_EQ(s.Data, (Bytes{1, 2, 255}));
  EXPECT_EQ(s.P.a, "k");
  EXPECT_EQ(s.P.b, "v");
  EXPECT_EQ(s.Hex, 255);
  EXPECT_EQ(s.Raw.kind, yaml::Kind::kMapping);
  EXPECT_EQ(s.Raw.anchor, "r");

  YNode n;
  ASSERT_FALSE(UnmarshalYAML("resolvedversion: 1.2\nresolved_version: no\nname: x", n));
  EXPECT_EQ(n.ResolvedVersion, "1.2");
  EXPECT_EQ(n.Name, "x");
}

TEST(RecordYamlTest, StepsIntoDocumentsAndFollowsAliasesAndMerges) {
  auto doc = yaml::Parse(R"(
base: &b {name: base, port: 1}
more: &m {port: 2}
list: &l [x, y]
spec:
  <<: [*b, *m]
  port: 9
)");
  ASSERT_TRUE(doc);
  std::map<std::string, YPort> ports;
  ASSERT_FALSE(DecodeYAML(*(*doc)->content[0]->content[1], ports["base"]));
  EXPECT_EQ(ports["base"].Name, "base");

  YPort merged;
  const yaml::Node& spec = *(*doc)->content[0]->content[7];
  ASSERT_FALSE(DecodeYAML(spec, merged));
  EXPECT_EQ(merged.Name, "base");  // from the first merged mapping
  EXPECT_EQ(merged.Number, 9);     // written in place: wins over both

  auto aliased = yaml::Parse("a: &x [1, 2]\nb: *x\n");
  ASSERT_TRUE(aliased);
  std::map<std::string, std::vector<int>> m;
  ASSERT_FALSE(DecodeYAML(**aliased, m));
  EXPECT_EQ(m["b"], (std::vector<int>{1, 2}));

  // An alias inside its own anchor.
  yaml::Node seq;
  seq.kind = yaml::Kind::kSequence;
  seq.anchor = "s";
  auto alias = std::make_shared<yaml::Node>();
  alias->kind = yaml::Kind::kAlias;
  alias->value = "s";
  alias->alias = &seq;
  seq.content.push_back(alias);
  std::vector<std::vector<int>> nested;
  EXPECT_EQ(DecodeYAML(seq, nested).Text(), "yaml: anchor 's' value contains itself");

  EXPECT_EQ(UnmarshalYAML("<<: 1\nname: x", merged).Text(),
            "yaml: map merge requires map or sequence of maps as the value");
}

TEST(RecordYamlTest, NullsLeaveValuesAndSkipOwnDecoders) {
  YSpec s;
  s.Name = "keep";
  s.Tags = {"t"};
  s.Main = YPort{"m", 1};
  s.P.a = "pa";
  s.Hex = 7;
  s.Counts = {{"a", 1}};
  ASSERT_FALSE(UnmarshalYAML("name: ~\ntags: null\nmain:\np: ~\nhex: ~\ncounts: {a: ~, b: ~}\n", s));
  EXPECT_EQ(s.Name, "keep");
  EXPECT_TRUE(s.Tags.empty());
  EXPECT_FALSE(s.Main.has_value());
  EXPECT_EQ(s.P.a, "pa");
  EXPECT_EQ(s.P.calls, 0);
  EXPECT_EQ(s.Hex, 7);
  // A null value keeps a key already there and adds a new one as zero.
  EXPECT_EQ(s.Counts, (std::map<std::string, int>{{"a", 1}, {"b", 0}}));
  EXPECT_FALSE(UnmarshalYAML("", s));  // no document: nothing changes
  EXPECT_EQ(s.Name, "keep");
}

TEST(RecordYamlTest, DecodingOverARecordReplacesOnlyWhatIsWritten) {
  YSpec s;
  ASSERT_FALSE(UnmarshalYAML("name: a\ntags: [x, y]\ninner: {name: i, port: 5}\nports: {p: {name: p, port: 1}}\n", s));
  ASSERT_FALSE(UnmarshalYAML("tags: [z]\ninner: {port: 6}\nports: {q: {port: 2}}\n", s));
  EXPECT_EQ(s.Name, "a");
  EXPECT_EQ(s.Tags, (std::vector<std::string>{"z"}));  // lists replaced whole
  EXPECT_EQ(s.Inner.Name, "i");                        // nested records merge field by field
  EXPECT_EQ(s.Inner.Number, 6);
  ASSERT_EQ(s.Ports.size(), 2u);  // maps merge key by key
  EXPECT_EQ(s.Ports["p"].Number, 1);
}

TEST(RecordYamlTest, MismatchesAreCollectedInTheReferencesWords) {
  struct Case {
    std::string in, text;
  };
  const Case cases[] = {
      {"name: [a]\nport: x\n", "line 1: cannot unmarshal !!seq into string\n  line 2: cannot unmarshal !!str `x` into int"},
      {"port: 12345678901234\n", "line 1: cannot unmarshal !!int `1234567...` into int"},
      {"name: a\nname: b\n", "line 2: mapping key \"name\" already defined at line 1"},
      {"port: !!str 5\n", "line 1: cannot unmarshal !!str `5` into int"},
      {"port: .inf\n", "line 1: cannot unmarshal !!float `.inf` into int"},
      {"port: {a: 1}\n", "line 1: cannot unmarshal !!map into int"},
      {"port: !x {a: 1}\n", "line 1: cannot unmarshal !x `` into int"},
  };
  for (const Case& c : cases) {
    YPort p;
    Error err = UnmarshalYAML(c.in, p);
    ASSERT_NE(dynamic_cast<const YAMLTypeError*>(err.Node()), nullptr) << c.in << ": " << err.Text();
    EXPECT_EQ(err.Text(), "yaml: unmarshal errors:\n  " + c.text) << c.in;
  }
  // A field reached twice through an alias key.
  YPort p;
  EXPECT_EQ(UnmarshalYAML("x: &k name\nname: a\n*k : b\n", p).Text(),
            "yaml: unmarshal errors:\n  line 3: field name already set in type record.YPort");
  // Type names in Go's notation, and reading goes on past each mismatch.
  YSpec s;
  Error err = UnmarshalYAML("pins: x\ncounts: [1]\nmain: 3\ndata: !!binary aGk=\np: [1]\nname: after\n", s);
  EXPECT_EQ(err.Text(),
            "yaml: unmarshal errors:\n"
            "  line 1: cannot unmarshal !!str `x` into []*record.YPort\n"
            "  line 2: cannot unmarshal !!seq into map[string]int\n"
            "  line 3: cannot unmarshal !!int `3` into record.YPort\n"
            "  line 4: cannot unmarshal !!binary `aGk=` into []uint8\n"
            "  line 0: custom");
  EXPECT_EQ(s.Name, "after");
  // Failures that end the reading come back alone.
  EXPECT_EQ(UnmarshalYAML("p: nope\nport: x\n", s).Text(), "pair: no =");
  EXPECT_EQ(UnmarshalYAML("port: !!int abc\n", p).Text(), "yaml: cannot decode !!str `abc` as a !!int");
  EXPECT_EQ(UnmarshalYAML("name: !!binary '@@'\n", p).Text(), "yaml: !!binary value contains invalid base64 data");
  EXPECT_EQ(UnmarshalYAML("name: [\n", p).Text(), "yaml: line 1: did not find expected node content");
  std::string text;
  ASSERT_FALSE(UnmarshalYAML("!!binary aGk=", text));
  EXPECT_EQ(text, "hi");
}

// Small and large mappings are checked for repeated keys by different means; both report the
// same, and keys of different kinds with the same text are not repeats.
TEST(RecordYamlTest, RepeatedKeysInSmallAndLargeMappings) {
  for (int pairs : {2, 16, 17, 40}) {
    std::string doc;
    for (int i = 0; i + 1 < pairs; ++i) doc += "k" + std::to_string(i) + ": v\n";
    doc += "k0: again\n";
    std::map<std::string, std::string> m;
    Error err = UnmarshalYAML(doc, m);
    EXPECT_EQ(err.Text(), "yaml: unmarshal errors:\n  line " + std::to_string(pairs) +
                              ": mapping key \"k0\" already defined at line 1")
        << pairs;
    doc = doc.substr(0, doc.size() - std::string("k0: again\n").size()) + "last: v\n";
    m.clear();
    EXPECT_FALSE(UnmarshalYAML(doc, m)) << pairs;
    EXPECT_EQ(m.size(), static_cast<size_t>(pairs)) << pairs;
  }
  std::map<std::string, std::string> m;
  ASSERT_FALSE(UnmarshalYAML("a: &k x\nk: y\n*k : z\n", m));
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"a", "x"}, {"k", "y"}, {"x", "z"}}));
}

TEST(RecordYamlTest, IntegersFromFloatsAndRanges) {
  auto read = [](const std::string& in, auto& v) { return UnmarshalYAML(in, v); };
  int8_t i8 = 0;
  EXPECT_FALSE(read("-128.9", i8));
  EXPECT_EQ(i8, -128);
  EXPECT_TRUE(read("128", i8));
  uint64_t u64 = 0;
  EXPECT_FALSE(read("-1.5", u64));  // as the reference's processor converts it
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_FALSE(read("1.8446744073709551616e19", u64));
  EXPECT_EQ(u64, uint64_t(1) << 63);
  EXPECT_FALSE(read("0x_FF", u64));
  EXPECT_EQ(u64, 255u);
  uint8_t u8 = 0;
  EXPECT_TRUE(read("-1", u8));
  EXPECT_TRUE(read("-1.5", u8));
  int64_t i64 = 0;
  EXPECT_FALSE(read("-1e300", i64));
  EXPECT_EQ(i64, INT64_MIN);
  EXPECT_TRUE(read("9.3e18", i64));
  EXPECT_TRUE(read(".nan", i64));
  float f = 0;
  EXPECT_FALSE(read("1e300", f));
  EXPECT_TRUE(std::isinf(f));
  EXPECT_FALSE(read("3.4028235e38", f));
  EXPECT_EQ(f, std::numeric_limits<float>::max());
  bool b = false;
  EXPECT_FALSE(read("'on'", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(read("1", b));
}

TEST(RecordYamlTest, WritesInFieldOrderQuotingWhatWouldReadOtherwise) {
  YSpec s;
  s.Name = "true";
  s.Tags = {"1.5", "a b", "multi\nline\n", "yes", "1:30", "", "null"};
  s.Counts = {{"b", 2}, {"a", 1}, {"10", 0}};
  s.Inner = YPort{"", 0};  // empty record: left out
  s.Main = YPort{"", 0};   // present optional: written
  s.Hex = 255;
  s.Ratio = 1;
  s.Data = {1, 2};
  s.Secret = "x";
  s.P = Pair{"k", "v", 0};
  auto out = MarshalYAML(s, 2);
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(*out,
            "name: \"true\"\n"
            "tags:\n"
            "  - \"1.5\"\n"
            "  - a b\n"
            "  - |\n"
            "    multi\n"
            "    line\n"
            "  - \"yes\"\n"
            "  - \"1:30\"\n"
            "  - \"\"\n"
            "  - \"null\"\n"
            "counts:\n"
            "  \"10\": 0\n"
            "  a: 1\n"
            "  b: 2\n"
            "main:\n"
            "  name: \"\"\n"
            "p: k=v\n"
            "hex: ff\n"
            "ratio: 1\n"
            "data:\n"
            "  - 1\n"
            "  - 2\n");
  YSpec back;
  ASSERT_FALSE(UnmarshalYAML(*out, back));
  EXPECT_EQ(back.Name, "true");
  EXPECT_EQ(back.Tags, s.Tags);
  EXPECT_EQ(back.Hex, 255);

  YPort empty;
  EXPECT_EQ(*MarshalYAML(empty), "name: \"\"\n");
  EXPECT_EQ(*MarshalYAML(std::map<std::string, YPort>{{"e", {}}}), "e:\n    name: \"\"\n");
  EXPECT_EQ(*MarshalYAML(std::map<std::string, int>{}), "{}\n");
  EXPECT_EQ(*MarshalYAML(std::optional<int>{}), "null\n");
  EXPECT_EQ(*MarshalYAML(std::vector<double>{0.5, 1e21, -INFINITY, NAN}, 4),
            "- 0.5\n- 1e+21\n- -.inf\n- .nan\n");
  EXPECT_EQ(*MarshalYAML(std::string("\xff")), "!!binary /w==\n");

  auto node = EncodeYAML(s);
  ASSERT_TRUE(node);
  EXPECT_EQ((*node)->tag, "!!map");
  EXPECT_EQ((*node)->content[1]->tag, "!!str");
  EXPECT_TRUE(Has((*node)->content[1]->style, yaml::Style::kDoubleQuoted));
}

}  // namespace
}  // namespace vorlane::record
