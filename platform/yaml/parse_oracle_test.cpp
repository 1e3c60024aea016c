// The parser and the encoder together against gopkg.in/yaml.v3, over every YAML test suite case:
// the same node trees (every field), the same error texts, and the same re-encoding.
//
// Where the reference reads a case wrongly (it refuses a valid document, accepts an invalid one,
// or loads other values), the suite holds: those cases are listed with their reason in
// testdata/reference_departures.txt and must still differ from the reference. Cases where our
// reading still differs from the reference's are listed in testdata/parser_departures.txt until
// they are fixed; a listed case that agrees again fails the test, so the list stays true. The
// cases of testdata/suite_departures.txt are read as the reference reads them, against the suite.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/yaml/encode.h"
#include "platform/yaml/events.h"
#include "platform/yaml/oracle_support_test.h"
#include "platform/yaml/parse.h"

namespace vorlane::yaml {
namespace {

using testsupport::OracleBatch;

using testsupport::Comparison;

Comparison compare(const std::string& input, const std::string& refDump, const std::string& refEncoding) {
  return testsupport::CompareWithReference(input, refDump, refEncoding);
}

std::map<std::string, std::string> readList(const std::string& file) { return testsupport::ReadList(file); }

// Whether our reading matches the suite's own expectation (its events, or its error).
bool matchesSuite(const testsupport::SuiteCase& c) {
  std::string lines;
  Error err = AppendEventLines(c.input, lines);
  if (c.error) return static_cast<bool>(err);
  return !err && lines == c.events;
}

TEST(YamlParseOracle, SuiteCasesReadAsTheReference) {
  std::vector<testsupport::SuiteCase> cases = testsupport::SuiteCases();
  ASSERT_GT(cases.size(), 300u);
  OracleBatch batch;
  std::vector<std::pair<size_t, size_t>> requests;
  for (const auto& c : cases) {
    size_t parse = batch.Add("parse", 0, c.input);
    requests.emplace_back(parse, batch.Add("encode", kDefaultIndent, c.input));
  }
  ASSERT_TRUE(batch.Run()) << "the reference program build/oracles/yaml did not run";

  std::map<std::string, std::string> referenceWrong = readList("reference_departures.txt");
  std::map<std::string, std::string> parserOpen = readList("parser_departures.txt");
  std::map<std::string, std::string> asReference = readList("suite_departures.txt");
  std::set<std::string> seen;
  std::string newList;  // ready to paste into a list file when something is new
  int agreed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    seen.insert(c.name);
    Comparison diff = compare(c.input, batch.Answer(requests[i].first), batch.Answer(requests[i].second));
    bool listedReference = referenceWrong.contains(c.name);
    bool listedParser = parserOpen.contains(c.name);
    const std::string refError = testsupport::DumpError(batch.Answer(requests[i].first));
    bool referenceAcceptanceWrong = refError.empty() == c.error;
    if (listedReference) {
      const std::string& reason = referenceWrong[c.name];
      EXPECT_TRUE(referenceAcceptanceWrong || reason.starts_with("loads other values"))
          << c.name << " is listed as " << reason << ", but the reference reads it as the suite does";
    }
    if (diff.what.empty()) {
      if (listedParser) {
        EXPECT_TRUE(referenceAcceptanceWrong || listedReference)
            << c.name << " is listed in parser_departures.txt, but now agrees: remove it";
      } else if ((referenceAcceptanceWrong || listedReference) && !asReference.contains(c.name)) {
        newList += c.name + " reads as the reference does, against the suite\n";
        ADD_FAILURE() << c.name << ": read as the reference reads it, but the suite "
                      << (c.error ? "expects an error" : "expects it read");
      } else {
        ++agreed;
      }
      continue;
    }
    if (listedReference) {
      // The suite holds here: our reading must be the suite's.
      bool suite = matchesSuite(c);
      EXPECT_TRUE(suite || listedParser) << c.name << ": departs from the reference but not as the suite reads it";
      EXPECT_FALSE(suite && listedParser && diff.what == "acceptance")
          << c.name << " now reads as the suite does: remove it from parser_departures.txt";
      continue;
    }
    if (listedParser) continue;
    std::string reason = diff.what;
    if (matchesSuite(c) && diff.what == "acceptance") reason = c.error ? "accepts invalid" : "refuses valid";
    if (matchesSuite(c) && diff.what == "tree") reason = "loads other values";
    newList += c.name + " " + reason + "\n";
    ADD_FAILURE() << c.name << ": " << diff.what << " differs from the reference\nours:\n"
                  << diff.ours << "\nreference:\n"
                  << diff.theirs;
  }
  for (const auto& [name, reason] : referenceWrong) EXPECT_TRUE(seen.contains(name)) << "no case " << name;
  for (const auto& [name, reason] : asReference) {
    EXPECT_TRUE(seen.contains(name)) << "no case " << name;
    EXPECT_FALSE(referenceWrong.contains(name)) << name << " is listed both to read as the suite and as the reference";
  }
  for (const auto& [name, reason] : parserOpen) {
    EXPECT_TRUE(seen.contains(name) || name.starts_with("generated/")) << "no case " << name;
  }
  EXPECT_TRUE(newList.empty()) << "unlisted departures:\n" << newList;
  EXPECT_GT(agreed, 250);
}

// Generated documents: the reference's own writing of generated trees, and suite inputs cut
// short (which mostly fail, so the error texts and lines get compared).
TEST(YamlParseOracle, GeneratedDocumentsReadAsTheReference) {
  std::vector<std::pair<std::string, std::string>> texts;  // name, text
  {
    testsupport::TreeGen gen(7321);
    OracleBatch writing;
    constexpr int kTrees = 600;
    for (int i = 0; i < kTrees; ++i) writing.Add("tree", 2 + i % 8, testsupport::Dump(gen.Stream(), ""));
    ASSERT_TRUE(writing.Run()) << "the reference program build/oracles/yaml did not run";
    for (int i = 0; i < kTrees; ++i) {
      const std::string& a = writing.Answer(i);
      if (a.starts_with("ok\n")) texts.emplace_back("generated/tree-" + std::to_string(i), a.substr(3));
    }
  }
  std::map<std::string, std::string> referenceWrong = readList("reference_departures.txt");
  std::map<std::string, std::string> parserOpen = readList("parser_departures.txt");
  for (const auto& c : testsupport::SuiteCases()) {
    if (referenceWrong.contains(c.name) || parserOpen.contains(c.name)) continue;
    for (size_t cut : {c.input.size() / 3, c.input.size() / 2, c.input.size() * 4 / 5}) {
      while (cut > 0 && (static_cast<unsigned char>(c.input[cut]) & 0xC0) == 0x80) --cut;
      if (cut > 0) texts.emplace_back("generated/" + c.name + "@" + std::to_string(cut), c.input.substr(0, cut));
    }
  }
  OracleBatch batch;
  for (const auto& [name, text] : texts) {
    batch.Add("parse", 0, text);
    batch.Add("encode", kDefaultIndent, text);
  }
  ASSERT_TRUE(batch.Run()) << "the reference program build/oracles/yaml did not run";
  std::string newList;
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto& [name, text] = texts[i];
    Comparison diff = compare(text, batch.Answer(2 * i), batch.Answer(2 * i + 1));
    bool listed = parserOpen.contains(name);
    if (diff.what.empty()) {
      EXPECT_FALSE(listed) << name << " is listed in parser_departures.txt, but now agrees: remove it";
      continue;
    }
    if (listed) continue;
    newList += name + " " + diff.what + "\n";
    ADD_FAILURE() << name << ": " << diff.what << " differs from the reference for:\n"
                  << text << "\nours:\n" << diff.ours << "\nreference:\n" << diff.theirs;
  }
  EXPECT_TRUE(newList.empty()) << "unlisted departures of " << texts.size() << " documents:\n" << newList;
}

