// The encoder against gopkg.in/yaml.v3's Encoder: the same trees must give the same bytes (or the
// same error). The trees come from the reference's own reading of every YAML test suite case, and
// from a generator of odd trees (styles that cannot hold their text, tags that need keeping,
// comments everywhere, anchors and aliases, invalid UTF-8). One departure: a block scalar whose
// text starts with a line break keeps it in our bytes and loses it in the reference's
// (ReferenceLosesLeadingBreak).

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
      std::string got = ours(*docs, kIndents[k]);
      const std::string& want = batch.Answer(pending[i].encodes[k]);
      if (testsupport::ReferenceLosesLeadingBreak(*docs, got, want)) continue;
      EXPECT_EQ(got, want) << cases[i].name << " at indentation " << kIndents[k];
    }
    ++compared;
  }
  EXPECT_GT(compared, 250);
}

TEST(YamlEncodeOracle, GeneratedTreesEncodeAsTheReference) {
  constexpr int kTrees = 1500;
  testsupport::TreeGen gen(20240611);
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
    std::string got = ours(trees[i], requests[i].second);
    if (testsupport::ReferenceLosesLeadingBreak(trees[i], got, want)) continue;
    EXPECT_EQ(got, want)
        << "tree " << i << " at indentation " << requests[i].second << ":\n"
        << testsupport::Dump(trees[i], "");
  }
  EXPECT_LT(panics, kTrees / 100);
}

}  // namespace
}  // namespace vorlane::yaml
