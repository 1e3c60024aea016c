// bench_parsers: parse throughput of the carried json, yaml, jsonc, toml and hcl parsers on a few-MB input, each
// run as the parser socket runs it (request in CBOR, load and describe through the caching loader,
// the parse export, the reply decoded), against nlohmann-json and simdjson for json and libfyaml
// for yaml building their trees from the same bytes, the json guest for jsonc (on the text
// without comments), Python's tomllib for toml and hcl/v2's native parser (the reference program
// tools/oracles/hcl) for hcl. The calling layer's share is what a call
// costs that moves the same request and a tiny reply without parsing (a format the parser does
// not serve), with the host's own encoding and decoding, over the whole parse.

#include <libfyaml.h>
#include <simdjson.h>
#ifdef HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "internal/startup/startup.h"
#include "internal/wasm/embedded/embedded.h"
#include "internal/wasm/gate.h"
#include "internal/wasm/guestoutput.h"
#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/parse.h"
#include "platform/os/context.h"

using namespace vorlane;

namespace {

template <class F>
double bestSeconds(int rounds, F f) {
  double best = 1e30;
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_parsers: %s\n", what.c_str());
  std::exit(1);
}

std::string jsonInput(size_t target) {
  std::string out = "[";
  for (int i = 0; out.size() < target; ++i) {
    const std::string n = std::to_string(i);
    if (i) out += ",";
    out += R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"service-)" + n +
           R"(","labels":{"app.kubernetes.io/name":"service-)" + n +
           R"(","tier":"backend"}},"spec":{"replicas":)" + std::to_string(1 + i % 5) +
           R"(,"template":{"spec":{"containers":[{"name":"main","image":"registry.example.com/team/service:1.)" +
           std::to_string(i % 40) +
           R"(.0","args":["--port=8080","--verbose"],"ports":[{"containerPort":8080,"protocol":"TCP"}],)"
           R"("resources":{"limits":{"cpu":"500m","memory":"256Mi"},"requests":{"cpu":0.1,"memory":"64Mi"}},)"
           R"("env":[{"name":"CONFIG","value":"listen: 0.0.0.0:8080\ntimeout: 30s\n"},{"name":"ENABLED","value":true}]}]}}}})";
  }
  return out + "]";
}

std::string yamlInput(size_t target) {
  std::string out;
  for (int i = 0; out.size() < target; ++i) {
    const std::string n = std::to_string(i);
    out += "---\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: service-" + n +
           "\n  labels:\n    app.kubernetes.io/name: service-" + n +
           "\n    tier: backend\nspec:\n  replicas: " + std::to_string(1 + i % 5) +
           "\n  template:\n    spec:\n      containers:\n        - name: main\n"
           "          image: registry.example.com/team/service:1." + std::to_string(i % 40) +
           ".0\n          args: [\"--port=8080\", --verbose]\n          ports:\n            - containerPort: 8080\n"
           "              protocol: TCP\n          resources:\n            limits: {cpu: 500m, memory: 256Mi}\n"
           "            requests:\n              cpu: 100m   # baseline\n              memory: 64Mi\n"
           "          env:\n            - name: CONFIG\n              value: |\n                listen: 0.0.0.0:8080\n"
           "                timeout: 30s\n";
  }
  return out;
}

std::string tomlInput(size_t target) {
  std::string out = "title = \"services\"\n";
  for (int i = 0; out.size() < target; ++i) {
    const std::string n = std::to_string(i);
    out += "\n[[service]]\nname = \"service-" + n + "\"\nreplicas = " + std::to_string(1 + i % 5) +
           "\nimage = 'registry.example.com/team/service:1." + std::to_string(i % 40) +
           ".0'\nargs = [\"--port=8080\", \"--verbose\"]  # flags\nlabels = { tier = \"backend\", app.name = \"service-" +
           n + "\" }\nstarted = 1979-05-27T07:32:00Z\n[service.resources]\ncpu = 0.5\nmemory = 268_435_456\n";
  }
  return out;
}

