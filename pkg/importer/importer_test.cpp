#include "pkg/importer/importer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "platform/base/hex.h"
#include "platform/base/utf8.h"
#include "platform/yaml/parse.h"

namespace vorlane::importer {
namespace {

std::string hexOf(std::string_view s) { return hex::EncodeToString(s); }
std::string hexOf(const UUID& u) { return hex::EncodeToString(u); }

TEST(QuotedString, Escapes) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"~ x", R"("~ x")"},
      {"\t", R"("\u0009")"},
      {"\n", R"("\u000A")"},
      {"\x7f", R"("\u007F")"},
      {"\xc3\xa9", R"("\u00E9")"},
      {"\xf0\x9f\x98\x80", R"("\U0001F600")"},
      {"\xff", R"("\uFFFD")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xed\xa0\x80", R"("\uFFFD\uFFFD\uFFFD")"},  // an encoded surrogate is three invalid bytes
      {"#: not a comment", R"("#: not a comment")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedString(c.in), c.want) << hexOf(c.in);
  }
}

// What a YAML reader must give back for text: the text, each invalid byte read as U+FFFD.
std::string readBack(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const utf8::Decoded d = utf8::DecodeRune(text);
    utf8::AppendRune(out, d.rune);
    text.remove_prefix(static_cast<size_t>(d.size));
  }
  return out;
}

std::vector<std::string> corpus() {
  std::vector<std::string> out = {"", "plain", "with \"quotes\" and \\ backslashes", "yes", "null", "~", "1.5",
                                  "- a", "key: value", " lead and trail ", "\xc2\x85 next line",
                                  "\xef\xbb\xbf bom", "\xe2\x80\xa8\xe2\x80\xa9", "\xf4\x8f\xbf\xbf",
                                  "\xf0\x9f\x98\x80 and \xe4\xb8\xad", "\xff\xfe broken \xc3", "\xe2\x82"};
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  controls.push_back('\x7f');
  out.push_back(controls);
  std::string ascii;
  for (int c = 0x20; c < 0x7f; ++c) ascii.push_back(static_cast<char>(c));
  out.push_back(ascii);
  return out;
}

TEST(QuotedString, ReadsBackWithOurYAMLReader) {
  for (const auto& text : corpus()) {
    const std::string quoted = QuotedString(text);
    for (char c : quoted) ASSERT_TRUE(c >= 0x20 && c <= 0x7e) << quoted;
    auto doc = yaml::Parse("key: " + quoted + "\n");
    ASSERT_TRUE(doc) << quoted << ": " << doc.error().Text();
    const yaml::Node& map = *(*doc)->content.at(0);
    ASSERT_EQ(map.content.size(), 2u);
    EXPECT_EQ(hexOf(map.content[1]->value), hexOf(readBack(text))) << quoted;
    EXPECT_EQ(map.content[1]->ShortTag(), "!!str") << quoted;
  }
}

TEST(QuotedString, ReadsBackWithPyYAML) {
  const auto texts = corpus();
  std::vector<std::string> requests;
  for (const auto& text : texts) requests.push_back("quote " + hexOf(QuotedString(text)));
  std::string input;
  for (const auto& r : requests) input += r + "\n";
  auto got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/importer/testdata/peer.py", input);
  ASSERT_TRUE(got) << "the Python peer did not run (is python3-yaml installed?)";
  const auto lines = testsupport::Lines(*got);
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(lines[i], hexOf(readBack(texts[i]))) << QuotedString(texts[i]);
  }
}

TEST(NameUUID, AgreesWithPythonUUID5) {
  struct Case {
    UUID ns;
    std::string name;
  };
  const UUID dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  std::vector<Case> cases = {{kURLNamespace, "abc"},
                             {kURLNamespace, ""},
                             {kURLNamespace, std::string(kFlowNamespaceURL)},
                             {dns, "vorlane.dev"},
                             {flowIDNamespace(), "compose/web"},
                             {flowIDNamespace(), "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"},
                             {flowIDNamespace(), std::string(200, 'x')}};
  std::string input;
  for (const auto& c : cases) input += "uuid " + hexOf(c.ns) + " " + hexOf(c.name) + "\n";
  auto got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/importer/testdata/peer.py", input);
  ASSERT_TRUE(got) << "the Python peer did not run";
  const auto lines = testsupport::Lines(*got);
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const UUID u = nameUUID(cases[i].ns, cases[i].name);
    EXPECT_EQ(hexOf(u), lines[i]) << cases[i].name;
    EXPECT_EQ(u[6] >> 4, 5) << "version";
    EXPECT_EQ(u[8] >> 6, 2) << "variant";
  }
  EXPECT_EQ(flowIDNamespace(), nameUUID(kURLNamespace, kFlowNamespaceURL));
}

TEST(KitPatterns, MatchWhatTheyName) {
  struct Case {
    const regex::Regexp* re;
    std::string text;
    bool match;
  };
  ASSERT_NE(plainText(), nullptr);
  const std::vector<Case> cases = {
      {plainText(), "Hello world", true},      {plainText(), "Hello", false},
      {plainText(), "Hello  world", false},    {plainText(), "9 lives", false},
      {plainText(), "a b.c,d;e_f-g", true},    {plainText(), "Hello world!", false},
      {aliasShape(), "web_1-a", true},         {aliasShape(), "web.1", false},
      {aliasShape(), "", false},               {plainWord(), "./charts/web:1.0", true},
      {plainWord(), "-x", false},              {plainWord(), "a b", false},
      {timestampLike(), "2024-01-02", true},   {timestampLike(), "2024-x", false},
      {timestampLike(), "v2024-01", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.re->MatchString(c.text), c.match) << c.re->String() << " " << c.text;
  }
}

}  // namespace
}  // namespace vorlane::importer
