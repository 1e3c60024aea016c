#include "platform/record/json.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/value.h"

namespace vorlane::record {

struct Port {
  std::string Name;
  int Number = 0;
};

struct Spec {
  std::string Name;
  std::vector<std::string> Tags;
  std::vector<Port> Ports;
  std::map<std::string, std::string> Labels;
  std::unordered_map<std::string, int> Counts;
  std::optional<Port> Main;
  bool Enabled = false;
  int8_t Small = 0;
  uint32_t Count = 0;
  double Ratio = 0;
  float Narrow = 0;
  Bytes Data;
  json::Value Extra;
  std::string Secret;
  std::string Upper;
};

// A codec of the field's own: the number as a quoted string.
struct QuotedInt {
  static Result<std::string> MarshalJSON(const int& v) { return "\"" + std::to_string(v) + "\""; }
  static Error UnmarshalJSON(std::string_view raw, int& v) {
    if (raw.size() < 2 || raw.front() != '"') return New("quoted int: not a string");
    v = std::stoi(std::string(raw.substr(1, raw.size() - 2)));
    return nullptr;
  }
};

struct Quoted {
  int N = 0;
};

// A type with its own codec, which also sees null.
struct Custom {
  std::string seen;
  Result<std::string> MarshalJSON() const { return std::string(" { \"x\" : \"<" + seen + ">\" } "); }
  Error UnmarshalJSON(std::string_view raw) {
    seen = std::string(raw);
    return nullptr;
  }
};

struct Holder {
  Custom C;
  std::optional<Custom> Maybe;
};

// A recursive record: its reading nests as deep as the input does.
struct Tree {
  std::vector<Tree> Kids;
};

template <>
struct Fields<Tree> {
  static constexpr auto list = fields(field("kids", &Tree::Kids, omitempty));
};

template <>
struct Fields<Port> {
  static constexpr auto list = fields(field("name", &Port::Name), field("port", &Port::Number, omitempty));
};

template <>
struct Fields<Spec> {
  static constexpr auto list = fields(
      field("name", &Spec::Name), field("tags", &Spec::Tags, omitempty), field("ports", &Spec::Ports, omitempty),
      field("labels", &Spec::Labels, omitempty), field("counts", &Spec::Counts, omitempty),
      field("main", &Spec::Main, omitempty), field("enabled", &Spec::Enabled, omitempty),
      field("small", &Spec::Small, omitempty), field("count", &Spec::Count, omitempty),
      field("ratio", &Spec::Ratio, omitempty), field("narrow", &Spec::Narrow, omitempty),
      field("data", &Spec::Data, omitempty), field("extra", &Spec::Extra, omitempty),
      field("secret", &Spec::Secret, excluded), field("UPPER", &Spec::Upper, yamlKey("upper"), omitempty));
};

template <>
struct Fields<Quoted> {
  static constexpr auto list = fields(field("n", &Quoted::N, codec<QuotedInt>));
};

template <>
struct Fields<Holder> {
  static constexpr auto list = fields(field("c", &Holder::C), field("maybe", &Holder::Maybe, omitempty));
};

namespace {

TEST(RecordJsonTest, FieldListCarriesEveryCodecsFacts) {
  static_assert(FieldCount<Spec>() == 15);
  std::vector<std::string> got;
  ForEachField<Spec>([&](const auto& f) {
    got.push_back(std::string(f.Key) + "/" + std::string(f.YAMLKey) + (f.OmitEmpty() ? "/omitempty" : "") +
                  (f.Excluded ? "/excluded" : ""));
  });
  EXPECT_EQ(got.front(), "name/name");
  EXPECT_EQ(got[1], "tags/tags/omitempty");
  EXPECT_EQ(got[13], "secret/secret/excluded");
  EXPECT_EQ(got.back(), "UPPER/upper/omitempty");
}

TEST(RecordJsonTest, WritesDeclaredOrderOmittingEmpties) {
  Spec empty;
  EXPECT_EQ(*MarshalJSON(empty), R"({"name":""})");

  Spec s;
  s.Name = "a<b>&c";
  s.Tags = {"x", "y"};
  s.Ports = {{"http", 80}, {"none", 0}};
  s.Labels = {{"b", "2"}, {"a", "1"}};
  s.Counts = {{"zz", 1}, {"aa", 2}, {"mm", 3}};
  s.Main = Port{"main", 1};
  s.Enabled = true;
  s.Small = -5;
  s.Count = 4000000000u;
  s.Ratio = 1e21;
  s.Narrow = 0.1f;
  s.Data = {0xde, 0xad, 0xbe, 0xef};
  s.Extra = *json::Value::Parse(R"({"z":1.50,"a":[]})");
  s.Secret = "hidden";
  s.Upper = "u";
  EXPECT_EQ(*MarshalJSON(s),
            R"({"name":"a\u003cb\u003e\u0026c","tags":["x","y"],"ports":[{"name":"http","port":80},{"name":"none"}],)"
            R"("labels":{"a":"1","b":"2"},"counts":{"aa":2,"mm":3,"zz":1},"main":{"name":"main","port":1},)"
            R"("enabled":true,"small":-5,"count":4000000000,"ratio":1e+21,"narrow":0.1,"data":"3q2+7w==",)"
            R"("extra":{"z":1.50,"a":[]},"UPPER":"u"})");
}

TEST(RecordJsonTest, MapKeysAreWrittenInByteOrderWhateverTheMapsOwnOrder) {
  const std::map<std::string, int, std::greater<>> reversed = {{"b", 2}, {"a", 1}, {"\xC3\xA9", 3}};
  EXPECT_EQ(*MarshalJSON(reversed), "{\"a\":1,\"b\":2,\"\xC3\xA9\":3}");
}

TEST(RecordJsonTest, OwnEncoderOutputIsCompactedAndEscaped) {
  Holder h;
  h.C.seen = "&";
  EXPECT_EQ(*MarshalJSON(h), R"({"c":{"x":"\u003c\u0026\u003e"}})");
  Quoted q{42};
  EXPECT_EQ(*MarshalJSON(q), R"({"n":"42"})");
}

TEST(RecordJsonTest, WritingFailures) {
  Spec s;
  s.Ratio = std::nan("");
  EXPECT_EQ(MarshalJSON(s).error().Text(), "json: unsupported value: NaN");

  struct Broken {
    Result<std::string> MarshalJSON() const { return std::string("{\"a\":"); }
  };
  auto r = record::MarshalJSON(Broken{});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("json: error calling MarshalJSON for type"), std::string::npos) << r.error().Text();
}

TEST(RecordJsonTest, ReadsByExactThenFoldedKeys) {
  Spec s;
  s.Secret = "kept";
  Error err = UnmarshalJSON(R"({"NAME":"folded","name":"exact","Tags":["a"],"unknown":{"x":[1,2]},
      "ports":[{"Name":"p","PORT":8080}],"labels":{"k":"v"},"main":{"name":"m"},"enabled":true,
      "small":-128,"count":7,"ratio":2.5,"narrow":0.25,"data":"AAE=","extra":{"b":1,"a":1.50},
      "secret":"ignored","upper":"folded too"})",
                            s);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(s.Name, "exact");  // both match; the later member wins
  EXPECT_EQ(s.Tags, std::vector<std::string>{"a"});
  ASSERT_EQ(s.Ports.size(), 1u);
  EXPECT_EQ(s.Ports[0].Name, "p");
  EXPECT_EQ(s.Ports[0].Number, 8080);
  EXPECT_EQ(s.Labels.at("k"), "v");
  ASSERT_TRUE(s.Main.has_value());
  EXPECT_EQ(s.Main->Name, "m");
  EXPECT_TRUE(s.Enabled);
  EXPECT_EQ(s.Small, -128);
  EXPECT_EQ(s.Count, 7u);
  EXPECT_EQ(s.Ratio, 2.5);
  EXPECT_EQ(s.Narrow, 0.25f);
  EXPECT_EQ(s.Data, (Bytes{0, 1}));
  EXPECT_EQ(s.Extra.JSON(), R"({"b":1,"a":1.50})");
  EXPECT_EQ(s.Secret, "kept");
  EXPECT_EQ(s.Upper, "folded too");
}

