// The benchmarks' generated documents against a recorded fixture: each instance's verdict and,
// for a failure, the fail-fast text (location chain, keyword and message) must stay as recorded,
// the full form must agree on the verdict, and Python's jsonschema must agree on every verdict.
// VORLANE_RECORD_DIFFERENTIAL=1 rewrites the fixture from the evaluator as it stands.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "bench/jsonschema/generate.h"
#include "platform/jsonschema/jsonschema.h"
#include "platform/testsupport/peer.h"

namespace vorlane::jsonschema {
namespace {

std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct DiffCase {
  const char* name;
  const char* schema;  // under bench/jsonschema
  uint64_t seed;
  std::function<std::string(std::mt19937_64&, int)> generate;
};

class Differential : public testing::TestWithParam<DiffCase> {};

TEST_P(Differential, MatchesFixtureAndPython) {
  constexpr int kInstances = 3000;
  const DiffCase& dc = GetParam();
  const std::string schemaPath = std::string(VORLANE_SOURCE_DIR) + "/bench/jsonschema/" + dc.schema;
  const std::string fixturePath =
      std::string(VORLANE_SOURCE_DIR) + "/platform/jsonschema/testdata/differential_" + dc.name + ".txt";
  auto compiled = Compile(readAll(schemaPath));
  ASSERT_TRUE(compiled.has_value()) << compiled.error().Text();

  std::mt19937_64 rng(dc.seed);
  std::string lines, input;
  std::vector<bool> verdicts;
  for (int i = 0; i < kInstances; ++i) {
    const std::string text = dc.generate(rng, i);
    input += text + "\n";
    auto v = json::Value::Parse(text);
    ASSERT_TRUE(v.has_value()) << text;
    const Error first = compiled->Validate(*v);
    const Error tree = compiled->ValidateTree(*v);
    ASSERT_EQ(static_cast<bool>(first), static_cast<bool>(tree)) << "instance " << i;
    if (tree) {
      ASSERT_NE(As<TreeError>(tree), nullptr) << tree.Text();
    }
    verdicts.push_back(!first);
    lines += std::to_string(i) + "\t" + (first ? first.Text() : std::string("ok")) + "\n";
  }

  if (std::getenv("VORLANE_RECORD_DIFFERENTIAL") != nullptr) {
    std::ofstream(fixturePath, std::ios::binary) << lines;
  }
  const auto want = testsupport::Lines(readAll(fixturePath));
  const auto got = testsupport::Lines(lines);
  ASSERT_EQ(got.size(), want.size()) << fixturePath;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]);

  auto py = testsupport::RunWithInput(
      "/usr/bin/python3 " VORLANE_SOURCE_DIR "/platform/jsonschema/testdata/differential_peer.py " + schemaPath, input);
  ASSERT_TRUE(py.has_value()) << "python jsonschema did not run";
  const auto pyLines = testsupport::Lines(*py);
  ASSERT_EQ(pyLines.size(), verdicts.size());
  for (size_t i = 0; i < verdicts.size(); ++i) {
    EXPECT_EQ(pyLines[i] == "1", verdicts[i]) << "instance " << i << ": " << got[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, Differential,
                         testing::Values(DiffCase{"services", "schema.json", 11, benchdata::ServiceInstance},
                                         DiffCase{"workloads", "config.schema.json", 23, benchdata::ConfigDocument}),
                         [](const testing::TestParamInfo<DiffCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorlane::jsonschema
