// bench_aggregate: decodes a generated Aggregate and a generated Release of 1 000 components each
// (long-form uses with inject blocks and attachments, values, annotations, routing entries) from
// YAML into their records, and has yaml.v3 decode the same bytes into untyped Go values (the
// oracle program, timed inside itself); prints both times and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "pkg/errors/condition.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/release.h"
#include "platform/record/yaml.h"

namespace {

constexpr int kComponents = 1000;
constexpr int kGroups = 10;  // subsystems of the aggregate, boundaries of the release

std::string num(int i) { return std::to_string(i); }

// Components are spread over ten subsystems, the last ten of each in a nested subsystem; every
// third one has a feature of its own, every fourth a short-form socket only.
std::string aggregateDocument() {
  std::string out =
      "apiVersion: vorlane.dev/v1beta1\n"
      "kind: Aggregate\n"
      "metadata:\n"
      "  name: bench\n"
      "  version: 1.0.0\n"
      "  labels:\n"
      "    team: bench\n"
      "spec:\n"
      "  parameters:\n"
      "    replicas:\n"
      "      type: integer\n"
      "      default: 2\n"
      "  aggregates:\n";
  for (int g = 0; g < kGroups; ++g) {
    out += "    data" + num(g) + ":\n"
           "      type: core/data-module:1.2." + num(g) + "\n"
           "      active: '{{ .parameters.withData }}'\n"
           "      parameters:\n"
           "        size: small\n";
  }
  out += "  exportedComponents:\n    web: svc-0\n  subsystems:\n";
  const int perGroup = kComponents / kGroups;
  auto component = [&](int i, const std::string& indent) {
    const std::string n = num(i);
    out += indent + "svc-" + n + ":\n";
    const std::string in = indent + "  ";
    out += in + "type: core/web:1.0." + num(i % 7) + "\n";
    out += in + "active: \"" + (i % 5 == 0 ? "false" : "true") + "\"\n";
    out += in + "description: service " + n + " of the bench\n";
    out += in + "values:\n" +
           in + "  replicas: " + num(1 + i % 4) + "\n" +
           in + "  region: eu-west-" + num(i % 3) + "\n" +
           in + "  port: " + num(8000 + i % 100) + "\n" +
           in + "  limits: {cpu: 500m, memory: 256Mi}\n";
    out += in + "inject:\n" +
           in + "  env:\n" +
           in + "    - in: SELF_URL\n" +
           in + "      value: '{{\"{{\"}} .provides.url }}'\n" +
           in + "  file:\n" +
           in + "    - from: config\n" +
           in + "      in: /etc/svc-" + n + "/config.yaml\n";
    out += in + "uses:\n" +
           in + "  api:\n" +
           in + "    - svc-" + num((i + 1) % kComponents) + "\n";
    if (i % 4 != 0) {
      out += in + "  db:\n" +
             in + "    primary:\n" +
             in + "      target: data" + num(i % kGroups) + ".main-db\n" +
             in + "      inject:\n" +
             in + "        env:\n" +
             in + "          - from: dsn\n" +
             in + "            in: DB_URL\n" +
             in + "      values:\n" +
             in + "        pool: " + num(5 + i % 3) + "\n" +
             in + "      features:\n" +
             in + "        credential:\n" +
             in + "          type: core/referenced-secret:1.0.0\n" +
             in + "          description: db login\n" +
             in + "          values:\n" +
             in + "            key: pw-" + n + "\n" +
             in + "    replica:\n" +
             in + "      target: data" + num(i % kGroups) + ".replica-db\n";
    }
    if (i % 3 == 0) {
      out += in + "features:\n" +
             in + "  tls:\n" +
             in + "    type: core/tls\n" +
             in + "    values:\n" +
             in + "      issuer: le\n" +
             in + "    uses:\n" +
             in + "      ca:\n" +
             in + "        root:\n" +
             in + "          target: vault\n";
    }
    out += in + "annotations:\n" +
           in + "  tier: " + (i % 2 ? "gold" : "silver") + "\n" +
           in + "  cost:\n" +
           in + "    center: \"" + num(i % 50) + "\"\n";
  };
  for (int g = 0; g < kGroups; ++g) {
    out += "    sys" + num(g) + ":\n"
           "      description: subsystem " + num(g) + "\n"
           "      annotations:\n"
           "        owner: team-" + num(g) + "\n"
           "      features:\n"
           "        metrics:\n"
           "          type: core/metrics\n"
           "          uses:\n"
           "            sink:\n"
           "              - collector\n"
           "      subsystems:\n"
           "        inner:\n"
           "          components:\n";
    for (int k = perGroup - 10; k < perGroup; ++k) component(g * perGroup + k, "            ");
    out += "      components:\n";
    for (int k = 0; k < perGroup - 10; ++k) component(g * perGroup + k, "        ");
  }
  return out;
}

// Ten boundaries; of each one's hundred components, eighty are its own and twenty are routed
// through the module's entry, five of those one module further down.
std::string releaseDocument() {
  std::string out =
      "apiVersion: vorlane.dev/v1beta1\n"
      "kind: Release\n"
      "metadata:\n"
      "  name: bench-prod\n"
      "  environment: production\n"
      "  version: 1.0.0\n"
      "  description: the bench release\n"
      "spec:\n"
      "  aggregate: bench\n"
      "  manifest: ./manifest.yaml\n"
      "  parameters:\n"
      "    withData: true\n"
      "  boundaries:\n";
  auto component = [&](int i, const std::string& name, const std::string& indent) {
    const std::string n = num(i);
    out += indent + name + ":\n";
    const std::string in = indent + "  ";
    out += in + "description: deployed service " + n + "\n";
    out += in + "subDirectory: svc-" + n + "\n";
    out += in + "annotations:\n" + in + "  tier: " + (i % 2 ? "gold" : "silver") + "\n";
    out += in + "infra:\n" +
           in + "  replicas: " + num(1 + i % 4) + "\n" +
           in + "  memory: 256Mi\n" +
           in + "  nodeSelector: {pool: general}\n";
    if (i % 2 == 0) {
      out += in + "features:\n" +
             in + "  tls:\n" +
             in + "    infra:\n" +
             in + "      renew: 30d\n";
    }
    out += in + "uses:\n" +
           in + "  db:\n" +
           in + "    primary:\n" +
           in + "      target: data" + num(i % kGroups) + ".main-db\n" +
           in + "      infra:\n" +
           in + "        timeout: 5s\n" +
           in + "      features:\n" +
           in + "        credential:\n" +
           in + "          infra:\n" +
           in + "            rotate: true\n";
  };
  const int perGroup = kComponents / kGroups;
  for (int g = 0; g < kGroups; ++g) {
    const std::string b = num(g);
    out += "    cluster" + b + ":\n"
           "      description: cluster " + b + "\n"
           "      directory: out/{{ .boundary_name }}\n"
           "      syncWave: " + num(g - 2) + "\n"
           "      annotations:\n"
           "        region: eu-" + b + "\n"
           "      features:\n"
           "        mesh:\n"
           "          type: core/mesh\n"
           "          infra:\n"
           "            mtls: true\n"
           "          uses:\n"
           "            ca:\n"
           "              - vault\n"
           "      components:\n";
    for (int k = 0; k < perGroup - 20; ++k) component(g * perGroup + k, "svc-" + num(g * perGroup + k), "        ");
    out += "      aggregates:\n"
           "        data" + b + ":\n"
           "          components:\n";
    for (int k = perGroup - 20; k < perGroup - 5; ++k) component(g * perGroup + k, "db-" + num(k), "            ");
    out += "          aggregates:\n"
           "            queue:\n"
           "              components:\n";
    for (int k = perGroup - 5; k < perGroup; ++k) component(g * perGroup + k, "broker-" + num(k), "                ");
  }
  return out;
}

template <class F>
double bestSeconds(int rounds, F f) {
  double best = 1e30;
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

template <class T>
double decodeSeconds(const std::string& text, int rounds, T& last) {
  return bestSeconds(rounds, [&] {
    T v{};
    if (vorlane::Error err = vorlane::record::UnmarshalYAML(text, v)) {
      std::fprintf(stderr, "bench_aggregate: %s\n", err.Text().c_str());
      std::exit(1);
    }
    last = std::move(v);
  });
}

size_t componentCount(const vorlane::types::Aggregate& a) {
  return vorlane::types::Normalize(a).ComponentInstances().size();
}

size_t componentCount(const vorlane::types::Release& r) {
  size_t n = 0;
  r.Spec.Boundaries.All([&](const std::string&, const vorlane::types::Boundary& b) {
    n += vorlane::types::BoundaryComponentDeclarations(b).size();
    return true;
  });
  return n;
}

#ifdef VORLANE_YAMLUNTYPED_ORACLE
// The oracle's best time for one decode of the text, in seconds; negative when it did not run.
double oracleSeconds(const std::string& text, int rounds) {
  const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  const std::string file = dir + "/bench_aggregate.yaml";
  std::ofstream(file) << text;
  const std::string cmd = std::string(VORLANE_YAMLUNTYPED_ORACLE) + " bench " + std::to_string(rounds) + " < " + file;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(file.c_str());
  long long ns = 0, values = 0;
  if (std::sscanf(out.c_str(), "%lld %lld", &ns, &values) != 2 || ns <= 0) return -1;
  return static_cast<double>(ns) / 1e9;
}
#endif

template <class T>
void run(const char* kind, const std::string& text, double& oursTotal, double& theirsTotal) {
  constexpr int kRounds = 30;
  T last{};
  const double ours = decodeSeconds(text, kRounds, last);
  const size_t components = componentCount(last);
  if (components != kComponents) {
    std::fprintf(stderr, "bench_aggregate: %s decoded %zu components, want %d\n", kind, components, kComponents);
    std::exit(1);
  }
  std::printf("%s: %.1f KB, %zu components: vorlane %.2f ms", kind, double(text.size()) / 1024, components, 1e3 * ours);
  oursTotal += ours;
#ifdef VORLANE_YAMLUNTYPED_ORACLE
  const double theirs = oracleSeconds(text, kRounds);
  if (theirs < 0) {
    std::printf("; yaml.v3: the oracle did not run\n");
    theirsTotal = -1;
    return;
  }
  std::printf(", yaml.v3 untyped %.2f ms, ratio %.2f\n", 1e3 * theirs, theirs / ours);
  if (theirsTotal >= 0) theirsTotal += theirs;
#else
  std::printf("\n");
  theirsTotal = -1;
#endif
}

}  // namespace

int main() {
  vorlane::errors::Init();
  vorlane::types::Init();
  double ours = 0, theirs = 0;
  run<vorlane::types::Aggregate>("Aggregate", aggregateDocument(), ours, theirs);
  run<vorlane::types::Release>("Release", releaseDocument(), ours, theirs);
  if (theirs > 0) {
    std::printf("ratio yaml.v3/vorlane, both documents: %.2f (above 1: faster than yaml.v3 untyped)\n", theirs / ours);
  }
  return 0;
}
