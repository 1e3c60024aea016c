#include "platform/yaml/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/yaml/encode.h"
#include "platform/yaml/events.h"
#include "platform/yaml/oracle_support_test.h"
#include "platform/yaml/resolve.h"

namespace vorlane::yaml {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every case of the yaml-test-suite: the events of a valid case match test.event, an error case
// fails. A case is a folder with in.yaml, or its numbered subfolders; name/ and tags/ only index.
// The cases of testdata/suite_departures.txt are read as the reference reads them (checked there).
TEST(YamlSuite, EveryCaseReadsAsTheSuiteSays) {
  const fs::path suite = fs::path(VORLANE_TESTDATA_DIR) / "yaml-test-suite";
  ASSERT_TRUE(fs::exists(suite)) << suite;
  std::map<std::string, std::string> asReference = testsupport::ReadList("suite_departures.txt");
  int valid = 0, invalid = 0, failed = 0, read = 0;
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::recursive_directory_iterator(suite)) {
    if (entry.path().filename() != "in.yaml") continue;
    fs::path dir = entry.path().parent_path();
    std::string rel = fs::relative(dir, suite).generic_string();
    if (rel.starts_with("name/") || rel.starts_with("tags/")) continue;
    dirs.push_back(dir);
  }
  std::sort(dirs.begin(), dirs.end());
  for (const fs::path& dir : dirs) {
    std::string name = fs::relative(dir, suite).generic_string();
    std::string input = readFile(dir / "in.yaml");
    std::string events;
    Error err = AppendEventLines(input, events);
    if (asReference.contains(name)) {
      ++read;
      continue;
    }
    if (fs::exists(dir / "error")) {
      ++invalid;
      if (!err) {
        ++failed;
        ADD_FAILURE() << name << ": read without error, the suite expects one";
      }
      continue;
    }
    ++valid;
    std::string want = readFile(dir / "test.event");
    if (err || events != want) {
      ++failed;
      ADD_FAILURE() << name << ": " << (err ? err.Text() : "events differ") << "\nours:\n" << events << "\nsuite:\n" << want;
    }
  }
  std::printf("yaml-test-suite: %d valid and %d error cases, %d failed; %d cases read as the reference does\n",
              valid, invalid, failed, read);
  EXPECT_GT(valid + invalid + read, 400);
}

const Node& root(const NodePtr& doc) { return *doc->content.at(0); }

// Positions are those of the quote, the tag or the anchor; collections at their first key or
// indicator; styles and tags as the reference sets them.
TEST(YamlParse, PositionsStylesAndTags) {
  auto doc = Parse("# head\nkey: 'single'\nlist:\n  - !!str 12\n  - &a \"dq\"\n  - *a\nflow: {x: y}\nlit: |\n  lit\nn: ~\n");
  ASSERT_TRUE(doc) << doc.error().Text();
  const Node& map = root(*doc);
  EXPECT_EQ(map.kind, Kind::kMapping);
  EXPECT_EQ(map.tag, "!!map");
  EXPECT_EQ(map.line, 2);
  EXPECT_EQ(map.column, 1);
  EXPECT_EQ(map.content[0]->headComment, "# head");
  const Node& single = *map.content[1];
  EXPECT_EQ(single.style, Style::kSingleQuoted);
  EXPECT_EQ(single.tag, "!!str");
  EXPECT_EQ(single.column, 6);
  const Node& list = *map.content[3];
  EXPECT_EQ(list.kind, Kind::kSequence);
  EXPECT_EQ(list.line, 4);
  EXPECT_EQ(list.column, 3);
  const Node& tagged = *list.content[0];
  EXPECT_EQ(tagged.style, Style::kTagged);
  EXPECT_EQ(tagged.tag, "!!str");
  EXPECT_EQ(tagged.value, "12");
  EXPECT_EQ(tagged.column, 5);  // the tag
  const Node& anchored = *list.content[1];
  EXPECT_EQ(anchored.anchor, "a");
  EXPECT_EQ(anchored.style, Style::kDoubleQuoted);
  EXPECT_EQ(anchored.column, 5);  // the anchor
  const Node& alias = *list.content[2];
  EXPECT_EQ(alias.kind, Kind::kAlias);
  EXPECT_EQ(alias.alias, &anchored);
  EXPECT_EQ(alias.ShortTag(), "!!str");
  const Node& flow = *map.content[5];
  EXPECT_TRUE(Has(flow.style, Style::kFlow));
  EXPECT_EQ(flow.column, 7);
  EXPECT_EQ(map.content[7]->style, Style::kLiteral);
  EXPECT_EQ(map.content[7]->value, "lit\n");
  EXPECT_EQ(map.content[7]->line, 8);
  EXPECT_EQ(map.content[7]->column, 6);
  EXPECT_EQ(map.content[9]->tag, "!!null");
}

