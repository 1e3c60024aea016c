// Two benchmarks of the evaluator against Python's jsonschema and ajv 8 on the same data, all
// three agreeing on the valid count:
//  - services: 100 000 generated instances of a mid-size schema (nested objects, $ref, oneOf,
//    patterns, about one in ten invalid);
//  - workloads: 20 000 Kubernetes-like documents (deep objects, arrays of objects, oneOf over
//    discriminators, closed objects, patternProperties, $defs through $ref, about 5% invalid).
// Prints the time per instance and the ratios. ajv is installed with npm into this benchmark's
// build directory the first time it runs. "bench_jsonschema ours [services|workloads]" times only
// our evaluator (for profiling), on the first N instances when a count follows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "bench/jsonschema/generate.h"
#include "platform/jsonschema/jsonschema.h"

using namespace vorlane;

namespace {

struct Bench {
  const char* name;
  const char* schema;
  int instances;
  uint64_t seed;
  std::function<std::string(std::mt19937_64&, int)> generate;
};

std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string makeData(const Bench& b) {
  std::mt19937_64 rng(b.seed);
  std::string s = "[";
  for (int i = 0; i < b.instances; ++i) {
    if (i) s += ",\n";
    s += b.generate(rng, i);
  }
  s += "]";
  return s;
}

// Runs a command and reads its one line: seconds and the valid count.
bool runPeer(const std::string& cmd, double& seconds, long& valid) {
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  char buf[256] = {0};
  const bool got = fgets(buf, sizeof buf, p) != nullptr;
  const int rc = pclose(p);
  return got && rc == 0 && std::sscanf(buf, "%lf %ld", &seconds, &valid) == 2;
}

int run(const Bench& b, bool peers) {
  const std::string src = BENCH_SOURCE_DIR, work = BENCH_WORK_DIR;
  const std::string schemaPath = src + "/" + b.schema, dataPath = work + "/" + b.name + ".json";
  const std::string data = makeData(b);
  std::ofstream(dataPath, std::ios::binary) << data;
  std::printf("-- %s\n", b.name);

  auto compiled = jsonschema::Compile(readFile(schemaPath));
  if (!compiled) {
    std::fprintf(stderr, "schema: %s\n", compiled.error().Text().c_str());
    return 1;
  }
  auto doc = json::Value::Parse(data);
  if (!doc) {
    std::fprintf(stderr, "data: %s\n", doc.error().Text().c_str());
    return 1;
  }
  const auto& items = doc->Items();
  double ours = 1e30;
  long valid = 0;
  for (int round = 0; round < 5; ++round) {
    valid = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const json::Value& v : items) valid += compiled->Validate(v) ? 0 : 1;
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("instances: %d, valid: %ld\n", b.instances, valid);
  std::printf("vorlane jsonschema: %.3f us per instance\n", ours * 1e6 / b.instances);
  if (!peers) return 0;

  double py = 0;
  long pyValid = 0;
  if (runPeer("/usr/bin/python3 " + src + "/peer.py " + schemaPath + " " + dataPath, py, pyValid)) {
    std::printf("python jsonschema:  %.3f us per instance, %.1fx our time%s\n", py * 1e6 / b.instances, py / ours,
                pyValid == valid ? "" : " (DIFFERENT valid count)");
  } else {
    std::printf("python jsonschema: did not run\n");
  }

  const std::string node = work + "/node";
  if (std::system(("test -d " + node + "/node_modules/ajv || npm install --prefix " + node +
                   " --no-save --no-audit --no-fund --silent ajv@8 >/dev/null 2>&1").c_str()) != 0) {
    std::printf("ajv: npm install failed\n");
    return 0;
  }
  double ajv = 0;
  long ajvValid = 0;
  if (runPeer("node " + src + "/peer.js " + schemaPath + " " + dataPath + " " + node, ajv, ajvValid)) {
    std::printf("ajv 8:              %.3f us per instance, %.2fx our time%s\n", ajv * 1e6 / b.instances, ajv / ours,
                ajvValid == valid ? "" : " (DIFFERENT valid count)");
  } else {
    std::printf("ajv: did not run\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Bench benches[] = {
      {"services", "schema.json", 100000, 11, benchdata::ServiceInstance},
      {"workloads", "config.schema.json", 20000, 23, benchdata::ConfigDocument},
  };
  const bool oursOnly = argc > 1 && std::strcmp(argv[1], "ours") == 0;
  const char* only = argc > 2 ? argv[2] : nullptr;
  const int count = argc > 3 ? std::atoi(argv[3]) : 0;
  int rc = 0;
  for (Bench b : benches) {
    if (only != nullptr && std::strcmp(only, b.name) != 0) continue;
    if (count > 0) b.instances = count;
    rc |= run(b, !oursOnly);
  }
  return rc;
}
