// Validation of entity documents, which runs on every document of every build: generated
// Component, Feature, Recipe, FeatureRecipe, Aggregate, Release and Manifest documents (variants
// of the catalogue's valid fixtures, one in eight with a fault) validated against their kinds'
// embedded schemas:
//  (a) ValidateInstance on the decoded values with warm validators, against Python's jsonschema
//      (one Draft202012Validator per kind over the same schema texts, iter_errors on the same
//      documents as JSON; both collect every finding);
//  (b) ValidateBytes end to end (parse, normalise, retired versions, schema, step ids, positions).
// Prints the ratio for (a), documents per second for (b), the one-off build time of the 18
// validators and each side's count of documents without errors.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "internal/startup/startup.h"
#include "pkg/schemas/schemas.h"
#include "pkg/types/orderedmap.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/validator/envelope/envelope_internal.h"
#include "platform/yaml/encode.h"

using namespace vorlane;
namespace envelope = vorlane::validator::envelope;

namespace {

constexpr int kPerKind = 600;
constexpr int kRuns = 3;

struct kindRow {
  const char* kind;
  const char* dir;  // under pkg/schemas/testdata
  std::string_view schema;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

types::PlainMap* mapAt(types::Any& v, const std::string& key) {
  auto* m = v.As<types::PlainMap>();
  if (m == nullptr) return nullptr;
  auto it = m->find(key);
  return it == m->end() ? nullptr : it->second.As<types::PlainMap>();
}

// A variant of a fixture: its own name, and every eighth document one of three faults.
types::Any variant(const types::Any& fixture, int i) {
  types::Any v = fixture;
  types::PlainMap* metadata = mapAt(v, "metadata");
  if (metadata != nullptr) {
    if (auto* name = (*metadata)["name"].As<std::string>()) *name += "-g" + std::to_string(i);
  }
  if (i % 8 == 7) {
    switch ((i / 8) % 3) {
      case 0:
        if (metadata != nullptr) (*metadata)["version"] = types::Any("v-bad");
        break;
      case 1:
        if (auto* root = v.As<types::PlainMap>()) (*root)["bogus"] = types::Any(int64_t(1));
        break;
      default:
        if (metadata != nullptr) (*metadata)["name"] = types::Any(int64_t(42));
        break;
    }
  }
  return v;
}

struct document {
  std::string kind;
  std::string yaml;
  types::Any value;  // as the envelope decodes the bytes
};

bool runPeer(const std::string& cmd, double& took, long& clean) {
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  char buf[256] = {0};
  const bool got = fgets(buf, sizeof buf, p) != nullptr;
  const int rc = pclose(p);
  return got && rc == 0 && std::sscanf(buf, "%lf %ld", &took, &clean) == 2;
}

}  // namespace

int main() {
  startup::Run();

  // The one-off build of every kind's validator, cold.
  const auto buildStart = std::chrono::steady_clock::now();
  std::vector<std::pair<double, std::string>> perKind;
  for (const envelope::Kind& k : envelope::Kinds()) {
    const auto t0 = std::chrono::steady_clock::now();
    if (auto built = envelope::buildValidator(k, ""); !built) {
      std::printf("build %s: %s\n", k.c_str(), built.error().Text().c_str());
      return 1;
    }
    perKind.emplace_back(seconds(t0), k);
  }
  const double buildSeconds = seconds(buildStart);
  std::sort(perKind.rbegin(), perKind.rend());

  const std::vector<kindRow> kinds = {
      {"Component", "component", schemas::ComponentV1beta1},
      {"Feature", "feature", schemas::FeatureV1beta1},
      {"Recipe", "recipe", schemas::RecipeV1beta1},
      {"FeatureRecipe", "featurerecipe", schemas::FeatureRecipeV1beta1},
      {"Aggregate", "aggregate", schemas::AggregateV1beta1},
      {"Release", "release", schemas::ReleaseV1beta1},
      {"Manifest", "manifest", schemas::ManifestV1beta1},
  };

  std::vector<document> docs;
  std::string peerDocs = "[";
  std::string peerSchemas = "{";
  for (const kindRow& row : kinds) {
    std::vector<types::Any> fixtures;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = std::filesystem::path(BENCH_SCHEMAS_DIR) / "testdata" / row.dir / "valid";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      auto got = envelope::ValidateBytes(row.kind, readFile(file), file.string());
      if (!got.Err && got.Value.Is<types::PlainMap>()) fixtures.push_back(got.Value);
    }
    if (fixtures.empty()) {
      std::printf("no usable fixture for %s in %s\n", row.kind, dir.c_str());
      return 1;
    }
    for (int i = 0; i < kPerKind; ++i) {
      const types::Any v = variant(fixtures[static_cast<size_t>(i) % fixtures.size()], i);
      auto node = types::detail::encodeYAMLAny(v);
      auto text = node ? yaml::Encode(**node) : Result<std::string>(std::unexpected(node.error()));
      std::string json;
      if (!text || types::encodeJSONValue(json, v)) {
        std::printf("encode a %s document failed\n", row.kind);
        return 1;
      }
      auto decoded = envelope::ValidateBytes(row.kind, *text, "gen.yaml");
      docs.push_back({row.kind, *text, decoded.Value});
      peerDocs += (peerDocs.size() > 1 ? ",\n[\"" : "[\"") + std::string(row.kind) + "\"," + json + "]";
    }
    std::string schemaJSON;
    (void)types::encodeJSONValue(schemaJSON, types::Any(std::string(row.schema)));
    peerSchemas += (peerSchemas.size() > 1 ? ",\"" : "\"") + std::string(row.kind) + "\":" + schemaJSON;
  }
  peerDocs += "]";
  peerSchemas += "}";