// An empty value of a pair in a flow sequence stands at its ':', in a flow mapping at the token after.
TEST(YamlParse, EmptyFlowValuesStandWhereTheReferencePutsThem) {
  auto seq = Parse("- [ one, two: , ]\n");
  ASSERT_TRUE(seq) << seq.error().Text();
  EXPECT_EQ(root(*seq).content[0]->content[1]->content[1]->column, 13);
  auto map = Parse("{ one, two: , }\n");
  ASSERT_TRUE(map) << map.error().Text();
  EXPECT_EQ(root(*map).content[3]->column, 13);
}

TEST(YamlParse, ColumnsCountCharacters) {
  auto doc = Parse("é: ü\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ(root(*doc).content[1]->column, 4);
}

TEST(YamlParse, CommentsAsTheReferencePlacesThem) {
  auto doc = Parse("# head\na: 1 # line\n# foot\n\nb: 2\n");
  ASSERT_TRUE(doc);
  const Node& map = root(*doc);
  EXPECT_EQ(map.content[0]->headComment, "# head");
  EXPECT_EQ(map.content[1]->lineComment, "# line");
  EXPECT_EQ(map.content[0]->footComment, "# foot");
}

// A comment line that ends at a dedent of more than one level stays the foot of the deepest key
// before it, and is written back inside that block; an empty line after it moves it out.
TEST(YamlParse, CommentsAtADedentOfMoreThanOneLevel) {
  struct Case {
    const char* input;
    std::vector<size_t> path;  // content indexes from the root down to the key with the foot comment
    const char* encoded;
  };
  const Case cases[] = {
      {"b:\n  - p: 80\n  # n\nc: 1\n", {1, 0, 0}, "b:\n    - p: 80\n      # n\nc: 1\n"},
      {"a:\n  b:\n    c: 1\n # n\nd: 2\n", {1, 1, 0}, "a:\n    b:\n        c: 1\n        # n\nd: 2\n"},
      {"a:\n  b:\n    c: 1\n  # n\n\nd: 2\n", {1, 0}, "a:\n    b:\n        c: 1\n    # n\nd: 2\n"},
  };
  for (const Case& c : cases) {
    auto r = ParseStream(c.input);
    ASSERT_TRUE(r) << c.input;
    const Node* n = (*r)[0]->content[0].get();
    for (size_t i : c.path) n = n->content.at(i).get();
    EXPECT_EQ(n->footComment, "# n") << c.input;
    auto enc = EncodeStream(*r, kDefaultIndent);
    ASSERT_TRUE(enc);
    EXPECT_EQ(*enc, c.encoded) << c.input;
  }
}

TEST(YamlParse, StreamsAndFirstDocument) {
  auto docs = ParseStream("a: 1\n---\nb\n...\n--- [c]\n");
  ASSERT_TRUE(docs);
  ASSERT_EQ(docs->size(), 3u);
  EXPECT_EQ((*docs)[1]->content[0]->value, "b");
  EXPECT_EQ((*docs)[2]->line, 5);

  // The one-document reading stops after the first document, as the reference's does.
  auto first = Parse("a: 1\n---\n[unclosed\n");
  ASSERT_TRUE(first);
  EXPECT_EQ(root(*first).kind, Kind::kMapping);
  EXPECT_FALSE(ParseStream("a: 1\n---\n[unclosed\n"));

  auto empty = Parse("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)->IsZero());
  auto none = ParseStream("# only a comment\n");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// The reference's texts, with the line only where it gives one.
TEST(YamlParse, ErrorTexts) {
  struct Case {
    const char* input;
    const char* text;
  };
  const Case cases[] = {
      {"a: b: c", "yaml: mapping values are not allowed in this context"},
      {"key: [a, b", "yaml: line 1: did not find expected ',' or ']'"},
      {"a:\n  b: c\n d: e", "yaml: line 2: did not find expected key"},
      {"- a\nb: c", "yaml: line 1: did not find expected '-' indicator"},
      {"a: \"x", "yaml: found unexpected end of stream"},
      {"a: &x 1\nb: *y", "yaml: unknown anchor 'y' referenced"},
      {"a:\n\tb: c", "yaml: line 2: found character that cannot start any token"},
      {"{a: 1", "yaml: line 1: did not find expected ',' or '}'"},
      {"a: |\n  x\n y: 1", "yaml: line 2: did not find expected key"},
      {"x: @a", "yaml: found character that cannot start any token"},
      {"a: 1\n\xff", "yaml: invalid leading UTF-8 octet"},
      {"a: \x01", "yaml: control characters are not allowed"},
      // Where the reference stops earlier than YAML would, its own failure is the one named:
      // a block entry inside a flow mapping, before a flow key over lines.
      {"{-\na\nb: x\n", "yaml: did not find expected node content"},
      // Anchor and alias names of other characters than [0-9A-Za-z_-].
      {"{a: */}", "yaml: did not find expected alphabetic or numeric character"},
      {"x: [*a/b]\ny: {z", "yaml: did not find expected alphabetic or numeric character"},
      {"a: 1\nb: &x/y\n  - {c", "yaml: line 2: did not find expected alphabetic or numeric character"},
      // ... fail where the run of those stops, also in a document that otherwise reads.
      {"&a/ x", "yaml: did not find expected alphabetic or numeric character"},
      {"a: 1\nb: *\n", "yaml: line 2: did not find expected alphabetic or numeric character"},
      {"a: 1\nb: &\"x\" 1\n", "yaml: line 2: did not find expected alphabetic or numeric character"},
      // A name ends where the reference's does: at one of "?:%@`" after [0-9A-Za-z_-].
      {"a: &x 1\nb: *defa?ult\n", "yaml: unknown anchor 'defa' referenced"},
      {"a: &r 1\nb: *r`s\n", "yaml: line 2: found character that cannot start any token"},
      {"a: &x 1\nb: *x%y\n", "yaml: line 2: found character that cannot start any token"},
      // "-" before a flow indicator: a plain scalar for the reference, which then fails on its own.
      {"a: {{- b -}}\nc: d", "yaml: did not find expected node content"},
      {"a:\n  {{- b: c -}}\n  d: e", "yaml: line 1: did not find expected node content"},
      // A tab where a key could start ends the reference's reading; YAML reads on to its own failure.
      {"e: o #\n \to", "yaml: line 2: found character that cannot start any token"},
      {"y #\n\ty", "yaml: line 2: found character that cannot start any token"},
      // A top-level block scalar's content in the first column ends the reference's reading.
      {"|\na\n...\nb: [", "yaml: line 1: did not find expected <document start>"},
      // A document after "..." without "---": the reference stops there, YAML reads on.
      {"a\n...\nb: [", "yaml: line 2: did not find expected <document start>"},
      // In flow context the reference ends a plain scalar at "?" and takes every ':' for a value
      // indicator; its parser fails there, unless its scanner fails before the parser gets there.
      {"[o?, [", "yaml: did not find expected ',' or ']'"},
      {"{e?: 1, [", "yaml: did not find expected ',' or '}'"},
      // Its scanner reads past that '?' first: a nameless alias or anchor there fails before.
      {"[a ? */]\nb: [", "yaml: did not find expected alphabetic or numeric character"},
      {"{a: b?&}\nc: [", "yaml: did not find expected alphabetic or numeric character"},
      {"[a?*b, [", "yaml: did not find expected ',' or ']'"},
      {"[:a, [", "yaml: did not find expected node content"},
      {"{: ?[", "yaml: did not find expected node content"},  // '?' before '[' is a key indicator
      // A plain "?x" where a flow value is wanted is a key for the reference: it fails there.
      {"{one: ?2\n\n\nthree: 4\n", "yaml: did not find expected node content"},
      {"[a: ?b\nc, [", "yaml: did not find expected node content"},
      {"{? ?x, [", "yaml: did not find expected node content"},
      // After an anchor or a tag, the properties stand on an empty node and the '?' follows it.
      {"[foo: &ba?r, [", "yaml: did not find expected ',' or ']'"},
      {"{a: !t ?x, [", "yaml: did not find expected ',' or '}'"},
      {"{\n%TAG ! /", "yaml: line 1: did not find expected node content"},  // a directive in flow
      {"\n...\n[", "yaml: line 1: did not find expected node content"},  // "..." before any document
      {": 1\n\n\t\n[", "yaml: line 3: found a tab character that violates indentation"},
      // After an empty key in a flow sequence the reference passes over one token.
      {"[? : x, [", "yaml: did not find expected ',' or ']'"},
      {"[? ]\n[", "yaml: line 1: did not find expected ',' or ']'"},
      {"a:\n\nb:\n\n{d?", "yaml: line 5: could not find expected ':'"},
      {"a: b\n{", "yaml: line 2: could not find expected ':'"},
      // A flow key over lines: the reference's parser fails at the ':' before its scanner reads on.
      {"{{e\n: d: >", "yaml: line 1: did not find expected ',' or '}'"},
      // A failure YAML adds at the end of a document is not raised before that document's end.
      // A comment without white space before it, after a block scalar's header or a directive:
      // the reference reads it as a comment and fails later; YAML's failure waits for the end.
      {"--- &s\n># a: b\n- a\n", "yaml: line 2: did not find expected <document start>"},
      {"%YAML 1.1#c\n--]-\n", "yaml: line 1: did not find expected <document start>"},
      {"key: >#c\n  value\n", "yaml: did not find expected comment or line break"},
      {"%YAML 1.1#c\n---\na\n", "yaml: did not find expected comment or line break"},
      // Content after an implicit end: the next document's missing "---" is named first.
      {"\"a\"#c\nb", "yaml: line 1: did not find expected <document start>"},
      {"[a]#c\nb: [", "yaml: line 1: did not find expected <document start>"},
      {">\n \n{-}", "yaml: line 2: did not find expected <document start>"},
      {"r\n...\n{#", "yaml: line 2: did not find expected <document start>"},
  };
  for (const Case& c : cases) {
    auto r = ParseStream(c.input);
    ASSERT_FALSE(r) << c.input;
    EXPECT_EQ(r.error().Text(), c.text) << c.input;
  }
  // The position of the problem is kept even where the text names no line.
  auto r = ParseStream(std::string("a: 1\nb: 2\nc: \0", 14));
  ASSERT_FALSE(r);
  const auto* e = As<SyntaxError>(r.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->TextLine, 0);
  EXPECT_EQ(e->Line, 3);
  EXPECT_EQ(e->Column, 4);
}

// A failure with a context is placed at the context where the reference names the context's
// line: a key missing its ':' where the key starts, an unclosed flow collection where it opens,
// a quoted scalar without its end where it starts. Elsewhere it is placed at the problem.
TEST(YamlParse, FailuresArePlacedWhereTheReferenceNamesThem) {
  struct Case {
    const char* input;
    int line, column;
    const char* described;
  };
  const Case cases[] = {
      {"metadata:\n  name: a\n  labels\n    app: web\n", 3, 3,
       "while scanning a simple key at line 3, column 3: could not find expected ':'"},
      {"a: 1\nb: [x, y\nc: 2\n", 2, 4, "while parsing a flow sequence at line 2, column 4: did not find expected ',' or ']'"},
      {"a: 1\nb: {x: y\n\nc: 2\n", 2, 4, "while parsing a flow mapping at line 2, column 4: did not find expected ',' or '}'"},
      {"a: 1\nb: \"abc\n", 2, 4, "while scanning a quoted scalar at line 2, column 4: found unexpected end of stream"},
      {"x:\n  - a\n  - b\n  c: 1\n", 2, 3,
       "while parsing a block collection at line 2, column 3: did not find expected '-' indicator"},
      {"a: 1\nb: &x/y 1\n", 2, 4, "while scanning an anchor at line 2, column 4: did not find expected alphabetic or numeric character"},
      // A context on the first line is not named: the problem is.
      {"a:\n  b: c\n d: e", 3, 2, "did not find expected key"},
      {"key: [a, b", 2, 1, "did not find expected ',' or ']'"},
      {"a: b: c", 1, 5, "mapping values are not allowed in this context"},
  };
  for (const Case& c : cases) {
    auto r = ParseStream(c.input);
    ASSERT_FALSE(r) << c.input;
    const auto* e = As<SyntaxError>(r.error());
    ASSERT_NE(e, nullptr) << c.input;
    EXPECT_EQ(e->ReportedLine(), c.line) << c.input;
    EXPECT_EQ(e->ReportedColumn(), c.column) << c.input;
    EXPECT_EQ(e->Described(), c.described) << c.input;
  }
}

// Shapes outside YAML 1.2 that the reference reads, and real files have: they load as there.
TEST(YamlParse, ReadsWhatTheReferenceReads) {
  struct Case {
    const char* input;
    const char* value;  // of the first key
  };
  const Case cases[] = {
      {"a: \"x\ny\"\nb: 1\n", "x y"},       // a quoted value continued at the key's column
      {"a: 'x\n\ty'\n", "x y"},             // ... or after a tab
      {"- a: \"x\n  y\"\n", "x y"},         // ... inside a sequence item
      {"a: >\n   \n  # c\nb: 1\n", ""},     // white space left on the empty lines of a block scalar
      {"a: &an:chor value\nb: *an\n", ":chor value"},  // an anchor name ends at ":"
  };
  for (const Case& c : cases) {
    auto r = ParseStream(c.input);
    ASSERT_TRUE(r) << c.input << ": " << r.error().Text();
    const Node* map = (*r)[0]->content[0].get();
    if (map->kind == Kind::kSequence) map = map->content[0].get();
    EXPECT_EQ(map->content.at(1)->value, c.value) << c.input;
  }
}

// A byte order mark after the start of the stream is content, as the reference reads it.
TEST(YamlParse, ByteOrderMarkAfterTheStart) {
  auto r = ParseStream("#c\n\xef\xbb\xbf" "a: 1\nb: 2\n");
  ASSERT_TRUE(r) << r.error().Text();
  const Node& map = *(*r)[0]->content[0];
  ASSERT_EQ(map.content.size(), 4u);
  EXPECT_EQ(map.content[0]->value, "\xef\xbb\xbf" "a");
  EXPECT_EQ(map.content[0]->headComment, "#c");
  auto enc = EncodeStream(*r, kDefaultIndent);
  ASSERT_TRUE(enc);
  EXPECT_EQ(*enc, "#c\n\"\\uFEFF\\x61\": 1\nb: 2\n");
  // At the very start it is no content.
  auto first = ParseStream("\xef\xbb\xbf" "a: 1\n");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)[0]->content[0]->content[0]->value, "a");
}

TEST(YamlParse, NulInsideTheInputIsRefused) {
  auto r = ParseStream(std::string("a: b\0c", 6));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "yaml: control characters are not allowed");
}