TEST(RecordJsonTest, NullClearsContainersAndLeavesScalars) {
  Spec s;
  s.Name = "n";
  s.Tags = {"t"};
  s.Labels = {{"a", "b"}};
  s.Main = Port{"m", 1};
  s.Count = 3;
  ASSERT_FALSE(UnmarshalJSON(R"({"name":null,"tags":null,"labels":null,"main":null,"count":null,"extra":null})", s));
  EXPECT_EQ(s.Name, "n");
  EXPECT_TRUE(s.Tags.empty());
  EXPECT_TRUE(s.Labels.empty());
  EXPECT_FALSE(s.Main.has_value());
  EXPECT_EQ(s.Count, 3u);
  EXPECT_TRUE(s.Extra.IsNull());

  Holder h;
  ASSERT_FALSE(UnmarshalJSON(R"({"c": null, "maybe": null})", h));
  EXPECT_EQ(h.C.seen, "null");  // the own decoder sees the null
  EXPECT_FALSE(h.Maybe.has_value());
  ASSERT_FALSE(UnmarshalJSON(R"({"c": {"q": [1]}, "maybe": "x"})", h));
  EXPECT_EQ(h.C.seen, R"({"q": [1]})");
  EXPECT_EQ(h.Maybe->seen, R"("x")");
}

