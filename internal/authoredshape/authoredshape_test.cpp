#include "internal/authoredshape/authoredshape.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/json/errors.h"
#include "platform/record/json.h"
#include "platform/yaml/parse.h"

namespace vorlane::authoredshape {

struct shapePort {
  std::string Name;
  int Port = 0;
};

}  // namespace vorlane::authoredshape

template <>
struct vorlane::record::Fields<vorlane::authoredshape::shapePort> {
  static constexpr auto list = fields(field("name", &vorlane::authoredshape::shapePort::Name),
                                      field("port", &vorlane::authoredshape::shapePort::Port));
};

namespace vorlane::authoredshape {
namespace {

constexpr std::string_view kOther = "a value that is not a number, text, a true/false value, a list or a map";

TEST(AuthoredshapeKindTest, PhrasesOfEveryKind) {
  const std::pair<int, std::string_view> cases[] = {
      {0, "no value"}, {1, "a number"}, {2, "text"}, {3, "a true/false value"},
      {4, "a list"},   {5, "a map"},    {6, kOther}, {7, kOther},
      {-1, kOther},
  };
  for (const auto& [kind, phrase] : cases) EXPECT_EQ(Phrase(static_cast<Kind>(kind)), phrase) << kind;
  EXPECT_EQ(WrittenWhereExpected("a map", "text"), "a map is written where text is expected");
}

TEST(AuthoredshapeKindTest, ValuesAreWordedByTheirShape) {
  using Holder = std::variant<std::monostate, int64_t, std::string>;
  json::Value number = json::Value::Number("1.50").value();

  EXPECT_EQ(KindOf(nullptr), KindNone);
  EXPECT_EQ(KindOf(std::monostate{}), KindNone);
  EXPECT_EQ(KindOf(json::Value()), KindNone);
  EXPECT_EQ(KindOf(number), KindNumber) << "a JSON number is its text underneath";
  EXPECT_EQ(KindOf(json::Value::String("x")), KindText);
  EXPECT_EQ(KindOf(json::Value::MakeObject()), KindMap);
  EXPECT_EQ(KindOf(json::Value::MakeArray()), KindList);
  EXPECT_EQ(KindOf(json::Value::Bool(false)), KindTrueFalse);
  EXPECT_EQ(KindOf(true), KindTrueFalse);
  EXPECT_EQ(KindOf(uint8_t{7}), KindNumber);
  EXPECT_EQ(KindOf(2.5f), KindNumber);
  EXPECT_EQ(KindOf(std::string("x")), KindText);
  EXPECT_EQ(KindOf("x"), KindText);
  EXPECT_EQ(KindOf(std::vector<int>{}), KindList);
  EXPECT_EQ(KindOf(std::map<std::string, int>{}), KindMap);
  EXPECT_EQ(KindOf(Holder{std::string("x")}), KindText) << "a holder shows what it holds";
  EXPECT_EQ(KindOf(shapePort{}), KindOther);
  int five = 5;
  EXPECT_EQ(KindOf(&five), KindOther) << "KindOf does not follow references";

  EXPECT_EQ(Of(nullptr), "no value");
  EXPECT_EQ(Of(static_cast<int*>(nullptr)), "no value");
  EXPECT_EQ(Of(std::shared_ptr<std::string>()), "no value");
  EXPECT_EQ(Of(std::optional<bool>()), "no value");
  EXPECT_EQ(Of(Holder{}), "no value");
  EXPECT_EQ(Of(&five), "a number");
  EXPECT_EQ(Of(std::make_shared<std::optional<Holder>>(Holder{int64_t{3}})), "a number");
  EXPECT_EQ(Of(number), "a number");
  EXPECT_EQ(Of(shapePort{}), kOther);
  EXPECT_EQ(Of(std::make_unique<std::vector<json::Value>>()), "a list");
}

TEST(AuthoredshapeKindTest, YAMLNodesAreWordedByKindAndTag) {
  struct Case {
    std::string doc;
    std::string want;
  };
  const Case cases[] = {
      {"a: 1", "a map"},          {"[1]", "a list"},
      {"12", "a number"},         {"1.5", "a number"},
      {".inf", "a number"},       {"true", "a true/false value"},
      {"~", "no value"},          {"'12'", "text"},
      {"plain", "text"},          {"2001-12-14", "text"},
      {"!!binary aGk=", "text"},  {"!mine x", "a value tagged !mine"},
      {"!!set {a: ~}", "a map"},  {"!!omap [a]", "a list"},
      {"", "no value"},           {"# only a comment\n", "no value"},
  };
  for (const Case& c : cases) {
    auto doc = yaml::Parse(c.doc);
    ASSERT_TRUE(doc.has_value()) << c.doc;
    EXPECT_EQ(OfYAMLNode(doc->get()), c.want) << c.doc;
  }
  EXPECT_EQ(OfYAMLNode(nullptr), "no value");

  auto doc = yaml::Parse("a: &s [1, 2]\nb: *s\n");
  ASSERT_TRUE(doc.has_value());
  const yaml::Node* alias = (*doc)->content.at(0)->content.at(3).get();
  ASSERT_EQ(alias->kind, yaml::Kind::kAlias);
  EXPECT_EQ(OfYAMLNode(alias), "a list");
  yaml::Node twice;  // an alias of an alias
  twice.kind = yaml::Kind::kAlias;
  twice.alias = const_cast<yaml::Node*>(alias);
  EXPECT_EQ(OfYAMLNode(&twice), "a list");
  yaml::Node dangling;
  dangling.kind = yaml::Kind::kAlias;
  EXPECT_EQ(OfYAMLNode(&dangling), "no value");
  yaml::Node emptyDoc;
  emptyDoc.kind = yaml::Kind::kDocument;
  EXPECT_EQ(OfYAMLNode(&emptyDoc), "no value");
}

TEST(AuthoredshapeTypeNameTest, ExpectedTypesInPlainWords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"int", "a number"},
      {"uintptr", "a number"},
      {"float32", "a number"},
      {"json.Number", "a number"},
      {"string", "text"},
      {"*string", "text"},
      {"bool", "a true/false value"},
      {"any", "a value"},
      {"interface {}", "a value"},
      {"map[string]int", "a map"},
      {"*map[string][]string", "a map"},
      {"types.OrderedMap[string,interface {}]", "a map"},
      {"struct { A int }", "a map"},
      {"struct{}", "a map"},
      {"structure", "a structure"},
      {"Entry", "an entry"},
      {"User", "an user"},  // the article looks at the first letter only
      {"record.VersionPin", "a version pin"},
      {"api.JSONPatchOp", "a json patch op"},
      {"Port2Name", "a port2 name"},
      {"HTTPServer", "a http server"},
      {"pkg.Box[int]", "a box"},
      {"\xC3\x9C" "berName", "a \xC3\xBC" "ber name"},
      {"[3]int", "a value"},  // a fixed array's name has no words before its "["
      {"**[]*VersionPin", "a list of version pins"},
      {"[]string", "a list of text values"},
      {"[]int64", "a list of numbers"},
      {"[]bool", "a list of true/false values"},
      {"[]interface {}", "a list of values"},
      {"[][]int", "a list of lists"},
      {"[]map[string]int", "a list of maps"},
      {"[]types.OrderedMap[string,any]", "a list of maps"},
      {"[]struct { A int }", "a list of maps"},
      {"[]Box", "a list of boxes"},
      {"[]Match", "a list of matches"},
      {"[]Wish", "a list of wishes"},
      {"[]Fix", "a list of fixes"},
      {"[]Key", "a list of keys"},
      {"[]Day", "a list of days"},
      {"[]Policy", "a list of policies"},
      {"[]Entry", "a list of entries"},
      {"[]Y", "a list of ys"},
      {"[]Port", "a list of ports"},
      {"[][2]int", "a list of values"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(OfTypeName(name), want) << name;
}

Error mismatches(std::initializer_list<std::string_view> lines) {
  std::string text = "yaml: unmarshal errors:";
  for (std::string_view line : lines) text += "\n  " + std::string(line);
  return New(text);
}

TEST(AuthoredshapeYAMLTest, MismatchLinesBecomeSentences) {
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"line 3: cannot unmarshal !!map into string", "line 3: a map is written where text is expected"},
      {"line 12: cannot unmarshal !!str `abc` into int", "line 12: text `abc` is written where a number is expected"},
      {"line 2: cannot unmarshal !!seq into map[string]int", "line 2: a list is written where a map is expected"},
      {"line 1: cannot unmarshal !!int `7` into []*record.VersionPin",
       "line 1: a number `7` is written where a list of version pins is expected"},
      {"line 4: cannot unmarshal !!str `a b` into bool", "line 4: text `a b` is written where a true/false value is expected"},
      {"line 9: cannot unmarshal !mine `x` into int", "line 9: cannot unmarshal !mine `x` into int"},
      {"line 5: cannot unmarshal !!my-tag `x` into int",
       "line 5: a value tagged !!my-tag `x` is written where a number is expected"},
      {"line 6: cannot unmarshal !!str `a`b` into int", "line 6: cannot unmarshal !!str `a`b` into int"},
      {"line 7: cannot unmarshal !!str `ab into int", "line 7: cannot unmarshal !!str `ab into int"},
      {"line x: cannot unmarshal !!str into int", "line x: cannot unmarshal !!str into int"},
      {"line 8: cannot unmarshal !! into int", "line 8: cannot unmarshal !! into int"},
      {"line 8: cannot unmarshal !!str into ", "line 8: cannot unmarshal !!str into "},
      {"line 5: mapping key \"a\" already defined at line 2", "line 5: mapping key \"a\" already defined at line 2"},
  };
  for (const Case& c : cases) {
    Error got = DescribeYAMLDecodeError(mismatches({c.line}));
    EXPECT_EQ(got.Text(), c.want) << c.line;
  }