// Deep nesting is refused with an error, never a stack overflow; deep trees are released
// without recursion.
TEST(YamlParse, DepthLimits) {
  std::string flow(20000, '[');
  auto r = ParseStream(flow);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("exceeded max depth of 10000"), std::string::npos) << r.error().Text();

  // Compact sequences nest one level per "- " on a single line.
  std::string block;
  for (int i = 0; i < 10050; i++) block += "- ";
  block += "x\n";
  auto b = ParseStream(block);
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().Text().find("exceeded max depth of 10000"), std::string::npos) << b.error().Text();

  // Mixed: 6000 block levels holding 6000 flow levels stay within each limit but not the sum.
  std::string mixed;
  for (int i = 0; i < 6000; i++) mixed += "- ";
  mixed += std::string(6000, '[') + std::string(6000, ']') + "\n";
  auto m = ParseStream(mixed);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().Text().find("exceeded max depth of 10000"), std::string::npos);

  std::string ok = std::string(9999, '[') + std::string(9999, ']');
  EXPECT_TRUE(ParseStream(ok));

  NodePtr top = std::make_shared<Node>();
  Node* cur = top.get();
  for (int i = 0; i < 200000; i++) {
    auto child = std::make_shared<Node>();
    child->kind = Kind::kSequence;
    Node* next = child.get();
    cur->content.push_back(std::move(child));
    cur = next;
  }
  top.reset();  // must not overflow the stack
}

