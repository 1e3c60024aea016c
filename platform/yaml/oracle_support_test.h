#pragma once

// Test support for comparing the YAML layer with the reference program (build/oracles/yaml): a
// batch of requests answered by one run of it, the node-tree dump in its JSON format, a reader of
// that dump back into nodes, and the cases of the YAML test suite.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/yaml/node.h"

namespace vorlane::yaml::testsupport {

// Requests for the reference, answered together by one run (see tools/oracles/yaml/main.go).
class OracleBatch {
 public:
  // Returns the index of the request's answer.
  size_t Add(const std::string& mode, int indent, const std::string& body);
  // Runs the reference; false when it cannot be run (not built).
  bool Run();
  const std::string& Answer(size_t i) const { return answers_.at(i); }

 private:
  std::string input_;
  size_t count_ = 0;
  std::vector<std::string> answers_;
};

// The documents and the error text in the reference's dump format, byte for byte.
std::string Dump(const std::vector<NodePtr>& documents, const std::string& error);

// The documents of a dump, rebuilt; nothing when the text is no dump.
std::optional<std::vector<NodePtr>> LoadDump(const std::string& text);

// The error text of a dump.
std::string DumpError(const std::string& text);

// What differs between our reading of a text and the reference's; what is empty when nothing does.
struct Comparison {
  std::string what;  // "tree", "error", "placement", "encoding", "acceptance"
  std::string ours, theirs;
};
// Compares acceptance, the error text and the line the failure is placed on, the trees with their
// comments and the re-encoding (indent 4) with the reference's answers to "parse" and "encode"
// requests for the same input.
Comparison CompareWithReference(const std::string& input, const std::string& refDump, const std::string& refEncoding);

// The reference's one known fault in writing: a block scalar whose text starts with a line break
// loses that break (the header line takes it), so its bytes read back as another text; ours write
// the header's own break. True when the tree holds such a text, both encodings succeeded (answers
// "ok\n..."), ours reads back with the tree's scalar texts and the reference's does not: then ours
// stands where the two differ.
bool ReferenceLosesLeadingBreak(const std::vector<NodePtr>& documents, const std::string& ours,
                                const std::string& theirs);

// The failure our parser noted where the reference stops although YAML reads on (an empty key, a
// bare document after "...", an anchor name of other characters, ...): its problem text, or empty
// when the reading noted none. A document we read and the reference refuses with this problem is
// a known YAML-over-reference departure.
std::string NotedReferenceProblem(const std::string& input);

// The problem of an error text, without "yaml: " and the line: "did not find expected key".
std::string ProblemOf(const std::string& errorText);

// "NAME reason..." per line of a list under testdata/; # starts a comment line.
std::map<std::string, std::string> ReadList(const std::string& file);

struct SuiteCase {
  std::string name;  // "2G84/01"
  std::string input;
  bool error = false;  // the suite expects the input to fail
  std::string events;  // test.event
};
// Every case of the YAML test suite (folders with in.yaml, and their numbered subfolders).
std::vector<SuiteCase> SuiteCases();

// A generator of odd trees (styles that cannot hold their text, tags that need keeping, comments
// everywhere, anchors and aliases, invalid UTF-8), the same on every run and platform.
class TreeGen {
 public:
  explicit TreeGen(uint64_t seed) : state_(seed) {}

  std::vector<NodePtr> Stream() {
    anchored_.clear();
    std::vector<NodePtr> docs;
    int n = chance(15) ? 2 : 1;
    for (int i = 0; i < n; ++i) {
      NodePtr root = node(0);
      if (chance(60)) {
        auto doc = std::make_shared<Node>();
        doc->kind = Kind::kDocument;
        if (!chance(3)) doc->content.push_back(root);
        if (chance(2)) doc->content.push_back(root);
        comments(*doc);
        docs.push_back(doc);
      } else {
        docs.push_back(root);
      }
    }
    return docs;
  }

 private:
  uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  size_t pick(size_t n) { return next() % n; }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
  template <class T, size_t N>
  const T& from(const T (&pool)[N]) {
    return pool[pick(N)];
  }

  void comments(Node& n) {
    static const char* const kComments[] = {"# c", "#c", "c", "# a\n# b", "# a\n\n# b", "#", "# é ünï"};
    if (chance(20)) n.headComment = from(kComments);
    if (chance(20)) n.lineComment = from(kComments);
    if (chance(15)) n.footComment = from(kComments);
  }

