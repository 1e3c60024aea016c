// The encoder against gopkg.in/yaml.v3's Encoder: the same trees must give the same bytes (or the
// same error). The trees come from the reference's own reading of every YAML test suite case, and
// from a generator of odd trees (styles that cannot hold their text, tags that need keeping,
// comments everywhere, anchors and aliases, invalid UTF-8).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/yaml/encode.h"
#include "platform/yaml/oracle_support_test.h"

namespace vorlane::yaml {
namespace {

using testsupport::OracleBatch;

std::string ours(const std::vector<NodePtr>& docs, int indent) {
  Result<std::string> out = EncodeStream(docs, indent);
  if (!out) return "error\n" + out.error().Text();
  return "ok\n" + *out;
}

// Indentations worth covering: the default, the smallest, an odd one, the largest, and two the
// reference replaces by 2 (1 and 12).
constexpr int kIndents[] = {0, 2, 3, 9, 1, 12};

TEST(YamlEncodeOracle, SuiteTreesEncodeAsTheReference) {
  std::vector<testsupport::SuiteCase> cases = testsupport::SuiteCases();
  ASSERT_GT(cases.size(), 300u);
  OracleBatch batch;
  struct Pending {
    size_t parse;
    std::vector<size_t> encodes;
  };
  std::vector<Pending> pending;
  for (const auto& c : cases) {
    Pending p{batch.Add("parse", 0, c.input), {}};
    for (int indent : kIndents) p.encodes.push_back(batch.Add("encode", indent, c.input));
    pending.push_back(std::move(p));
  }
  ASSERT_TRUE(batch.Run()) << "the reference program build/oracles/yaml did not run";

  int compared = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& dump = batch.Answer(pending[i].parse);
    if (!testsupport::DumpError(dump).empty()) continue;  // nothing to encode
    std::optional<std::vector<NodePtr>> docs = testsupport::LoadDump(dump);
    ASSERT_TRUE(docs) << cases[i].name;
    for (size_t k = 0; k < std::size(kIndents); ++k) {
      EXPECT_EQ(ours(*docs, kIndents[k]), batch.Answer(pending[i].encodes[k]))
          << cases[i].name << " at indentation " << kIndents[k];
    }
    ++compared;
  }
  EXPECT_GT(compared, 250);
}

// A small deterministic generator (the same trees on every run and platform).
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

TEST(YamlEncodeOracle, GeneratedTreesEncodeAsTheReference) {
  constexpr int kTrees = 1500;
  TreeGen gen(20240611);
  std::vector<std::vector<NodePtr>> trees;
  std::vector<std::pair<size_t, int>> requests;
  OracleBatch batch;
  for (int i = 0; i < kTrees; ++i) {
    trees.push_back(gen.Stream());
    int indent = kIndents[i % std::size(kIndents)];
    requests.emplace_back(batch.Add("tree", indent, testsupport::Dump(trees.back(), "")), indent);
  }
  ASSERT_TRUE(batch.Run()) << "the reference program build/oracles/yaml did not run";
  int panics = 0;
  for (int i = 0; i < kTrees; ++i) {
    const std::string& want = batch.Answer(requests[i].first);
    ASSERT_FALSE(want.starts_with("bad dump")) << want;
    if (want.starts_with("panic\n")) {
      ++panics;  // the reference crashed on this tree: nothing to compare
      continue;
    }
    EXPECT_EQ(ours(trees[i], requests[i].second), want)
        << "tree " << i << " at indentation " << requests[i].second << ":\n"
        << testsupport::Dump(trees[i], "");
  }
  EXPECT_LT(panics, kTrees / 100);
}

}  // namespace
}  // namespace vorlane::yaml