TEST(YamlParse, HugeScalar) {
  std::string big = "k: " + std::string(8 << 20, 'x') + "\n";
  auto r = Parse(big);
  ASSERT_TRUE(r);
  EXPECT_EQ(root(*r).content[1]->value.size(), size_t(8 << 20));
}

// An alias may name an ancestor: it is kept, so the cycle can be found later, and the tree
// holds no ownership cycle (leak checking would report one).
TEST(YamlNode, AliasToAncestorAndRelease) {
  auto doc = Parse("&a [x, *a]\n");
  ASSERT_TRUE(doc) << doc.error().Text();
  const Node& seq = root(*doc);
  EXPECT_EQ(seq.content[1]->alias, &seq);
  int released = 0;
  (*doc)->content[0]->OnRelease([&] { ++released; });
  doc->reset();
  EXPECT_EQ(released, 1);
}

TEST(YamlNode, IdentityAndCopies) {
  auto doc = Parse("a: [1]\n");
  ASSERT_TRUE(doc);
  const Node& map = root(*doc);
  Node copy = map;
  EXPECT_NE(copy.Id(), map.Id());
  EXPECT_EQ(copy.content[1].get(), map.content[1].get());  // children shared
  EXPECT_NE(map.content[0]->Id(), map.content[1]->Id());
  EXPECT_TRUE(Node().IsZero());
  EXPECT_EQ(Node().ShortTag(), "!!null");
}