  Error two = mismatches({"line 2: cannot unmarshal !!str `x` into int", "line 4: cannot unmarshal !!map into []string"});
  EXPECT_EQ(DescribeYAMLDecodeError(two).Text(),
            "line 2: text `x` is written where a number is expected; "
            "line 4: a map is written where a list of text values is expected");

  // A written text that holds a line feed stays one mismatch.
  EXPECT_EQ(DescribeYAMLDecodeError(mismatches({"line 3: cannot unmarshal !!str `a\nb` into int"})).Text(),
            "line 3: text `a\nb` is written where a number is expected");
}

TEST(AuthoredshapeYAMLTest, OnlyTheReadersOwnErrorsAreReworded) {
  Error mismatch = mismatches({"line 3: cannot unmarshal !!map into string"});
  Error reworded = DescribeYAMLDecodeError(mismatch);
  EXPECT_FALSE(Is(reworded, mismatch)) << "no link to the replaced error";
  EXPECT_EQ(Unwrap(reworded), Error());

  const std::string doc = "a:\n  b: 1\n";
  for (const Error& wrapped : {Errorf("load a.yaml: %w", mismatch), Errorf("%w", mismatch)}) {
    EXPECT_EQ(DescribeYAMLDecodeError(wrapped), wrapped);
    EXPECT_EQ(DescribeYAMLDecodeErrorIn(wrapped, doc), wrapped);
  }
  Error other = New("yaml: line 2: mapping values are not allowed in this context");
  EXPECT_EQ(DescribeYAMLDecodeError(other), other);
  EXPECT_EQ(DescribeYAMLDecodeErrorIn(other, doc), other);
  EXPECT_EQ(DescribeYAMLDecodeErrorIn(Error(), doc), Error());
  Error invalidKey = New("yaml: invalid map key: map[string]interface {}{\"a\":1}");
  EXPECT_EQ(DescribeYAMLDecodeError(invalidKey), invalidKey) << "needs the document";
}

