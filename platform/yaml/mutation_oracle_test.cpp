// The parser and the encoder against gopkg.in/yaml.v3 on documents broken and re-commented the way
// real-world files are: suite inputs and the chart values, Compose files, manifests and chart
// templates of testdata/realworld, edited at random (see testsupport::MutationGen). Acceptance,
// the error text, the trees with their comments and the re-encoding must all be the reference's.
//
// The run is bounded and its seed fixed; VORLANE_YAML_MUTATION_SEED and VORLANE_YAML_MUTATION_COUNT
// choose a longer run. Departures of the fixed run are listed with their reason in
// testdata/mutation_departures.txt (a listed document that agrees again fails the test); a run
// with another seed has no list and fails on any departure, printing a summary of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/yaml/encode.h"
#include "platform/yaml/oracle_support_test.h"

namespace vorlane::yaml {
namespace {

namespace fs = std::filesystem;
using testsupport::Comparison;
using testsupport::OracleBatch;

constexpr uint64_t kSeed = 23;
constexpr size_t kCount = 4000;
constexpr size_t kChunk = 5000;

uint64_t envNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

std::vector<std::string> sources() {
  std::vector<std::string> out;
  std::map<std::string, std::string> referenceWrong = testsupport::ReadList("reference_departures.txt");
  std::map<std::string, std::string> parserOpen = testsupport::ReadList("parser_departures.txt");
  // Cases where the reference and the suite part stay out, whichever reading we keep.
  std::map<std::string, std::string> asReference = testsupport::ReadList("suite_departures.txt");
  for (const auto& c : testsupport::SuiteCases()) {
    if (c.error || referenceWrong.contains(c.name) || parserOpen.contains(c.name) || asReference.contains(c.name)) {
      continue;
    }
    out.push_back(c.input);
  }
  // The real-world files are few but long: give them as much weight as the suite together.
  std::vector<std::string> files;
  fs::path dir = fs::path(VORLANE_SOURCE_DIR) / "platform/yaml/testdata/realworld";
  std::error_code ec;
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(dir, ec)) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    files.push_back(ss.str());
  }
  size_t suite = out.size();
  for (size_t i = 0; !files.empty() && i < suite; ++i) out.push_back(files[i % files.size()]);
  return out;
}

TEST(YamlMutationOracle, MutatedDocumentsReadAsTheReference) {
  const uint64_t seed = envNumber("VORLANE_YAML_MUTATION_SEED", kSeed);
  const size_t count = envNumber("VORLANE_YAML_MUTATION_COUNT", kCount);
  const bool fixed = seed == kSeed && count == kCount;
  std::vector<std::string> from = sources();
  ASSERT_GT(from.size(), 300u);
  std::map<std::string, std::string> listed =
      fixed ? testsupport::ReadList("mutation_departures.txt") : std::map<std::string, std::string>{};

  testsupport::MutationGen gen(seed, from);
  std::map<std::string, int> kinds;
  size_t refused = 0, departures = 0, shown = 0, noted = 0;
  std::string newList;
  // VORLANE_YAML_MUTATION_REPORT names a file that receives every departure in full, for triage.
  std::ofstream report;
  if (const char* path = std::getenv("VORLANE_YAML_MUTATION_REPORT"); path != nullptr && *path != '\0') {
    report.open(path, std::ios::binary);
  }
  for (size_t base = 0; base < count; base += kChunk) {
    size_t n = std::min(kChunk, count - base);
    std::vector<std::string> texts;
    OracleBatch batch;
    for (size_t i = 0; i < n; ++i) {
      texts.push_back(gen.Next());
      batch.Add("parse", 0, texts.back());
      batch.Add("encode", kDefaultIndent, texts.back());
    }
    ASSERT_TRUE(batch.Run()) << "the reference program build/oracles/yaml did not run";
    for (size_t i = 0; i < n; ++i) {
      std::string name = "mutated/" + std::to_string(base + i);
      const std::string& refDump = batch.Answer(2 * i);
      if (!testsupport::DumpError(refDump).empty()) ++refused;
      Comparison diff = testsupport::CompareWithReference(texts[i], refDump, batch.Answer(2 * i + 1));
      bool isListed = listed.contains(name);
      if (diff.what.empty()) {
        EXPECT_FALSE(isListed) << name << " is listed in mutation_departures.txt, but now agrees: remove it";
        continue;
      }
      ++departures;
      ++kinds[diff.what];
      // Read where the reference stops at a failure our parser noted on the way: YAML holds, as in
      // the suite cases of reference_departures.txt.
      std::string reason = diff.what + ": ours \"" + diff.ours + "\", the reference \"" + diff.theirs + "\"";
      if (diff.what == "acceptance" && diff.ours == "(read without error)") {
        std::string problem = testsupport::NotedReferenceProblem(texts[i]);
        if (!problem.empty() && problem == testsupport::ProblemOf(diff.theirs)) {
          ++noted;
          reason = "acceptance: reads YAML where the reference stops: \"" + diff.theirs + "\"";
        }
      }
      if (report.is_open()) {
        std::string kind = diff.what;
        if (diff.what == "acceptance") {
          kind = reason.starts_with("acceptance: reads YAML") ? "holds"
                 : diff.ours == "(read without error)"      ? "we-read"
                                                            : "we-refuse";
        }
        report << "=== " << name << " " << kind << "\n" << texts[i] << "\n--- ours\n" << diff.ours
               << "\n--- reference\n" << diff.theirs << "\n";
      }
      if (isListed) continue;
      newList += name + " " + (diff.what == "tree" || diff.what == "encoding" ? diff.what : reason) + "\n";
      if (shown++ < 20) {
        ADD_FAILURE() << name << ": " << diff.what << " differs from the reference for:\n"
                      << texts[i] << "\nours:\n" << diff.ours << "\nreference:\n" << diff.theirs;
      }
    }
  }
  std::string summary = "seed " + std::to_string(seed) + ": " + std::to_string(count) + " documents, " +
                        std::to_string(refused) + " refused by the reference, " + std::to_string(departures) +
                        " departures (" + std::to_string(noted) + " of them read YAML where the reference stops)";
  for (const auto& [what, n] : kinds) summary += ", " + std::to_string(n) + " " + what;
  std::printf("%s\n", summary.c_str());
  EXPECT_TRUE(newList.empty()) << summary << "; unlisted:\n" << newList;
}

}  // namespace
}  // namespace vorlane::yaml