TEST(YamlResolve, PlainScalars) {
  struct Case {
    const char* in;
    std::string_view tag;
  };
  const Case cases[] = {
      {"", kNullTag},       {"~", kNullTag},         {"Null", kNullTag},     {"nULL", kStrTag},
      {"true", kBoolTag},   {"FALSE", kBoolTag},     {"yes", kStrTag},       {"on", kStrTag},
      {"12", kIntTag},      {"-12", kIntTag},        {"1_000", kIntTag},     {"0x1F", kIntTag},
      {"0o17", kIntTag},    {"017", kIntTag},        {"0b101", kIntTag},     {"-0b101", kIntTag},
      {"+12", kIntTag},     {"_1", kStrTag},         {"1.5", kFloatTag},     {".5", kFloatTag},
      {"1e3", kFloatTag},   {"-.inf", kFloatTag},    {".NaN", kFloatTag},    {".nan.", kStrTag},
      {"99999999999999999999", kFloatTag},           {"18446744073709551615", kIntTag},
      {"2001-12-14", kTimestampTag},                 {"2001-12-14t21:59:43.10-05:00", kTimestampTag},
      {"2001-12-14 21:59:43.10", kTimestampTag},     {"2001-12-14 21:59:43.10 -5", kStrTag},
      {"2001-02-30", kStrTag},                       {"<<", kStrTag},
      {"0x", kStrTag},      {"1.2.3", kStrTag},      {"- a", kStrTag},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveTag(c.in), c.tag) << c.in;
  // ResolveTag finds the tag without the value: it must agree with the full resolution.
  for (const char* in : {"100m", "256Mi", "1e400", "-1e400", "0x1g", "1_0x1", "+0o8", "0b2", "1.0.0", "0x_1F",
                         "9223372036854775808", "-9223372036854775809", "1_2.5", "+.5", "-", "+", "2001-12-14x"}) {
    auto full = Resolve("", in);
    ASSERT_TRUE(full) << in;
    EXPECT_EQ(ResolveTag(in), full->tag) << in;
  }
  for (const Case& c : cases) EXPECT_EQ(ResolveTag(c.in), Resolve("", c.in)->tag) << c.in;

  auto i = Resolve("", "0x1F");
  ASSERT_TRUE(i);
  EXPECT_EQ(std::get<int64_t>(i->value), 31);
  // Explicit tags: the resolved tag, or the reference's refusal.
  struct Tagged {
    std::string_view tag, in, want;  // want: the resolved tag, or the error text
  };
  const Tagged tagged[] = {
      {"!!float", "1", kFloatTag},
      {"!!float", "9223372036854775807", kFloatTag},
      {"!!float", "-9223372036854775808", kFloatTag},
      {"!!float", "-9223372036854775809", kFloatTag},  // no integer at all: a float text
      {"!!float", "18446744073709551616", kFloatTag},  // above uint64 too: a float text
      // Above int64 but within uint64 the text is an unsigned integer, which !!float refuses.
      {"!!float", "9223372036854775808", "yaml: cannot decode !!int `9223372036854775808` as a !!float"},
      {"!!float", "1_8446744073709551615", "yaml: cannot decode !!int `1_8446744073709551615` as a !!float"},
      {"!!float", "0xFFFFFFFFFFFFFFFF", "yaml: cannot decode !!int `0xFFFFFFFFFFFFFFFF` as a !!float"},
      {"!!float", "0x1FFFFFFFFFFFFFFFF", "yaml: cannot decode !!str `0x1FFFFFFFFFFFFFFFF` as a !!float"},
      {"!!int", "18446744073709551615", kIntTag},
      {"!!int", "1.5", "yaml: cannot decode !!float `1.5` as a !!int"},
  };
  for (const Tagged& c : tagged) {
    auto r = Resolve(c.tag, c.in);
    EXPECT_EQ(r ? r->tag : r.error().Text(), c.want) << c.tag << " " << c.in;
  }
  EXPECT_EQ(std::get<double>(Resolve("!!float", "-9223372036854775808")->value), -9223372036854775808.0);
  auto t = Resolve("", "2001-12-14t21:59:43.10-05:00");
  ASSERT_TRUE(t);
  Timestamp ts = std::get<Timestamp>(t->value);
  EXPECT_EQ(ts.hour, 21);
  EXPECT_EQ(ts.nanosecond, 100000000);
  EXPECT_EQ(ts.offsetSeconds, -5 * 3600);
  EXPECT_TRUE(std::isnan(std::get<double>(Resolve("", ".nan")->value)));
  auto bad = Resolve("!!int", "abc");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "yaml: cannot decode !!str `abc` as a !!int");
  auto str = Resolve("tag:yaml.org,2002:str", "12");
  ASSERT_TRUE(str);
  EXPECT_EQ(str->tag, kStrTag);
  EXPECT_EQ(Resolve("!!binary", "aGk=")->tag, kBinaryTag);
  // A plain "<<" is a merge key by the parser's default, not by resolution.
  auto merge = Parse("<<: {a: 1}\n'<<': 2\n");
  ASSERT_TRUE(merge);
  EXPECT_EQ((*merge)->content[0]->content[0]->tag, kMergeTag);
  EXPECT_EQ((*merge)->content[0]->content[2]->tag, kStrTag);
  EXPECT_EQ(ShortTagOf("tag:yaml.org,2002:map"), "!!map");
  EXPECT_EQ(LongTagOf("!!x"), "tag:yaml.org,2002:x");
  EXPECT_EQ(LongTagOf("!local"), "!local");
}

TEST(YamlParse, TagsWithDirectivesAndVerbatimForms) {
  auto doc = Parse("%TAG !e! tag:example.com,2000:\n---\n- !e!foo a\n- !<tag:yaml.org,2002:str> b\n- !local c\n- ! 12\n");
  ASSERT_TRUE(doc) << doc.error().Text();
  const Node& seq = root(*doc);
  EXPECT_EQ(seq.content[0]->tag, "tag:example.com,2000:foo");
  EXPECT_EQ(seq.content[1]->tag, "!!str");
  EXPECT_EQ(seq.content[2]->tag, "!local");
  // The non-specific tag resolves by the text, as the reference does.
  EXPECT_EQ(seq.content[3]->tag, "!!int");
  EXPECT_EQ(seq.content[3]->style, Style::kNone);
  EXPECT_FALSE(ParseStream("- !u!x a\n"));
}

}  // namespace
}  // namespace vorlane::yaml