  std::string value() {
    static const char* const kValues[] = {
        "", "a", "a b", " lead", "trail ", "#x", "a #x", "a#x", "a: b", "a:b", ": a", "- x", "-x", "-",
        "?", "? x", "---", "...", "--- x", "1", "-1", "0x1F", "0o17", "017", "0b101", "1_000", "1.5",
        ".5", "1e3", "1e400", ".inf", "-.Inf", ".nan", "true", "False", "yes", "no", "on", "null", "~",
        "Null", "<<", "2001-12-14", "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10",
        "2001-13-14", "a\nb", "a\n", "\n", "\n\n", "a\n\nb\n", " a\n b", "a \nb", "a\n b\n", "tab\there",
        "\ttab", "'q'", "it's", "\"dq\"", "back\\slash", "é", "\xe2\x80\xa8", "a\xc2\x85" "b", "\x01",
        "\x7f", "\xc2\xa0", "\xef\xbb\xbf" "bom", "\xef\xbf\xbe", "\xf0\x9f\x98\x80", "[a]", "{a}",
        "a,b", "*a", "&a", "!a", "|", ">", "%a", "@a", "`a", "a\r\nb", "a\rb",
        "x123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
        "1234567890123456789012345678901234567890",
    };
    if (chance(3)) return "\xff\xfe invalid";
    std::string v = from(kValues);
    if (chance(15)) v += from(kValues);
    return v;
  }

  std::string tag() {
    static const char* const kTags[] = {"!!str", "!!str", "!!int", "!!bool", "!!null", "!!float",
                                        "!!timestamp", "!!binary", "!local", "!", "!!custom",
                                        "tag:example.com,2000:app/x y", "tag:yaml.org,2002:str"};
    return chance(40) ? from(kTags) : "";
  }

  std::string anchor() {
    if (!chance(12)) return "";
    if (chance(5)) return "bad anchor";
    return "a" + std::to_string(anchorCount_++);
  }

  NodePtr node(int depth) {
    auto n = std::make_shared<Node>();
    int roll = static_cast<int>(pick(100));
    if (depth >= 4 || roll < 50) {
      n->kind = Kind::kScalar;
      n->value = value();
      static const Style kStyles[] = {Style::kNone, Style::kNone, Style::kNone, Style::kDoubleQuoted,
                                      Style::kSingleQuoted, Style::kLiteral, Style::kFolded};
      n->style = from(kStyles);
      n->tag = tag();
    } else if (roll < 56 && !anchored_.empty()) {
      n->kind = Kind::kAlias;
      Node* target = anchored_[pick(anchored_.size())];
      n->alias = target;
      n->value = chance(5) ? "" : target->anchor;
    } else if (roll < 58) {
      n->kind = Kind::kZero;  // the zero node writes as null
      return n;
    } else if (roll < 59) {
      n->kind = chance(50) ? Kind::kDocument : Kind::kZero;  // misplaced document, or a zero kind with text
      n->value = "x";
    } else {
      n->kind = roll < 78 ? Kind::kSequence : Kind::kMapping;
      n->tag = chance(20) ? (n->kind == Kind::kSequence ? "!!seq" : "!!map") : (chance(5) ? "!set" : "");
      if (chance(30)) n->style = Style::kFlow;
      size_t count = pick(4) * (n->kind == Kind::kMapping ? 2 : 1);
      for (size_t i = 0; i < count; ++i) {
        bool key = n->kind == Kind::kMapping && i % 2 == 0;
        n->content.push_back(key && chance(85) ? scalarKey() : node(depth + 1));
      }
    }
    if (chance(4)) n->style = n->style | Style::kTagged;
    n->anchor = n->kind == Kind::kAlias ? "" : anchor();
    if (!n->anchor.empty() && n->anchor != "bad anchor") anchored_.push_back(n.get());
    comments(*n);
    return n;
  }

  NodePtr scalarKey() {
    auto n = std::make_shared<Node>();
    n->kind = Kind::kScalar;
    n->value = chance(70) ? std::string(1, static_cast<char>('k' + pick(10))) : value();
    if (chance(10)) n->style = Style::kDoubleQuoted;
    comments(*n);
    return n;
  }

  uint64_t state_;
  int anchorCount_ = 0;
  std::vector<Node*> anchored_;
};

// Documents derived from valid ones the way hand edits and template sources break them: one to
// three edits each, of these kinds: an indicator, a tab, a byte order mark or a line break
// inserted or deleted at a random place; a comment line dedented by a random amount (or a new
// comment line at a random indentation); a line wrapped in a template action or comment, or a
// template action line inserted. The same texts on every run and platform for a seed.
class MutationGen {
 public:
  MutationGen(uint64_t seed, std::vector<std::string> sources) : state_(seed * 2 + 1), sources_(std::move(sources)) {}

  std::string Next();

 private:
  uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  size_t pick(size_t n) { return n == 0 ? 0 : next() % n; }
  // A random place in the text, on a character boundary.
  size_t place(const std::string& s);
  void edit(std::string& s);

  uint64_t state_;
  std::vector<std::string> sources_;
};

}  // namespace vorlane::yaml::testsupport
