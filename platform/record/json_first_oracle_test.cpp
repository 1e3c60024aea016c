// Reading one first value with unknown members refused, against Go's json.Decoder with
// DisallowUnknownFields (tools/oracles/json, mode "first"): both sides read the same inputs,
// hand-written and generated, and must agree on accepting (and on what was read) or refusing
// (and on the message).
//
// Two known departures are normalised, not compared: a syntax error's text carries " at byte
// offset N" in ours (the offset itself is compared: ours is that of the offending byte, Go's
// counts it in, one more), and our type-mismatch message says
// "into field" where Go says "into Go struct field"; the mismatch's parts are compared instead.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hex.h"
#include "platform/record/json.h"
#include "platform/testsupport/peer.h"

namespace vorlane::record {

struct ProbeItem {
  std::string Name;
  int N = 0;
};

struct Probe {
  bool Flag = false;
  std::string Text;
  std::vector<ProbeItem> Items;
  std::map<std::string, std::string> Tags;
};

template <>
struct Fields<ProbeItem> {
  static constexpr auto list = fields(field("name", &ProbeItem::Name), field("n", &ProbeItem::N));
};

template <>
struct Fields<Probe> {
  static constexpr auto list = fields(field("flag", &Probe::Flag), field("text", &Probe::Text),
                                      field("items", &Probe::Items), field("tags", &Probe::Tags));
};

namespace {

const std::string kOracle = VORLANE_BINARY_DIR "/oracles/json";

std::string afterDot(std::string_view s) {
  const size_t dot = s.rfind('.');
  return std::string(dot == std::string_view::npos ? s : s.substr(dot + 1));
}

// Our verdict in the oracle's line form.
std::string ours(std::string_view input) {
  Probe p;
  Error err = DecodeFirstJSON(input, p, FirstValueOptions{.DisallowUnknownFields = true});
  if (!err) return "ok " + hex::EncodeToString(*MarshalJSON(p));
  if (const auto* e = As<json::SyntaxError>(err)) return "syntax " + std::to_string(e->Offset) + " " + e->Msg;
  if (const auto* e = As<json::UnmarshalTypeError>(err)) {
    // Go names only the struct, without its package, and the top-level type with it.
    return "type " + e->Value + "|" + afterDot(e->Record) + "|" + e->Field + "|" + afterDot(e->Type);
  }
  return "error " + err.Text();
}

std::string normaliseGo(const std::string& line) {
  if (line.starts_with("syntax ")) {
    // Go counts the offending byte into its offset; ours is the offset of that byte.
    const size_t space = line.find(' ', 7);
    return "syntax " + std::to_string(std::stoll(line.substr(7, space - 7)) - 1) + line.substr(space);
  }
  if (!line.starts_with("type ")) return line;
  const size_t bar = line.rfind('|');
  return line.substr(0, bar + 1) + afterDot(line.substr(bar + 1));
}

std::vector<std::string> handWritten() {
  return {
      "",
      "   \n\t",
      "null",
      "null trailing garbage",
      "{}",
      "{} {\"x\":1}",
      "{}}",
      "[]",
      "1x",
      "\"text\"",
      "{\"flag\":true,\"text\":\"a\",\"items\":[{\"name\":\"n\",\"n\":3}],\"tags\":{\"k\":\"v\"}}",
      "{\"FLAG\":true,\"Text\":\"b\"}",
      "{\"flag\":true,\"other\":1}",
      "{\"other\":1,\"flag\":\"wrong\"}",
      "{\"flag\":\"wrong\",\"other\":1}",
      "{\"items\":[{\"name\":\"a\",\"extra\":true}]}",
      "{\"items\":[{\"n\":1.5}]}",
      "{\"items\":[{\"n\":99999999999999999999}]}",
      "{\"items\":null,\"tags\":null}",
      "{\"tags\":{\"anything\":\"goes\",\"here\":\"too\"}}",
      "{\"flag\":true,\"flag\":false}",
      "{\"text\":\"\\u00e9\\ud83d\\ude00\"}",
      "{\"flag\":true",
      "{\"flag\":",
      "{\"flag\"",
      "{\"fl",
      "{",
      "[1,",
      "nul",
      "tru",
      "-",
      "1.",
      "{x",
      "{\"flag\":tru}",
      "{\"flag\":true,}",
      "{\"a\" 1}",
      "]",
      "{\"text\":\"a\nb\"}",
      "{\"items\":[{\"name\":\"a\"}{\"name\":\"b\"}]}",
      "{\"ſlag\":true}",  // folds to "slag", not "flag": unknown
      "{\"\xe2\x84\xaa\":1}",
  };
}

std::string generated(std::mt19937_64& rng) {
  static const std::vector<std::string> pieces = {
      "{", "}", "[", "]", ",", ":", " ", "\"flag\"", "\"text\"", "\"items\"", "\"tags\"", "\"name\"",
      "\"n\"", "\"x\"", "\"Flag\"", "true", "false", "null", "1", "-2", "3.5", "\"s\"", "{}", "[]", "\"",
      "\\", "tr", "0x1", "1e3"};
  std::string s;
  const int n = static_cast<int>(rng() % 14);
  for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

TEST(RecordJSONFirstValueOracleTest, AgreesWithGoDecoder) {
  std::vector<std::string> inputs = handWritten();
  std::mt19937_64 rng(20261217);
  for (int i = 0; i < 3000; ++i) inputs.push_back(generated(rng));
  // Well-formed objects with generated members, so that acceptance is well covered too.
  for (int i = 0; i < 500; ++i) {
    static const std::vector<std::string> members = {
        "\"flag\":true", "\"text\":\"t\"", "\"items\":[{\"name\":\"a\",\"n\":1}]", "\"tags\":{\"a\":\"b\"}",
        "\"x\":[1,{\"y\":2}]", "\"TEXT\":\"u\"", "\"items\":[{\"NAME\":\"a\",\"z\":0}]", "\"flag\":1",
        "\"items\":{}", "\"tags\":{\"a\":1}"};
    std::string s = "{";
    const int n = static_cast<int>(rng() % 4);
    for (int j = 0; j < n; ++j) s += (j > 0 ? "," : "") + members[rng() % members.size()];
    inputs.push_back(s + "}" + (rng() % 3 == 0 ? " {\"x\":" : ""));
  }
  std::string request;
  for (const auto& in : inputs) request += "first " + hex::EncodeToString(in) + "\n";
  auto got = testsupport::RunWithInput(kOracle, request);
  ASSERT_TRUE(got.has_value()) << "oracle did not run: " << kOracle;
  auto theirs = testsupport::Lines(*got);
  ASSERT_EQ(theirs.size(), inputs.size());
  int failures = 0;
  for (size_t i = 0; i < inputs.size() && failures < 10; ++i) {
    const std::string mine = ours(inputs[i]);
    if (mine != normaliseGo(theirs[i])) {
      ++failures;
      ADD_FAILURE() << "input " << testing::PrintToString(inputs[i]) << ": ours " << mine << ", Go " << theirs[i];
    }
  }
}

}  // namespace
}  // namespace vorlane::record