// Written cases of the shapes real files break in, each compared with the reference as a
// generated document is, the line each failure is placed on included.
TEST(YamlParseOracle, WrittenCasesReadAndPlacedAsTheReference) {
  const std::vector<std::string> texts = {
      // A key missing its ':', in a block mapping and in a sequence item.
      "metadata:\n  name: a\n  labels\n    app: web\n",
      "services:\n  web:\n    image: nginx\n    ports\n      - 80\n",
      "- name: a\n  value\n    x: 1\n",
      // Unclosed flow collections opened after the first line.
      "a: 1\nb: [x, y\nc: 2\n",
      "a: 1\nb: {x: y\n\nc: 2\n",
      "a: 1\nb:\n  - [1, 2\n  - 3\n",
      // Unterminated quoted scalars.
      "a: 1\nb: \"abc\n",
      "a: 1\nb: 'x\n",
      // A key out of its indentation, and an entry where a key is due.
      "a:\n  b: c\n d: e",
      "x:\n  a: 1\n  b: 2\n c: 3\n",
      "x:\n  - a\n  - b\n  c: 1\n",
      "a: 1\n- b\n",
      // Anchor and alias names stop where the reference's scanner stops them.
      "{a: */}",
      "[*a]",
      "{*a: 1}",
      "&a/ x",
      "a: 1\nb: *\n",
      "a: &x 1\nb: [*x]\n",
  };
  OracleBatch batch;
  for (const std::string& t : texts) {
    batch.Add("parse", 0, t);
    batch.Add("encode", kDefaultIndent, t);
  }
  ASSERT_TRUE(batch.Run()) << "the reference program build/oracles/yaml did not run";
  for (size_t i = 0; i < texts.size(); ++i) {
    Comparison diff = compare(texts[i], batch.Answer(2 * i), batch.Answer(2 * i + 1));
    EXPECT_TRUE(diff.what.empty()) << texts[i] << ": " << diff.what << " differs: ours \"" << diff.ours
                                   << "\", the reference \"" << diff.theirs << "\"";
  }
}

}  // namespace
}  // namespace vorlane::yaml
