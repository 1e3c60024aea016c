#include "pkg/yamlpos/yamlpos.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "platform/record/json.h"
#include "platform/yaml/parse.h"

namespace vorlane::yamlpos {
namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: 4 bytes, 2 UTF-16 units, 1 character
const std::string kEAcute = "\xC3\xA9";         // U+00E9: 2 bytes

yaml::Node nodeAt(int line, int column, std::string value = "", yaml::Style style = yaml::Style::kNone) {
  yaml::Node n;
  n.kind = yaml::Kind::kScalar;
  n.line = line;
  n.column = column;
  n.value = std::move(value);
  n.style = style;
  return n;
}

TEST(YamlposLineIndexTest, LineBreaksOfEveryKindOpenLines) {
  const std::string content = "a\r\nb\rc\n";
  LineIndex idx = BuildLineIndex(content);
  ASSERT_EQ(idx.LineCount(), 4u);
  // Line starts 0, 3, 5, 7: the break is never part of a line, the last line is empty.
  struct {
    int line;
    int byteAtEnd;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}};
  for (auto c : cases) {
    EXPECT_EQ(idx.LSPCharToByte(c.line, 100).value(), c.byteAtEnd) << "line " << c.line;
  }
  EXPECT_EQ(idx.PositionToNodeCoords({2, 0}).value(), (NodeCoords{3, 1}));

  // Two carriage returns then a line feed: the first ends a line of its own, the pair another.
  EXPECT_EQ(BuildLineIndex("x\r\r\ny").LineCount(), 3u);
}

TEST(YamlposLineIndexTest, MissingLinesFailWithTheConditionItself) {
  const std::string content;
  LineIndex empty = BuildLineIndex(content);
  EXPECT_EQ(empty.LineCount(), 1u);
  EXPECT_EQ(empty.LSPCharToByte(0, 5).value(), 0);

  for (int line : {1, -1}) {
    auto got = empty.LSPCharToByte(line, 0);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), Error(ErrPositionOutOfRange())) << "not wrapped";
    EXPECT_EQ(errors::ShortCodeOf(got.error()), "E0229");
    EXPECT_EQ(got.error().Text(), "position out of range");
    auto coords = empty.PositionToNodeCoords({line, 0});
    ASSERT_FALSE(coords.has_value());
    EXPECT_EQ(coords.error(), Error(ErrPositionOutOfRange()));
  }
  EXPECT_EQ(empty.ByteToLSPChar(7, 3), 0) << "never fails";

  LineIndex zero;  // never built: no lines at all
  EXPECT_EQ(zero.LineCount(), 0u);
  EXPECT_FALSE(zero.LSPCharToByte(0, 0).has_value());
  EXPECT_EQ(zero.ByteToLSPChar(0, 4), 0);
  yaml::Node n = nodeAt(1, 1, "abc");
  EXPECT_EQ(zero.NodeToPosition(&n), (Position{0, 0}));
}