TEST(RecordJsonTest, MismatchIsARecordWithTheFieldPath) {
  struct Case {
    std::string in, value, type, field, text;
    json::ExpectedKind kind;
  };
  const Case cases[] = {
      {R"({"name":5})", "number", "string", "name", "", json::ExpectedKind::kText},
      {R"({"ports":[{"name":"a"},{"port":"80"}]})", "string", "int", "ports.port", "", json::ExpectedKind::kNumber},
      {R"({"tags":{"a":1}})", "object", "[]string", "tags", "", json::ExpectedKind::kList},
      {R"({"main":[1]})", "array", "record.Port", "main", "", json::ExpectedKind::kMap},
      {R"({"enabled":"yes"})", "string", "bool", "enabled", "", json::ExpectedKind::kBool},
      {R"({"small":300})", "number 300", "int8", "small", "", json::ExpectedKind::kNumber},
      {R"({"count":-1})", "number -1", "uint", "count", "", json::ExpectedKind::kNumber},
      {R"({"count":1.5})", "number 1.5", "uint", "count", "", json::ExpectedKind::kNumber},
      {R"({"labels":{"a":true}})", "bool", "string", "labels", "", json::ExpectedKind::kText},
      {R"({"narrow":1e39})", "number 1e39", "float32", "narrow", "", json::ExpectedKind::kNumber},
  };
  for (const Case& c : cases) {
    Spec s;
    Error err = UnmarshalJSON(c.in, s);
    const auto* m = As<json::UnmarshalTypeError>(err);
    ASSERT_NE(m, nullptr) << c.in << ": " << err.Text();
    EXPECT_EQ(m->Value, c.value) << c.in;
    EXPECT_EQ(m->Type, c.type) << c.in;
    EXPECT_EQ(m->Field, c.field) << c.in;
    EXPECT_EQ(m->Kind, c.kind) << c.in;
  }
  Spec s;
  Error err = UnmarshalJSON(R"({"tags":[1,"b"],"name":"after","ports":[{"port":true}]})", s);
  // The first mismatch is kept and reading goes on.
  ASSERT_NE(As<json::UnmarshalTypeError>(err), nullptr);
  EXPECT_EQ(err.Text(), "json: cannot unmarshal number into field record.Spec.tags of type string");
  EXPECT_EQ(As<json::UnmarshalTypeError>(err)->Offset, 9);
  EXPECT_EQ(s.Name, "after");
  EXPECT_EQ(s.Tags, (std::vector<std::string>{"", "b"}));

  int top = 0;
  EXPECT_EQ(UnmarshalJSON(R"("x")", top).Text(), "json: cannot unmarshal string into value of type int");
}

TEST(RecordJsonTest, FailuresInsideAFreeFormValueNameTheirPlaceInTheInput) {
  struct Case {
    std::string in, text;
  };
  const Case cases[] = {
      {R"({"name":"x", "extra": {"a":1,"a":2}})", "duplicate key \"a\" at byte offset 29"},
      {R"({"extra": {"a":1}, "ports": [{"name":"p"}], "extra": [{"k":0,"k":1}]})", "duplicate key \"k\" at byte offset 61"},
  };
  for (const Case& c : cases) {
    Spec s;
    EXPECT_EQ(UnmarshalJSON(c.in, s).Text(), c.text) << c.in;
  }
}

TEST(RecordJsonTest, TypedNestingIsBounded) {
  constexpr std::string_view kLevel = R"({"kids":[)";
  auto nest = [&](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += kLevel;
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
  };
  // Each level opens a record and a list.
  const int fits = kMaxTypedDepth / 2;
  Tree t;
  Error ok = UnmarshalJSON(nest(fits), t);
  EXPECT_FALSE(ok) << ok.Text();
  Error err = UnmarshalJSON(nest(fits + 1), t);
  const auto* d = As<json::DepthError>(err);
  ASSERT_NE(d, nullptr) << err.Text();
  EXPECT_EQ(d->Offset, static_cast<int64_t>(kLevel.size()) * fits);  // the record one level too deep
  // Far deeper input, still within the reader's own bound, is refused the same way rather than
  // exhausting the stack.
  EXPECT_NE(As<json::DepthError>(UnmarshalJSON(nest(4500), t)), nullptr);
}

TEST(RecordJsonTest, SyntaxErrorsFillNothing) {
  for (std::string in : {R"({"name":"x",)", R"({"name":"x"} 1)", "", "{\"name\":\"\xFF\"}", R"({"name":"x" "tags":[]})"}) {
    Spec s;
    Error err = UnmarshalJSON(in, s);
    EXPECT_NE(As<json::SyntaxError>(err), nullptr) << in << ": " << err.Text();
    EXPECT_EQ(s.Name, "") << in;
  }
  Quoted q;
  EXPECT_EQ(UnmarshalJSON(R"({"n":7})", q).Text(), "quoted int: not a string");
  ASSERT_FALSE(UnmarshalJSON(R"({"n":"7"})", q));
  EXPECT_EQ(q.N, 7);
  Spec bad;
  EXPECT_EQ(UnmarshalJSON(R"({"data":"!!"})", bad).Text(), "illegal base64 data at input byte 0");
}

}  // namespace
}  // namespace vorlane::record
