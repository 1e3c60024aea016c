// Validate 100 000 generated instances of a mid-size schema (nested objects, $ref, oneOf,
// patterns, about one in ten invalid) with our evaluator, Python's jsonschema and ajv 8 on the
// same data. Prints the time per instance and the ratios. ajv is installed with npm into this
// benchmark's build directory the first time it runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/jsonschema/jsonschema.h"

using namespace vorlane;

namespace {

constexpr int kInstances = 100000;

std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string makeData() {
  std::mt19937_64 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const char* kinds[] = {"Service", "Job", "Worker"};
  const char* names[] = {"web", "api-gateway", "db", "cache-7", "queue", "front-end", "search"};
  std::string s = "[";
  for (int i = 0; i < kInstances; ++i) {
    // One instance in ten carries one defect, at a varying depth.
    const int defect = pick(10) == 0 ? 1 + pick(8) : 0;
    if (i) s += ",\n";
    s += "{\"apiVersion\":\"" + std::string(defect == 1 ? "Vorlane/v1" : "vorlane.dev/v1beta1") + "\"";
    s += ",\"kind\":\"" + std::string(defect == 2 ? "Pod" : kinds[pick(3)]) + "\"";
    s += ",\"metadata\":{\"name\":\"" + std::string(names[pick(7)]) + std::to_string(i % 97) + "\"";
    if (pick(2)) s += ",\"labels\":{\"tier\":\"backend\",\"vorlane.dev/owner\":\"team-" + std::to_string(pick(9)) + "\"}";
    s += "},\"spec\":{\"image\":\"registry.vorlane.dev/app/" + std::string(names[pick(7)]) + ":1." + std::to_string(pick(20)) + "\"";
    s += ",\"replicas\":" + std::to_string(defect == 3 ? 500 : pick(10));
    s += ",\"ports\":[";
    for (int p = 0, n = 1 + pick(3); p < n; ++p) {
      if (p) s += ",";
      s += "{\"name\":\"p" + std::to_string(p) + "\",\"port\":" + std::to_string(defect == 4 ? 70000 : 80 + pick(9000));
      if (pick(2)) s += ",\"protocol\":\"" + std::string(pick(2) ? "TCP" : "UDP") + "\"";
      s += "}";
    }
    s += "],\"env\":{\"LOG_LEVEL\":\"info\",\"" + std::string(defect == 5 ? "bad-key" : "REGION") + "\":\"eu-west-1\"}";
    s += ",\"resources\":{\"cpu\":\"" + std::to_string(100 * (1 + pick(9))) + "m\",\"memory\":\"" +
         std::to_string(128 << pick(4)) + (defect == 6 ? "MB" : "Mi") + "\"}";
    if (pick(2)) s += ",\"storage\":{\"kind\":\"volume\",\"size\":" + std::to_string(defect == 7 ? 0 : 1 + pick(100)) + "}";
    else s += ",\"storage\":{\"kind\":\"bucket\",\"bucket\":\"" + std::string(defect == 8 ? "Bad_Bucket" : "assets") + "\"}";
    s += "}}";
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

}  // namespace

int main() {
  const std::string src = BENCH_SOURCE_DIR, work = BENCH_WORK_DIR;
  const std::string schemaPath = src + "/schema.json", dataPath = work + "/data.json";
  const std::string data = makeData();
  std::ofstream(dataPath, std::ios::binary) << data;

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
  for (int run = 0; run < 5; ++run) {
    valid = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const json::Value& v : items) valid += compiled->Validate(v) ? 0 : 1;
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("instances: %d, valid: %ld\n", kInstances, valid);
  std::printf("vorlane jsonschema: %.3f us per instance\n", ours * 1e6 / kInstances);

  double py = 0;
  long pyValid = 0;
  if (runPeer("/usr/bin/python3 " + src + "/peer.py " + schemaPath + " " + dataPath, py, pyValid)) {
    std::printf("python jsonschema:  %.3f us per instance, %.1fx our time%s\n", py * 1e6 / kInstances, py / ours,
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
    std::printf("ajv 8:              %.3f us per instance, %.2fx our time%s\n", ajv * 1e6 / kInstances, ajv / ours,
                ajvValid == valid ? "" : " (DIFFERENT valid count)");
  } else {
    std::printf("ajv: did not run\n");
  }
  return 0;
}