TEST(YamlposLineIndexTest, ConversionsCountTheChosenUnits) {
  const std::string line = "x" + kEmoji + "y";  // bytes: x 0, emoji 1-4, y 5
  const std::string accented = kEAcute + "x";
  struct Case {
    std::string content;
    std::string encoding;
    int character;
    int wantByte;
  };
  const Case toByte[] = {
      {line, "utf-16", 1, 1},
      {line, "utf-16", 2, 5},  // inside the surrogate pair: the end of the emoji
      {line, "utf-16", 3, 5},
      {line, "utf-16", 4, 6},
      {line, "utf-16", 99, 6},
      {line, "utf-16", -3, 0},
      {line, "utf-32", 2, 5},
      {line, "utf-32", 3, 6},
      {line, "utf-8", 3, 3},  // bytes are not moved to a character boundary
      {accented, "utf-8", 2, 2},
      {accented, "utf-8", 1, 1},  // inside the é
      {accented, "utf-8", 9, 3},
      {line, "", 2, 5},
      {line, "iso-8859-1", 2, 5},  // an unknown name counts as UTF-16
  };
  for (const Case& c : toByte) {
    LineIndex idx = BuildLineIndexWithEncoding(c.content, c.encoding);
    EXPECT_EQ(idx.LSPCharToByte(0, c.character).value(), c.wantByte) << c.encoding << " " << c.character;
  }

  struct Back {
    std::string encoding;
    int byteOffset;
    int wantChar;
  };
  const Back toChar[] = {
      {"utf-16", 5, 3},  {"utf-16", 3, 3},  // a straddling character counts whole
      {"utf-16", 1, 1},  {"utf-16", 99, 4}, {"utf-16", -1, 0}, {"utf-32", 5, 2},
      {"utf-8", 3, 3},   {"utf-8", 99, 6},  {"koi8-r", 5, 3},
  };
  for (const Back& c : toChar) {
    LineIndex idx = BuildLineIndexWithEncoding(line, c.encoding);
    EXPECT_EQ(idx.ByteToLSPChar(0, c.byteOffset), c.wantChar) << c.encoding << " " << c.byteOffset;
  }

  // An ill-formed byte is one character one byte wide.
  LineIndex bad = BuildLineIndex("\xFFz");
  EXPECT_EQ(bad.LSPCharToByte(0, 1).value(), 1);
  EXPECT_EQ(bad.ByteToLSPChar(0, 2), 2);
}

TEST(YamlposLineIndexTest, EncodingNamesTheDefaultForTheEmptyText) {
  EXPECT_EQ(BuildLineIndexWithEncoding("", "").Encoding(), "utf-16");
  EXPECT_EQ(BuildLineIndex("").Encoding(), "utf-16");
  EXPECT_EQ(BuildLineIndexWithEncoding("", "utf-8").Encoding(), "utf-8");
  EXPECT_EQ(BuildLineIndexWithEncoding("", "latin-1").Encoding(), "latin-1");
}

