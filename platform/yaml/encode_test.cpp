// The encoder's own contract: stream and indentation settings, errors, and the shapes a reader of
// our output relies on. Byte-exactness against the reference is encode_oracle_test.cpp's job.

#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vorlane::yaml {
namespace {

NodePtr scalar(std::string value, std::string tag = "", Style style = Style::kNone) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::kScalar;
  n->value = std::move(value);
  n->tag = std::move(tag);
  n->style = style;
  return n;
}

NodePtr collection(Kind kind, std::initializer_list<NodePtr> items, Style style = Style::kNone) {
  auto n = std::make_shared<Node>();
  n->kind = kind;
  n->style = style;
  n->content = items;
  return n;
}
NodePtr mapping(std::initializer_list<NodePtr> items) { return collection(Kind::kMapping, items); }
NodePtr sequence(std::initializer_list<NodePtr> items) { return collection(Kind::kSequence, items); }

NodePtr withComments(NodePtr n, std::string head, std::string line, std::string foot) {
  n->headComment = std::move(head);
  n->lineComment = std::move(line);
  n->footComment = std::move(foot);
  return n;
}

std::string encoded(const NodePtr& n, int indent = kDefaultIndent) {
  Result<std::string> out = Encode(*n, indent);
  return out ? *out : "error: " + out.error().Text();
}

