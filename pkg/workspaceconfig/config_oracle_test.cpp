// Config through yaml.v3 (build/oracles/yamlrecord, target "config", which mirrors the record
// and its yaml tags in Go): a stream of layer documents decoded one over another from the
// built-in defaults gives the same record, written as the same bytes, and the same error texts.
// This decode-over-an-existing-value rule is what the configuration layers rest on: keys written
// replace, blocks merge key by key, lists replace whole, null clears, keys not written stay.
//
// Known departures: none in these cases. Free-form plug-in settings keep their written key order
// here, where Go's map writes them sorted; the cases write them sorted.

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/strings.h"
#include "platform/record/yaml.h"

namespace vorlane::workspaceconfig {
namespace {

void part(std::string& out, const std::string& s) { out += std::to_string(s.size()) + "\n" + s; }

std::string ours(const std::string& input, int indent) {
  std::string out;
  auto docs = yaml::ParseStream(input);
  if (!docs) {
    part(out, "parse error\n" + docs.error().Text());
    return out;
  }
  Config c = Defaults();
  for (const auto& d : *docs) {
    Error err = record::DecodeYAML(*d, c);
    // Type names in messages carry the package: ours is workspaceconfig, the mirror's main.
    part(out, err ? strings::ReplaceAll(err.Text(), "workspaceconfig.", "main.") : "");
  }
  auto text = record::MarshalYAML(c, indent);
  part(out, text ? "ok\n" + *text : "error\n" + text.error().Text());
  return out;
}

std::vector<std::string> runOracle(const std::string& input, size_t count) {
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/yamlrecord", input);
  std::vector<std::string> answers;
  if (!out) return answers;
  size_t pos = 0;
  while (pos < out->size()) {
    size_t nl = out->find('\n', pos);
    if (nl == std::string::npos) break;
    size_t len = 0;
    std::from_chars(out->data() + pos, out->data() + nl, len);
    answers.push_back(out->substr(nl + 1, len));
    pos = nl + 1 + len;
  }
  if (answers.size() != count) answers.clear();
  return answers;
}

std::string everyKey() {
  std::ifstream in(VORLANE_SOURCE_DIR "/pkg/workspaceconfig/testdata/every-key.yaml", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ConfigOracle, LayersDecodeOverTheDefaultsAsYAMLv3Does) {
  struct Case {
    std::string name, stream;
  };
  const std::vector<Case> cases = {
      {"nothing written", ""},
      {"an empty document", "---\n"},
      {"every key", everyKey()},
      {"every key, then an empty mapping", everyKey() + "---\n{}\n"},
      {"a key written replaces", "offline: true\nauto_pull: true\n---\noffline: false\n"},
      {"a key not written stays", "default_registry: a.example.com\n---\nauto_pull: true\n"},
      {"blocks merge key by key",
       "mcp: {transport: http, limits: {max_concurrent_requests: 3}}\n---\nmcp: {limits: {max_body_bytes: 10}}\n"},
      {"nested blocks merge", "lint: {publishing_discipline: {allow_dynamic_refs: true}}\n---\n"
                              "lint: {publishing_discipline: {allow_id_overrides: true}}\n"},
      {"lists replace whole",
       "registries: [{host: a.example.com, name: a}, {host: b.example.com}]\n---\nregistries: [{host: c.example.com}]\n"},
      {"an empty list replaces too", "plugins: {governance: [{uri: g, role: ir-verdict}]}\n---\nplugins: {governance: []}\n"},
      {"a list entry starts afresh",
       "plugins: {linter: [{uri: l, function: f, with: {sources: [a]}}]}\n---\nplugins: {linter: [{uri: m}]}\n"},
      {"null clears a list", "workspace: {catalog_dirs: [a], catalog_dirs_append: [b]}\n---\n"
                             "workspace: {catalog_dirs: null, catalog_dirs_append: ~}\n"},
      {"an absent list and an empty one", "workspace: {catalog_dirs: []}\nmcp: {announce_tools: []}\n"},
      {"null clears an optional block",
       "mcp: {authorization: {trusted_proxy: {principal_header: X-User}}}\n---\n"
       "mcp: {authorization: {trusted_proxy: null, issuer: i}}\n"},
      {"null on a text or a block leaves it", "default_registry: a.example.com\nbuild: {yaml_indent: 4}\n---\n"
                                              "default_registry: null\nbuild: null\nserve: ~\n"},
      {"releases are read whole",
       "workspace: {releases: {r1.yaml: {catalog_dirs: [a]}, r2.yaml: {catalog_dirs_append: [b]}}}\n---\n"
       "workspace: {releases: {r3.yaml: {catalog_dirs: []}, r1.yaml: {}}}\n"},
      {"releases stay when the block does not name them",
       "workspace: {releases: {r.yaml: {catalog_dirs: [x]}}}\n---\nworkspace: {catalog_dirs: [c]}\n"},
      {"signing keys merge, kinds replace", "signing: {rekor_url: https://r.example.com, kinds: [Component]}\n---\n"
                                            "signing: {required: true, kinds: [Plugin, Recipe]}\n"},
      {"registry signing written only when set",
       "registries: [{host: a.example.com, signing: {}}, {host: b.example.com, signing: {required: true}}]\n"},
      {"settings and with", "plugins: {governance: [{uri: g, role: label-transform, with: {settings: "
                            "{a: 1, b: [x, y], c: {d: true}}}}, {uri: h, with: {}}]}\n"},
      {"anchors, aliases and merge keys",
       "base: &b {max_entries: 5}\nparse_cache: {<<: *b, max_bytes: 7}\nconcurrency: &c {pool_size: 9}\n"},
      {"unknown keys are ignored", "nope: 1\nmcp: {what: 2, limits: {ever: 3}}\n"},
      {"a text where a boolean belongs", "offline: maybe\nauto_pull: true\n"},
      {"a list where a block belongs", "build: [1]\nserve: {build_on_inspect: true}\n"},
      {"a number out of range", "compiled_module_cache: {max_bytes: 99999999999999999999}\n"},
      {"a key written twice", "offline: true\noffline: false\n"},
      {"layers after a bad one still apply", "concurrency: {pool_size: x}\n---\nconcurrency: {pool_size: 2}\n"},
      {"block scalars and quoting", "artifact_cache_dir: \"yes\"\nbuild: {authoring_release: '01'}\n"
                                    "registries: [{host: h.example.com, public_key: \"a\\nb\\n\"}]\n"},
  };
  std::string request;
  std::vector<std::pair<const Case*, int>> runs;
  for (const auto& c : cases) {
    for (int indent : {2, 4}) {
      request += "config " + std::to_string(indent) + " " + std::to_string(c.stream.size()) + "\n" + c.stream;
      runs.emplace_back(&c, indent);
    }
  }
  const std::vector<std::string> want = runOracle(request, runs.size());
  ASSERT_EQ(want.size(), runs.size()) << "the reference program build/oracles/yamlrecord did not run";
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& [c, indent] = runs[i];
    EXPECT_EQ(ours(c->stream, indent), want[i]) << c->name << " (indentation " << indent << "):\n" << c->stream;
  }
}

}  // namespace
}  // namespace vorlane::workspaceconfig
