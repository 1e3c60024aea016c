// bench_yaml: parses a 20 MB stream of Kubernetes-style manifests into node trees, and has
// libfyaml build its document trees from the same bytes; prints both times and their ratio.

#include <libfyaml.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/yaml/parse.h"

namespace {

std::string manifests(size_t targetBytes) {
  std::string out;
  out.reserve(targetBytes + 4096);
  for (int i = 0; out.size() < targetBytes; i++) {
    std::string n = std::to_string(i);
    out += "---\n"
           "# Deployment " + n + "\n"
           "apiVersion: apps/v1\n"
           "kind: Deployment\n"
           "metadata:\n"
           "  name: service-" + n + "\n"
           "  namespace: team-" + std::to_string(i % 17) + "\n"
           "  labels:\n"
           "    app.kubernetes.io/name: service-" + n + "\n"
           "    app.kubernetes.io/part-of: \"platform\"\n"
           "  annotations:\n"
           "    vorlane.dev/revision: '" + std::to_string(i * 7 % 1000) + "'\n"
           "spec:\n"
           "  replicas: " + std::to_string(1 + i % 5) + "\n"
           "  selector:\n"
           "    matchLabels: {app: service-" + n + ", tier: backend}\n"
           "  template:\n"
           "    spec:\n"
           "      containers:\n"
           "        - name: main\n"
           "          image: registry.example.com/team/service:1." + std::to_string(i % 40) + ".0\n"
           "          args: [\"--port=8080\", \"--verbose\", --workers=4]\n"
           "          ports:\n"
           "            - containerPort: 8080\n"
           "              protocol: TCP\n"
           "          env:\n"
           "            - name: CONFIG\n"
           "              value: |\n"
           "                listen: 0.0.0.0:8080\n"
           "                timeout: 30s\n"
           "            - name: ENABLED\n"
           "              value: \"true\"\n"
           "          resources:\n"
           "            limits: {cpu: 500m, memory: 256Mi}\n"
           "            requests:\n"
           "              cpu: 100m   # baseline\n"
           "              memory: 64Mi\n";
  }
  return out;
}

// Processor time, not wall time: on a shared machine a pinned run still waits its turn, and that
// wait belongs to neither parser.
template <class F>
double cpuSeconds(F f) {
  std::clock_t t0 = std::clock();
  f();
  return double(std::clock() - t0) / CLOCKS_PER_SEC;
}

}  // namespace

int main() {
  const std::string input = manifests(20u << 20);
  size_t oursDocs = 0, theirDocs = 0;
  auto oursRound = [&] {
    auto docs = vorlane::yaml::ParseStream(input);
    if (!docs) {
      std::fprintf(stderr, "bench_yaml: %s\n", docs.error().Text().c_str());
      std::exit(1);
    }
    oursDocs = docs->size();
  };
  auto theirsRound = [&] {
    fy_parse_cfg cfg{};
    cfg.flags = FYPCF_QUIET;
    fy_parser* fyp = fy_parser_create(&cfg);
    fy_parser_set_string(fyp, input.data(), input.size());
    std::vector<fy_document*> docs;
    while (fy_document* fyd = fy_parse_load_document(fyp)) docs.push_back(fyd);
    theirDocs = docs.size();
    for (fy_document* fyd : docs) fy_parse_document_destroy(fyp, fyd);
    fy_parser_destroy(fyp);
  };
  // Rounds alternate so that a change in the machine's load falls on both parsers alike; the best
  // round of each counts.
  double ours = 1e30, theirs = 1e30;
  for (int r = 0; r < 5; r++) {
    ours = std::min(ours, cpuSeconds(oursRound));
    theirs = std::min(theirs, cpuSeconds(theirsRound));
  }
  std::printf("yaml parse %.1f MB, %zu documents: vorlane %.3fs, libfyaml %.3fs (%zu documents)\n",
              double(input.size()) / (1 << 20), oursDocs, ours, theirs, theirDocs);
  std::printf("ratio libfyaml/vorlane: %.2f (above 1: faster than libfyaml)\n", theirs / ours);
  return 0;
}