TEST(AuthoredshapeYAMLTest, SentencesNameTheFieldPathFoundInTheDocument) {
  const std::string doc =
      "spec:\n"                    // 1
      "  name:\n"                  // 2
      "    a: 1\n"                 // 3
      "  ports: [80, \"x\"]\n"     // 4
      "  tags: {a: b, c: d}\n"     // 5
      "items:\n"                   // 6
      "  - 1\n"                    // 7
      "  - two\n"                  // 8
      "  - [deep, {k.x: 5}]\n"     // 9
      "ref: &r 5\n"                // 10
      "again: *r\n";               // 11
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"line 3: cannot unmarshal !!map into string", "line 3 (spec.name): a map is written where text is expected"},
      {"line 4: cannot unmarshal !!str `x` into int",
       "line 4 (spec.ports[1]): text `x` is written where a number is expected"},
      {"line 4: cannot unmarshal !!int `80` into bool",
       "line 4 (spec.ports[0]): a number `80` is written where a true/false value is expected"},
      // Two text values on one line: no path, the line is still named.
      {"line 5: cannot unmarshal !!str `b` into int", "line 5: text `b` is written where a number is expected"},
      {"line 5: cannot unmarshal !!map into []string",
       "line 5 (spec.tags): a map is written where a list of text values is expected"},
      {"line 8: cannot unmarshal !!str `two` into int", "line 8 (items[1]): text `two` is written where a number is expected"},
      {"line 9: cannot unmarshal !!int `5` into string", "line 9 (items[2][1].k.x): a number `5` is written where text is expected"},
      // The root has no path; nothing else of that tag starts on line 1.
      {"line 1: cannot unmarshal !!map into []string", "line 1: a map is written where a list of text values is expected"},
      // An alias is never recorded; the anchored node is.
      {"line 11: cannot unmarshal !!int `5` into string", "line 11: a number `5` is written where text is expected"},
      {"line 10: cannot unmarshal !!int `5` into string", "line 10 (ref): a number `5` is written where text is expected"},
      {"line 30: cannot unmarshal !!int `5` into string", "line 30: a number `5` is written where text is expected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeYAMLDecodeErrorIn(mismatches({c.line}), doc).Text(), c.want) << c.line;
  }

  // A document that no longer parses gives sentences without paths.
  EXPECT_EQ(DescribeYAMLDecodeErrorIn(mismatches({"line 3: cannot unmarshal !!map into string"}), "a: [\n").Text(),
            "line 3: a map is written where text is expected");
}