  // (a) warm validators on decoded values.
  double ours = 1e300;
  long oursClean = 0;
  for (int run = 0; run < kRuns; ++run) {
    long clean = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const document& d : docs) {
      auto findings = envelope::ValidateInstance(d.kind, d.value);
      if (findings && findings->empty()) ++clean;
    }
    ours = std::min(ours, seconds(t0));
    oursClean = clean;
  }

  // (b) the whole check over the bytes.
  double whole = 1e300;
  long wholeClean = 0;
  for (int run = 0; run < kRuns; ++run) {
    long clean = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const document& d : docs) {
      if (!envelope::ValidateBytes(d.kind, d.yaml, "gen.yaml").Err) ++clean;
    }
    whole = std::min(whole, seconds(t0));
    wholeClean = clean;
  }

  const size_t n = docs.size();
  std::printf("documents: %zu (%d per kind, 7 kinds, one in eight with a fault)\n", n, kPerKind);
  std::printf("build of the 18 validators: %.1f ms (slowest: %s %.1f ms, %s %.1f ms, %s %.1f ms)\n",
              buildSeconds * 1e3, perKind[0].second.c_str(), perKind[0].first * 1e3, perKind[1].second.c_str(),
              perKind[1].first * 1e3, perKind[2].second.c_str(), perKind[2].first * 1e3);
  std::printf("(a) ValidateInstance, warm: %.1f us per document, %ld without errors\n", ours * 1e6 / double(n),
              oursClean);
  std::printf("(b) ValidateBytes end to end: %.0f documents per second, %ld without errors\n", double(n) / whole,
              wholeClean);

  const std::string work = BENCH_WORK_DIR;
  const std::string schemasPath = work + "/schemas.json", docsPath = work + "/documents.json";
  std::ofstream(schemasPath, std::ios::binary) << peerSchemas;
  std::ofstream(docsPath, std::ios::binary) << peerDocs;
  double py = 0;
  long pyClean = 0;
  if (runPeer("/usr/bin/python3 " BENCH_SOURCE_DIR "/peer.py " + schemasPath + " " + docsPath + " 1", py, pyClean)) {
    std::printf("python jsonschema (a): %.1f us per document, %.1fx our time, %ld without errors\n",
                py * 1e6 / double(n), py / ours, pyClean);
    std::printf("python jsonschema, validation alone: %.0f documents per second\n", double(n) / py);
  } else {
    std::printf("python jsonschema: did not run\n");
  }
  return 0;
}
