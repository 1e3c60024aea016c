// The YAML codec of records against gopkg.in/yaml.v3 (build/oracles/yamlrecord): generated
// documents, decoded one after another into the same value and then written back, must give the
// same error texts and the same bytes. The records mirror the Go types of the oracle; they live
// in a namespace named like its package so that type names in messages agree.
//
// Known departures: none in what is generated. The reference crashes where a merged mapping's
// parent has a collection as a key; such cases are not generated.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "platform/record/yaml.h"

namespace vorlane::main {

struct Port {
  std::string Name;
  int64_t Number = 0;
};

struct Spec {
  std::string Name;
  std::vector<std::string> Tags;
  std::vector<Port> Ports;
  std::vector<std::shared_ptr<Port>> Pins;
  std::map<std::string, std::string> Labels;
  std::map<std::string, int64_t> Counts;
  std::map<std::string, Port> Nested;
  std::optional<Port> Main;
  Port Inner;
  bool Enabled = false;
  std::vector<bool> Flags;
  int8_t Small = 0;
  uint16_t Short = 0;
  int64_t Wide = 0;
  uint64_t Big = 0;
  double Ratio = 0;
  float Narrow = 0;
  Bytes Data;
  std::optional<std::string> Maybe;
  std::string Secret;
  std::string Note;
  std::string Plain;
  yaml::Node Raw;
};

}  // namespace vorlane::main

namespace vorlane::record {

template <>
struct Fields<main::Port> {
  static constexpr auto list = fields(field("name", &main::Port::Name), field("port", &main::Port::Number, omitempty));
};

template <>
struct Fields<main::Spec> {
  static constexpr auto list = fields(
      field("name", &main::Spec::Name), field("tags", &main::Spec::Tags, omitempty), field("ports", &main::Spec::Ports, omitempty),
      field("pins", &main::Spec::Pins, omitempty), field("labels", &main::Spec::Labels, omitempty),
      field("counts", &main::Spec::Counts, omitempty), field("nested", &main::Spec::Nested, omitempty),
      field("main", &main::Spec::Main, omitempty), field("inner", &main::Spec::Inner, omitempty),
      field("enabled", &main::Spec::Enabled, omitempty), field("flags", &main::Spec::Flags, omitempty),
      field("small", &main::Spec::Small, omitempty), field("short", &main::Spec::Short, omitempty),
      field("wide", &main::Spec::Wide, omitempty), field("big", &main::Spec::Big, omitempty),
      field("ratio", &main::Spec::Ratio, omitempty), field("narrow", &main::Spec::Narrow, omitempty),
      field("data", &main::Spec::Data, omitempty), field("maybe", &main::Spec::Maybe, omitempty),
      field("secret", &main::Spec::Secret, excluded), field("note", &main::Spec::Note),
      field("Plain", &main::Spec::Plain, yamlKey("plain")), field("raw", &main::Spec::Raw, omitempty));
};

namespace {

void part(std::string& out, const std::string& s) { out += std::to_string(s.size()) + "\n" + s; }

template <class T>
std::string ours(const std::string& input, int indent) {
  std::string out;
  auto docs = yaml::ParseStream(input);
  if (!docs) {
    part(out, "parse error\n" + docs.error().Text());
    return out;
  }
  T v{};
  for (const auto& d : *docs) {
    Error err = DecodeYAML(*d, v);
    part(out, err ? err.Text() : "");
  }
  auto text = MarshalYAML(v, indent);
  part(out, text ? "ok\n" + *text : "error\n" + text.error().Text());
  return out;
}

// Documents over the fixture's keys, right and wrong: scalars of every resolution, tags, lists
// and maps where scalars belong and back, anchors, aliases, merges, repeated keys.
class DocGen {
 public:
  explicit DocGen(uint64_t seed) : state_(seed) {}

  std::string Stream(const std::string& target) {
    std::string out;
    int docs = 1 + static_cast<int>(pick(3));
    for (int d = 0; d < docs; ++d) {
      if (d > 0) out += "---\n";
      anchors_ = 0;  // anchors do not reach into later documents
      if (target == "pins") {
        out += list(1) + "\n";
        continue;
      }
      int keys = 1 + static_cast<int>(pick(6));
      for (int k = 0; k < keys; ++k) {
        std::string key = target == "spec" ? from(kSpecKeys) : from(kInnerKeys);
        out += key + ": " + (target == "nested" && !chance(10) ? portMap(1, true) : valueFor(key, 1)) + "\n";
      }
    }
    return out;
  }

 private:
  static constexpr const char* kSpecKeys[] = {
      "name", "tags", "ports", "pins", "labels", "counts", "nested", "main", "inner", "enabled", "flags",
      "small", "short", "wide", "big", "ratio", "narrow", "data", "maybe", "secret", "note", "plain",
      "Plain", "raw", "unknown", "<<", "name", "tags", "main"};
  static constexpr const char* kInnerKeys[] = {"name", "port", "x", "a", "b", "<<", "1", "'name'", "\"port\""};
  static constexpr const char* kScalars[] = {
      "1", "-1", "0x1F", "0o17", "1_000", "1.5", "-2.7", "1e3", ".inf", "-.inf", ".nan", "300", "-129",
      "65536", "9223372036854775807", "18446744073709551615", "-9223372036854775809", "1e19", "1.8e19",
      "-1.5", "true", "no", "on", "Y", "~", "null", "", "abc", "'quoted'", "\"1\"", "\"dq\\nline\"",
      "!!str 5", "!!int 7", "!!float 2", "!!binary aGk=", "!!bool true", "2001-12-14", "a b", "<<",
      "longer than ten chars", "\"\\u00e9t\\u00e9 \\u00fc ten+\"", "!local v", "'multi\n  line'", "3.4e38",
      "\"\\xff\"", "0.1", "1e-50", "1:30", "'true'", "'y'"};
  static constexpr const char* kFatal[] = {"!!binary '@@'", "!!int x"};

  uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  size_t pick(size_t n) { return next() % n; }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
  template <class T, size_t N>
  const T& from(const T (&pool)[N]) {
    return pool[pick(N)];
  }

  std::string anchored(std::string v) {
    if (!chance(12)) return v;
    return "&a" + std::to_string(anchors_++) + " " + v;
  }
  std::string alias() { return "*a" + std::to_string(pick(anchors_)); }

  std::string scalar() {
    if (chance(1)) return from(kFatal);
    return from(kScalars);
  }
  // An empty plain scalar has no place in a flow collection.
  std::string flowScalar() {
    std::string v = scalar();
    return v.empty() ? "~" : v;
  }

  std::string list(int depth) {
    std::string out = "[";
    int n = static_cast<int>(pick(4));
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      out += chance(70) ? flowScalar() : any(depth + 1);
    }
    return anchored(out + "]");
  }

  std::string portMap(int depth, bool likely) {
    std::string out = "{";
    int n = static_cast<int>(pick(4));
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      std::string key = from(kInnerKeys);
      if (key == "<<" && anchors_ > 0) {
        out += "<<: " + (chance(50) ? alias() : "[" + alias() + ", " + alias() + "]");
        continue;
      }
      out += key + ": ";
      if (key == "name" || key == "'name'") {
        out += likely && chance(80) ? from({"web", "\"x y\"", "'1'", "a"}) : flowScalar();
      } else if (key == "port" || key == "\"port\"") {
        out += likely && chance(70) ? from({"80", "1.9", "-3", "0x10"}) : flowScalar();
      } else {
        out += chance(80) ? flowScalar() : any(depth + 1);
      }
    }
    return anchored(out + "}");
  }

  std::string any(int depth) {
    if (depth > 3) return flowScalar();
    switch (pick(4)) {
      case 0: return list(depth);
      case 1: return portMap(depth, false);
      case 2:
        if (anchors_ > 0) return alias();
        [[fallthrough]];
      default: return flowScalar();
    }
  }

  std::string valueFor(const std::string& key, int depth) {
    if (chance(15)) return any(depth);
    if (key == "<<") return anchors_ > 0 ? alias() : portMap(depth, true);
    if (key == "ports" || key == "pins") {
      std::string out = "[";
      int n = static_cast<int>(pick(3));
      for (int i = 0; i < n; ++i) out += (i > 0 ? ", " : "") + (chance(85) ? portMap(depth + 1, true) : flowScalar());
      return anchored(out + "]");
    }
    if (key == "labels" || key == "counts" || key == "nested") return portMap(depth, key == "nested");
    if (key == "main" || key == "inner" || key == "raw") return portMap(depth, true);
    if (key == "tags" || key == "flags" || key == "data") return list(depth);
    return anchored(scalar());
  }

  template <size_t N>
  std::string from(const char* const (&pool)[N]) {
    return pool[pick(N)];
  }
  std::string from(std::initializer_list<const char*> pool) { return *(pool.begin() + pick(pool.size())); }

  uint64_t state_;
  size_t anchors_ = 0;
};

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

TEST(RecordYamlOracle, GeneratedDocumentsDecodeAndEncodeAsTheReference) {
  constexpr int kCases = 3000;
  constexpr int kIndents[] = {0, 2, 3};
  constexpr const char* kTargets[] = {"spec", "spec", "spec", "counts", "pins", "nested"};
  DocGen gen(20250214);
  struct Case {
    std::string target, input;
    int indent;
  };
  std::vector<Case> cases;
  std::string request;
  for (int i = 0; i < kCases; ++i) {
    Case c{kTargets[i % std::size(kTargets)], "", kIndents[i % std::size(kIndents)]};
    c.input = gen.Stream(c.target);
    request += c.target + " " + std::to_string(c.indent) + " " + std::to_string(c.input.size()) + "\n" + c.input;
    cases.push_back(std::move(c));
  }
  std::vector<std::string> want = runOracle(request, cases.size());
  ASSERT_EQ(want.size(), cases.size()) << "the reference program build/oracles/yamlrecord did not run";
  int panics = 0, typeErrors = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (want[i].starts_with("panic\n")) {
      ++panics;
      continue;
    }
    if (want[i].find("unmarshal errors") != std::string::npos) ++typeErrors;
    std::string got;
    if (c.target == "spec") got = ours<main::Spec>(c.input, c.indent);
    if (c.target == "counts") got = ours<std::map<std::string, int64_t>>(c.input, c.indent);
    if (c.target == "pins") got = ours<std::vector<std::shared_ptr<main::Port>>>(c.input, c.indent);
    if (c.target == "nested") got = ours<std::map<std::string, main::Spec>>(c.input, c.indent);
    EXPECT_EQ(got, want[i]) << "case " << i << " (" << c.target << ", indentation " << c.indent << "):\n" << c.input;
  }
  EXPECT_EQ(panics, 0);
  EXPECT_GT(typeErrors, kCases / 10);  // the generator does reach the error paths
}

}  // namespace
}  // namespace vorlane::record