TEST(YamlEncode, Layout) {
  struct Case {
    const char* name;
    NodePtr tree;
    int indent;
    std::string want;
  };
  NodePtr nested = mapping({scalar("a"), sequence({scalar("1"), mapping({scalar("b"), scalar("c")})})});
  const Case cases[] = {
      {"sequences indent under a key", nested, 4, "a:\n    - 1\n    - b: c\n"},
      {"at two spaces", nested, 2, "a:\n  - 1\n  - b: c\n"},
      {"at nine spaces", nested, 9, "a:\n         - 1\n         - b: c\n"},
      {"flow collections stay flow", collection(Kind::kSequence, {scalar("a"), mapping({scalar("b"), scalar("c")})}, Style::kFlow),
       4, "[a, {b: c}]\n"},
      {"empty collections are flow", mapping({scalar("a"), sequence({}), scalar("b"), mapping({})}), 4,
       "a: []\nb: {}\n"},
      {"text that reads as a number is quoted", mapping({scalar("k"), scalar("123", "!!str")}), 4, "k: \"123\"\n"},
      {"a tag the text does not imply is kept", scalar("abc", "!!int"), 4, "!!int abc\n"},
      {"an implied tag is dropped", scalar("12", "!!int"), 4, "12\n"},
      {"indicators force quotes", sequence({scalar("- a"), scalar(" lead"), scalar("a: b"), scalar("", "!!str"), scalar("")}),
       4, "- '- a'\n- ' lead'\n- 'a: b'\n- \"\"\n-\n"},
      {"line breaks make a literal block", mapping({scalar("k"), scalar("a\nb\n")}), 4, "k: |\n    a\n    b\n"},
      {"control characters are escaped", scalar("a\x01\t"), 4, "\"a\\x01\\t\"\n"},
      {"comments keep their places",
       mapping({withComments(scalar("a"), "# head", "", "# foot"), withComments(scalar("1"), "", "# line", ""),
                scalar("b"), scalar("2")}),
       4, "# head\na: 1 # line\n# foot\n\nb: 2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(encoded(c.tree, c.indent), c.want) << c.name;
}

// The reference writes "k: |2-\n  x" for "\nx", which reads back as "x": a block scalar's header
// line must end before the text's own first line break.
TEST(YamlEncode, BlockTextStartingWithALineBreakReadsBack) {
  EXPECT_EQ(encoded(mapping({scalar("k"), scalar("\nkind: x")}), 2), "k: |2-\n\n  kind: x\n");
  EXPECT_EQ(encoded(mapping({scalar("k"), withComments(scalar("\nx", "", Style::kLiteral), "", "# c", "")}), 2),
            "k: |2- # c\n\n  x\n");
  for (const char* text : {"\nx", "\n\nx\n", "\n", "\n\n", "\n  x\n y", "\r\nx"}) {
    for (Style style : {Style::kNone, Style::kLiteral, Style::kFolded}) {
      for (bool comment : {false, true}) {
        NodePtr value = withComments(scalar(text, "", style), "", comment ? "# c" : "", "");
        for (NodePtr tree : {mapping({scalar("k"), value}), sequence({value}), value}) {
          std::string out = encoded(tree, 2);
          Result<NodePtr> back = Parse(out);
          ASSERT_TRUE(back) << out;
          const Node* n = (*back)->content.at(0).get();
          if (n->kind != Kind::kScalar) n = n->content.back().get();
          EXPECT_EQ(n->value, text) << out;
        }
      }
    }
  }
}

TEST(YamlEncode, StreamAndIndentation) {
  std::vector<NodePtr> docs = {mapping({scalar("a"), sequence({scalar("1")})}), scalar("b")};
  EXPECT_EQ(EncodeStream(docs, 4).value_or("error"), "a:\n    - 1\n---\nb\n");
  // 0 is the default; other values outside 2..9 fall back to 2.
  EXPECT_EQ(EncodeStream(docs, 0).value_or("error"), "a:\n    - 1\n---\nb\n");
  EXPECT_EQ(EncodeStream(docs, 1).value_or("error"), "a:\n  - 1\n---\nb\n");
  EXPECT_EQ(EncodeStream(docs, 10).value_or("error"), "a:\n  - 1\n---\nb\n");
  Result<std::string> negative = Encode(*docs[0], -1);
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().Text(), "yaml: cannot indent to a negative number of spaces");
}

TEST(YamlEncode, ErrorsStick) {
  auto alias = std::make_shared<Node>();
  alias->kind = Kind::kAlias;  // no anchor name
  Encoder enc;
  EXPECT_FALSE(enc.Encode(*scalar("ok")));
  Error err = enc.Encode(*alias);
  EXPECT_EQ(err.Text(), "yaml: alias value must not be empty");
  EXPECT_EQ(enc.Encode(*scalar("later")).Text(), err.Text());
  Result<std::string> closed = enc.Close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().Text(), err.Text());

  Encoder empty;
  Result<std::string> none = empty.Close();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "yaml: expected STREAM-START");

  Encoder twice;
  ASSERT_FALSE(twice.Encode(*scalar("a")));
  ASSERT_TRUE(twice.Close());
  EXPECT_TRUE(twice.Encode(*scalar("b")));
  EXPECT_FALSE(twice.Close());

  EXPECT_EQ(encoded(mapping({scalar("a"), scalar("\xff", "!!int")})),
            "error: yaml: cannot marshal invalid UTF-8 data as !!int");
  EXPECT_EQ(encoded(scalar("\xff", "!!binary")), "error: yaml: explicitly tagged !!binary data must be base64-encoded");
  auto doc = std::make_shared<Node>();
  doc->kind = Kind::kDocument;
  EXPECT_EQ(encoded(doc), "error: yaml: expected SCALAR, SEQUENCE-START, MAPPING-START, or ALIAS, but got document end");
}

TEST(YamlEncode, InvalidUtf8TravelsAsBinary) {
  EXPECT_EQ(encoded(scalar("\xff")), "!!binary /w==\n");
  // More than one line of base64 becomes a literal block of 70-character lines.
  std::string long_(60, '\xff');
  std::string line(70, '/');
  EXPECT_EQ(encoded(scalar(long_)), "!!binary |\n    " + line + "\n    //////////\n");
}

TEST(YamlEncode, DeepTreeDoesNotExhaustTheStack) {
  constexpr int kDepth = 10000;
  NodePtr root = scalar("x");
  for (int i = 0; i < kDepth; ++i) root = collection(Kind::kSequence, {root}, Style::kFlow);
  EXPECT_EQ(encoded(root), std::string(kDepth, '[') + "x" + std::string(kDepth, ']') + "\n");
}

}  // namespace
}  // namespace vorlane::yaml
