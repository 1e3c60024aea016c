// bench_template: parses and renders a template that ranges over 10 000 records with
// conditionals, variables and function calls, and has Go's text/template do the same on the same
// text and data (the oracle program, timed inside itself); prints both times and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/template/lib.h"
#include "platform/template/template.h"

namespace {

using vorlane::tmpl::Value;

const char kTemplate[] = R"({{- range $i, $r := .records}}
{{- if and $r.active (gt $r.score 50)}}
{{ $i }}: {{ $r.name | printf "%-14s" }} {{ index $r.tags 0 }} score={{ $r.score }} ratio={{ printf "%.2f" $r.ratio }}
{{- if eq $r.kind "a" }} A{{ else if eq $r.kind "b" }} B{{ else }} other{{ end }}
{{- with $r.owner }} owner={{ .name }} <{{ html .email }}>{{ end }}
{{- range $r.tags }} #{{ . }}{{ end }}
{{- else }}
{{ $i }}: skipped {{ len $r.tags }} {{ urlquery $r.name }} {{ or $r.note "no note" }}
{{- " " }}{{ $r.name | upper | trunc 9 }} {{ $r.tags | join "," }} {{ default "none" $r.note | quote }} {{ add $r.score 1 }}
{{- end }}
{{- end }}
total={{ len .records }} first={{ (index .records 0).name }}
)";

struct Data {
  std::string json;
  Value value;
};

Data makeData(int n) {
  std::mt19937_64 rng(11);
  const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  const char* kinds[] = {"a", "b", "c"};
  std::string json = "{\"records\":[";
  std::vector<Value> records;
  for (int i = 0; i < n; ++i) {
    std::string name = std::string(words[rng() % 8]) + " " + std::to_string(i);
    bool active = rng() % 4 != 0;
    int64_t score = static_cast<int64_t>(rng() % 100);
    double ratio = static_cast<double>(rng() % 10000) / 7.0;
    std::string kind = kinds[rng() % 3];
    int ntags = 1 + static_cast<int>(rng() % 3);
    bool owner = rng() % 2 == 0;
    bool note = rng() % 3 == 0;
    std::string ratioText = vorlane::Sprintf("%v", ratio);
    if (ratioText.find_first_of(".e") == std::string::npos) ratioText += ".0";  // stays a float for Go
    if (i > 0) json += ",";
    json += "{\"name\":\"" + name + "\",\"active\":" + (active ? "true" : "false") +
            ",\"score\":" + std::to_string(score) + ",\"ratio\":" + ratioText +
            ",\"kind\":\"" + kind + "\",\"tags\":[";
    std::map<std::string, Value, std::less<>> rec;
    std::vector<Value> tags;
    for (int t = 0; t < ntags; ++t) {
      std::string tag = words[rng() % 8];
      json += (t ? ",\"" : "\"") + tag + "\"";
      tags.push_back(Value::String(tag));
    }
    json += "]";
    if (owner) {
      std::string oname = "owner" + std::to_string(i % 97);
      std::string email = oname + "@example.com&<x>";
      json += ",\"owner\":{\"name\":\"" + oname + "\",\"email\":\"" + email + "\"}";
      rec["owner"] = Value::Map(std::map<std::string, Value, std::less<>>{{"name", Value::String(oname)},
                                                                          {"email", Value::String(email)}});
    } else {
      json += ",\"owner\":null";
      rec["owner"] = Value::Nil();
    }
    if (note) {
      json += ",\"note\":\"see " + std::to_string(i) + "\"";
      rec["note"] = Value::String("see " + std::to_string(i));
    }
    json += "}";
    rec["name"] = Value::String(name);
    rec["active"] = Value::Bool(active);
    rec["score"] = Value::Int(score);
    rec["ratio"] = Value::Float(ratio);
    rec["kind"] = Value::String(kind);
    rec["tags"] = Value::List(std::move(tags));
    records.push_back(Value::Map(std::move(rec)));
  }
  json += "]}";
  Value root = Value::Map(std::map<std::string, Value, std::less<>>{{"records", Value::List(std::move(records))}});
  return {std::move(json), std::move(root)};
}

}  // namespace

int main() {
  constexpr int kRecords = 10000;
  constexpr int kRounds = 20;
  Data data = makeData(kRecords);

  size_t size = 0;
  std::string first;
  double best = 1e30, total = 0;
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    vorlane::tmpl::Template t("bench");
    t.Funcs(vorlane::tmpl::LibraryFuncs());
    if (vorlane::Error err = t.Parse(kTemplate)) {
      std::fprintf(stderr, "parse: %s\n", err.Text().c_str());
      return 1;
    }
    std::string out;
    if (vorlane::Error err = t.Execute(out, data.value)) {
      std::fprintf(stderr, "execute: %s\n", err.Text().c_str());
      return 1;
    }
    auto t1 = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    best = std::min(best, s);
    total += s;
    size = out.size();
    if (r == 0) first = std::move(out);
  }
  std::printf("ours: %.2f ms per parse and render (best %.2f ms), %zu bytes out\n", 1e3 * total / kRounds,
              1e3 * best, size);

#ifdef VORLANE_TEMPLATE_ORACLE
  const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  const std::string tmplFile = dir + "/bench_template.tmpl", dataFile = dir + "/bench_template.json";
  std::ofstream(tmplFile) << kTemplate;
  std::ofstream(dataFile) << data.json;
  const std::string cmd =
      std::string(VORLANE_TEMPLATE_ORACLE) + " -sprig -template-file " + tmplFile + " -data-file " + dataFile;
  auto runOracle = [](const std::string& c) {
    std::string out;
    if (FILE* p = popen(c.c_str(), "r")) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  };
  // The outputs must agree before the times mean anything.
  const std::string theirs = runOracle(cmd);
  const std::string timing = theirs == first ? runOracle(cmd + " -bench " + std::to_string(kRounds)) : "";
  std::remove(tmplFile.c_str());
  std::remove(dataFile.c_str());
  if (theirs != first) {
    std::ofstream(dir + "/bench_template.ours.txt") << first;
    std::ofstream(dir + "/bench_template.go.txt") << theirs;
    std::printf("go: output differs (%zu bytes against our %zu); both are in %s/bench_template.*.txt\n",
                theirs.size(), first.size(), dir.c_str());
    return 1;
  }
  long long goNs = 0, goSize = 0;
  if (std::sscanf(timing.c_str(), "%lld %lld", &goNs, &goSize) != 2 || goNs == 0) {
    std::printf("go: the oracle did not run\n");
    return 0;
  }
  double goMs = static_cast<double>(goNs) / 1e6;
  std::printf("go text/template: %.2f ms per parse and render\n", goMs);
  std::printf("ratio (go / ours): %.2fx\n", goMs / (1e3 * total / kRounds));
#endif
  return 0;
}