TEST(YamlposNodeCoordsTest, EditorPositionsAndNodeCoordinatesMeetThroughCharacters) {
  const std::string content = "ab\n" + kEmoji + "z\n";
  LineIndex idx = BuildLineIndex(content);
  struct {
    Position p;
    NodeCoords want;
  } cases[] = {
      {{0, 0}, {1, 1}},  {{0, 2}, {1, 3}},  {{0, 50}, {1, 3}},  // past the end: just after the last character
      {{0, -4}, {1, 1}}, {{1, 1}, {2, 2}},                       // inside the pair: after the emoji
      {{1, 2}, {2, 2}},  {{1, 3}, {2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idx.PositionToNodeCoords(c.p).value(), c.want) << c.p.Line << ":" << c.p.Character;
  }

  // Node column 3 on a line of two-byte characters: two characters in, four bytes in.
  const std::string wide = kEAcute + kEAcute + "k: v\n";
  yaml::Node n = nodeAt(1, 3);
  EXPECT_EQ(BuildLineIndexWithEncoding(wide, "utf-16").NodeToPosition(&n), (Position{0, 2}));
  EXPECT_EQ(BuildLineIndexWithEncoding(wide, "utf-8").NodeToPosition(&n), (Position{0, 4}));
  EXPECT_EQ(BuildLineIndexWithEncoding(wide, "utf-32").NodeToPosition(&n), (Position{0, 2}));

  EXPECT_EQ(idx.NodeToPosition(nullptr), (Position{0, 0}));
  yaml::Node far = nodeAt(9, 4);
  EXPECT_EQ(idx.NodeToPosition(&far), (Position{8, 0})) << "the line is kept, the character is 0";
  yaml::Node unknown = nodeAt(0, 0);
  EXPECT_EQ(idx.NodeToPosition(&unknown), (Position{0, 0}));
}

TEST(YamlposNodeCoordsTest, ScalarEndCountsTheValueAndTheQuotes) {
  const std::string content = "key: \"abc\"\n";
  LineIndex idx = BuildLineIndex(content);
  struct Case {
    std::string name;
    yaml::Node node;
    Position want;
  };
  const Case cases[] = {
      {"double-quoted", nodeAt(1, 6, "abc", yaml::Style::kDoubleQuoted), {0, 10}},
      {"single-quoted", nodeAt(1, 6, "abc", yaml::Style::kSingleQuoted), {0, 10}},
      {"plain", nodeAt(1, 6, "abc"), {0, 8}},
      {"tagged and quoted: no quotes counted", nodeAt(1, 6, "abc", yaml::Style::kDoubleQuoted | yaml::Style::kTagged),
       {0, 8}},
      {"line feeds in the value", nodeAt(1, 6, "ab\ncd\n" + kEmoji), {2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(idx.ScalarEnd(&c.node), c.want) << c.name;
  EXPECT_EQ(idx.ScalarEnd(nullptr), (Position{0, 0}));

  // The example of a double-quoted abc at node column 5: 4 + 3 + 2.
  const std::string four = "abc \"abc\"";
  yaml::Node q = nodeAt(1, 5, "abc", yaml::Style::kDoubleQuoted);
  EXPECT_EQ(BuildLineIndex(four).ScalarEnd(&q), (Position{0, 9}));

  // Units of the index's encoding.
  yaml::Node e = nodeAt(1, 1, kEmoji);
  EXPECT_EQ(BuildLineIndexWithEncoding(kEmoji, "utf-8").ScalarEnd(&e), (Position{0, 4}));
  EXPECT_EQ(BuildLineIndexWithEncoding(kEmoji, "utf-16").ScalarEnd(&e), (Position{0, 2}));
  EXPECT_EQ(BuildLineIndexWithEncoding(kEmoji, "utf-32").ScalarEnd(&e), (Position{0, 1}));
}

TEST(YamlposNodeCoordsTest, ParsedNodesMapToTheirEditorPositions) {
  const std::string doc = "a: 1\n" + kEmoji + ": \"x" + kEmoji + "\"\n";
  auto root = yaml::Parse(doc);
  ASSERT_TRUE(root.has_value());
  const yaml::Node& mapping = *(*root)->content.at(0);
  const yaml::Node* key = mapping.content.at(2).get();
  const yaml::Node* value = mapping.content.at(3).get();
  LineIndex idx = BuildLineIndex(doc);
  EXPECT_EQ(idx.NodeToPosition(key), (Position{1, 0}));
  EXPECT_EQ(idx.NodeToPosition(value), (Position{1, 4}));
  EXPECT_EQ(idx.ScalarEnd(value), (Position{1, 9}));  // the closing quote ends at UTF-16 unit 9
  EXPECT_EQ(idx.PositionToNodeCoords({1, 4}).value(), (NodeCoords{value->line, value->column}));
}

TEST(YamlposRangeTest, ContainsIncludesBothEnds) {
  const Range point{{2, 3}, {2, 3}};
  EXPECT_TRUE(Contains(point, {2, 3}));
  EXPECT_FALSE(Contains(point, {2, 2}));
  EXPECT_FALSE(Contains(point, {2, 4}));
  EXPECT_FALSE(Contains(point, {1, 3}));

  const Range lines{{1, 5}, {3, 0}};
  EXPECT_TRUE(Contains(lines, {2, 99}));
  EXPECT_TRUE(Contains(lines, {1, 5}));
  EXPECT_TRUE(Contains(lines, {3, 0}));
  EXPECT_FALSE(Contains(lines, {1, 4}));
  EXPECT_FALSE(Contains(lines, {3, 1}));
}

TEST(YamlposRangeTest, RecordsCarryTheProtocolKeys) {
  Location loc{"file:///a.yaml", {{1, 2}, {3, 4}}};
  EXPECT_EQ(record::MarshalJSON(loc).value(),
            R"({"uri":"file:///a.yaml","range":{"start":{"line":1,"character":2},"end":{"line":3,"character":4}}})");
  Location back;
  ASSERT_FALSE(record::UnmarshalJSON(record::MarshalJSON(loc).value(), back));
  EXPECT_EQ(back, loc);
}

}  // namespace
}  // namespace vorlane::yamlpos