TEST(AuthoredshapeYAMLTest, InvalidKeysNameTheCollectionUsedAsAKey) {
  const Error invalidKey = New("yaml: invalid map key: []interface {}{\"a\", \"b\"}");
  struct Case {
    std::string doc;
    std::string want;  // empty: the error comes back unchanged
  };
  const Case cases[] = {
      {"spec:\n  other: 1\n  labels:\n    ok: 1\n    [a, b]: 2\n",
       "line 5 (spec.labels): reading a key: a list is written where text is expected"},
      {"{a: 1}: x\n", "line 1: reading a key: a map is written where text is expected"},
      {"- x\n- ? {k: v}\n  : 1\n", "line 2 ([1]): reading a key: a map is written where text is expected"},
      {"a:\n  - b: 1\n  - [x]: 2\n  - {y: 1}: 3\n", "line 3 (a[1]): reading a key: a list is written where text is expected"},
      {"a: 1\nb: [c]\n", ""},
      {"a: [\n", ""},
  };
  for (const Case& c : cases) {
    Error got = DescribeYAMLDecodeErrorIn(invalidKey, c.doc);
    if (c.want.empty()) {
      EXPECT_EQ(got, invalidKey) << c.doc;
    } else {
      EXPECT_EQ(got.Text(), c.want) << c.doc;
    }
  }
}

std::shared_ptr<json::UnmarshalTypeError> jsonMismatch(std::string value, std::string type, json::ExpectedKind kind,
                                                       std::string field = "", std::string elem = "") {
  auto e = std::make_shared<json::UnmarshalTypeError>();
  e->Value = std::move(value);
  e->Type = std::move(type);
  e->Kind = kind;
  e->Field = std::move(field);
  e->ElemType = std::move(elem);
  return e;
}

TEST(AuthoredshapeJSONTest, MismatchesBecomeOneSentence) {
  using EK = json::ExpectedKind;
  struct Case {
    std::shared_ptr<json::UnmarshalTypeError> err;
    std::string want;
  };
  const Case cases[] = {
      {jsonMismatch("string", "int", EK::kNumber, "spec.port"), "\"spec.port\": text is written where a number is expected"},
      {jsonMismatch("string", "int", EK::kNumber), "text is written where a number is expected"},
      {jsonMismatch("number 300", "int8", EK::kNumber, "small"), "\"small\": a number is written where a number is expected"},
      {jsonMismatch("object", "[]string", EK::kList, "tags", "string"),
       "\"tags\": a map is written where a list of text values is expected"},
      {jsonMismatch("number", "[]*record.VersionPin", EK::kList, "pins", "*record.VersionPin"),
       "\"pins\": a number is written where a list of version pins is expected"},
      {jsonMismatch("array", "record.Port", EK::kMap, "main"), "\"main\": a list is written where a map is expected"},
      {jsonMismatch("bool", "map[string]string", EK::kMap), "a true/false value is written where a map is expected"},
      {jsonMismatch("string", "bool", EK::kBool), "text is written where a true/false value is expected"},
      {jsonMismatch("array", "string", EK::kText, "a\"b"), "\"a\\\"b\": a list is written where text is expected"},
      {jsonMismatch("number", "interface {}", EK::kValue), "a number is written where a value is expected"},
      {jsonMismatch("number", "complex128", EK::kOther), "a number is written where a value is expected"},
      {jsonMismatch("string", "", EK::kOther), "text is written where a value is expected"},
      {jsonMismatch("null", "int", EK::kNumber), std::string(kOther) + " is written where a number is expected"},
  };
  for (const Case& c : cases) {
    Error in(c.err);
    EXPECT_EQ(DescribeJSONDecodeError(in).Text(), c.want) << in.Text();
    EXPECT_EQ(DescribeJSONDecodeError(Errorf("params: %w", in)).Text(), c.want) << "found through the chain";
  }

  Error plain = New("unexpected end of JSON input");
  EXPECT_EQ(DescribeJSONDecodeError(plain), plain);
  EXPECT_EQ(DescribeJSONDecodeError(Error()), Error());
}

TEST(AuthoredshapeJSONTest, TheRecordCodecsMismatchIsReworded) {
  shapePort port;
  Error err = record::UnmarshalJSON(R"({"name":"web","port":"80"})", port);
  ASSERT_TRUE(err);
  EXPECT_EQ(DescribeJSONDecodeError(err).Text(), "\"port\": text is written where a number is expected");
  std::vector<shapePort> ports;
  err = record::UnmarshalJSON(R"({"name":"web"})", ports);
  ASSERT_TRUE(err);
  EXPECT_EQ(DescribeJSONDecodeError(err).Text(), "a map is written where a list of shape ports is expected");
}

}  // namespace
}  // namespace vorlane::authoredshape