// A Terraform module: resources with nested and repeated blocks, references, calls, templates and
// heredocs.
std::string hclInput(size_t target) {
  std::string out = "terraform {\n  required_version = \">= 1.5\"\n}\n";
  for (int i = 0; out.size() < target; ++i) {
    const std::string n = std::to_string(i);
    out += "resource \"aws_instance\" \"web_" + n + "\" {\n  ami           = \"ami-" + n +
           "\"\n  instance_type = var.size == \"big\" ? \"m5.large\" : \"t3.micro\"\n  count         = " +
           std::to_string(1 + i % 3) + "\n  tags = merge(local.tags, {\n    Name = \"web-${count.index}\"\n    Tier = \"backend\"\n  })\n"
           "  ebs_block_device {\n    device_name = \"/dev/sdb\"\n    volume_size = 20\n  }\n"
           "  ebs_block_device {\n    device_name = \"/dev/sdc\"\n    encrypted   = true\n  }\n"
           "  ports = [80, 443, 8080] # served\n  user_data = <<-EOT\n    #!/bin/sh\n    echo ${var.greeting}\n  EOT\n}\n";
  }
  return out;
}

// hcl/v2 parsing the same bytes (tools/oracles/hcl, mode "time"): best of five, start-up and
// reading excluded.
double hclv2Seconds(const std::string& input) {
#ifdef VORLANE_HCL_ORACLE
  char path[] = "/tmp/vorlane-bench-hcl-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) die("temporary file");
  const std::string header = "time " + std::to_string(input.size()) + "\n";
  if (write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()) ||
      write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    die("write temporary file");
  }
  close(fd);
  FILE* p = popen((std::string(VORLANE_HCL_ORACLE) + " < " + path).c_str(), "r");
  if (!p) die("the hcl reference program");
  size_t length = 0;
  double seconds = 0;
  if (std::fscanf(p, "%zu\n%lf", &length, &seconds) != 2) die("the hcl reference program gave no time");
  pclose(p);
  unlink(path);
  return seconds;
#else
  (void)input;
  return 0;
#endif
}

// Python's tomllib building its value from the same bytes, best of five, interpreter start-up
// and file reading excluded.
double tomllibSeconds(const std::string& input) {
  char path[] = "/tmp/vorlane-bench-toml-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) die("temporary file");
  if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) die("write temporary file");
  close(fd);
  const std::string cmd = std::string("/usr/bin/python3 -c 'import sys,time,tomllib\n"
                                      "t=open(sys.argv[1]).read()\nb=1e9\n"
                                      "for _ in range(5):\n s=time.perf_counter(); tomllib.loads(t); b=min(b,time.perf_counter()-s)\n"
                                      "print(b)' ") + path;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) die("python3");
  double seconds = 0;
  if (std::fscanf(p, "%lf", &seconds) != 1) die("tomllib gave no time");
  pclose(p);
  unlink(path);
  return seconds;
}

struct socketTimes {
  double full = 0;     // encode, load and describe, parse, decode, close
  double calling = 0;  // the same path with a request the parser refuses at once
  size_t treeBytes = 0;
};

socketTimes measure(const std::string& name, const std::string& input, const std::string& options) {
  const std::string uri = "parser/" + name;
  auto module = wasm::embedded::Lookup(uri);
  if (!module) die("not carried: " + uri);
  wasm::PluginSpec spec;
  spec.Name = uri;
  spec.PluginType = "parser";
  spec.Bytes = *module;
  spec.MaxMemoryPages = name == "json" ? 16384 : 4096;
  spec.TimeoutMs = 300000;
  const os::Context ctx = os::Background();
  const wasm::Loader loader = wasm::NewCachingLoaderFromContext(ctx, nullptr);
  auto run = [&](const std::string& format) {
    abi::ParseInput in;
    in.Format = format;
    in.Bytes = Bytes(input.begin(), input.end());
    in.Options.Text = options;
    auto request = abi::EncodeCBOR(in);
    if (!request) die(request.error().Text());
    auto described = loader.LoadAndDescribe(ctx, spec);
    if (!described) die(described.error().Text());
    auto reply = wasm::InvokeExport(ctx, *described->Loaded, wasm::ParseExport(), *request, described->Record);
    if (!reply) die(reply.error().Text());
    abi::ParseOutput out;
    if (Error err = wasm::DecodeGuestOutputCBOR("parse", *reply, out)) die(err.Text());
    (void)described->Loaded->Close(ctx);
    if (format == name && (!out.Error.empty() || out.Tree.Text == "null")) die(uri + ": the parse did not give a tree");
    return out.Tree.Text.size();
  };
  run(name);  // compiles once
  socketTimes t;
  t.full = bestSeconds(5, [&] { t.treeBytes = run(name); });
  t.calling = bestSeconds(5, [&] { run("none"); });
  return t;
}

void report(const char* what, double mb, const socketTimes& t, const std::vector<std::pair<std::string, double>>& peers) {
  std::printf("%s, %.1f MB: guest %.3fs (%.1f MB/s), calling layer %.3fs = %.0f%% of the parse\n", what, mb, t.full,
              mb / t.full, t.calling, 100.0 * t.calling / t.full);
  for (const auto& [peer, s] : peers) {
    std::printf("  %s %.3fs (%.1f MB/s): guest/%s time ratio %.1f\n", peer.c_str(), s, mb / s, peer.c_str(), t.full / s);
  }
}

}  // namespace

int main() {
  startup::Run();
  {
    const std::string input = jsonInput(4u << 20);
    const double mb = double(input.size()) / (1 << 20);
    const socketTimes t = measure("json", input, "");
    std::vector<std::pair<std::string, double>> peers;
#ifdef HAVE_NLOHMANN
    size_t sink = 0;
    peers.emplace_back("nlohmann", bestSeconds(5, [&] { sink += nlohmann::json::parse(input).size(); }));
#endif
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(input);
    peers.emplace_back("simdjson", bestSeconds(5, [&] {
                         simdjson::dom::element e;
                         if (parser.parse(padded).get(e)) die("simdjson refused the input");
                       }));
    report("json", mb, t, peers);
  }
  {
    const std::string input = yamlInput(4u << 20);
    const double mb = double(input.size()) / (1 << 20);
    const socketTimes t = measure("yaml", input, R"({"documents":"all"})");
    const double fy = bestSeconds(5, [&] {
      fy_parse_cfg cfg{};
      cfg.flags = FYPCF_QUIET;
      fy_parser* fyp = fy_parser_create(&cfg);
      fy_parser_set_string(fyp, input.data(), input.size());
      std::vector<fy_document*> docs;
      while (fy_document* fyd = fy_parse_load_document(fyp)) docs.push_back(fyd);
      for (fy_document* fyd : docs) fy_parse_document_destroy(fyp, fyd);
      fy_parser_destroy(fyp);
    });
    report("yaml", mb, t, {{"libfyaml", fy}});
  }
  {
    // jsonc against the json guest on the same text without its comments and trailing commas.
    const std::string plain = jsonInput(4u << 20);
    std::string input;
    input.reserve(plain.size() * 2);
    for (size_t i = 0; i < plain.size(); ++i) {
      input.push_back(plain[i]);
      if (plain[i] == '}' && i + 1 < plain.size() && plain[i + 1] == ',') input += " // next\n";
      if (plain[i] == '[' && i + 1 < plain.size() && plain[i + 1] == '{') input += "/* items */";
    }
    const double mb = double(input.size()) / (1 << 20);
    const socketTimes t = measure("jsonc", input, "");
    const socketTimes json = measure("json", plain, "");
    report("jsonc", mb, t, {{"json guest", json.full}});
  }
  {
    const std::string input = tomlInput(4u << 20);
    const double mb = double(input.size()) / (1 << 20);
    const socketTimes t = measure("toml", input, "");
    report("toml", mb, t, {{"tomllib", tomllibSeconds(input)}});
  }
  {
    const std::string input = hclInput(4u << 20);
    const double mb = double(input.size()) / (1 << 20);
    const socketTimes t = measure("hcl", input, "");
    const double v2 = hclv2Seconds(input);
    if (v2 > 0) {
      report("hcl", mb, t, {{"hcl/v2", v2}});
    } else {
      report("hcl", mb, t, {});
    }
  }
  return 0;
}
