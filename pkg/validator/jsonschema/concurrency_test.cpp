// One validator shared by many threads: validations with different documents and parameters give
// the results they give one at a time.

#include <thread>

#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/support_test.h"

namespace vorlane::validator::jsonschema {
namespace {

TEST(ValidatorConcurrencyTest, SharedValidatorGivesTheSequentialResults) {
  auto v = testsupport::validatorOf(R"({
    "type": "object",
    "required": ["name"],
    "properties": {
      "name": {"type": "string", "pattern": "^[a-z]+$", "format": "hostname"},
      "mode": {"x-vorlane-when": "{{ eq (param \"env\") \"prod\" }}", "enum": ["safe"], "else": {"type": "string"}},
      "tag": {"x-vorlane-validate": "{{ ne . (param \"forbidden\") }}", "x-vorlane-validateMessage": "tag is forbidden"},
      "ports": {"items": {"$ref": "#/$defs/Port"}, "contains": {"const": "80"}}
    },
    "patternProperties": {"^x-": {"type": "string"}},
    "oneOf": [{"required": ["mode"], "properties": {"mode": {}}}, {"required": ["tag"], "properties": {"tag": {}}}],
    "$defs": {"Port": {"type": "string", "format": "ipv4"}}
  })", {WithholdSensitiveValues()});
  ASSERT_NE(v, nullptr);
  const std::vector<std::string> docs = {
      R"({"name":"web","mode":"fast","ports":["80"]})",
      R"({"name":"Web!","tag":"blue","x-a":1,"ports":["x"]})",
      R"({"mode":"safe","tag":"red"})",
      R"({"name":"db","tag":"red","ports":[]})",
  };
  std::vector<Context> contexts(3);
  contexts[0].Parameters["env"] = types::Any("prod");
  contexts[0].Parameters["forbidden"] = types::Any("red");
  contexts[1].Parameters["env"] = types::Any("dev");
  contexts[1].Parameters["forbidden"] = types::Any("blue");
  std::vector<types::Any> values;
  for (const std::string& d : docs) values.push_back(testsupport::anyOf(d));
  // What each (document, context) gives on its own.
  std::vector<std::vector<std::string>> want;
  for (const types::Any& value : values) {
    for (const Context& c : contexts) {
      auto r = v->Validate(value, &c);
      ASSERT_TRUE(r.has_value()) << r.error().Text();
      want.push_back(testsupport::lines(*r));
    }
  }
  constexpr int kThreads = 8, kRounds = 20;
  std::vector<int> mismatches(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          const size_t i = static_cast<size_t>(t + round) % want.size();
          auto r = v->Validate(values[i / contexts.size()], &contexts[i % contexts.size()]);
          if (!r || testsupport::lines(*r) != want[i]) ++mismatches[static_cast<size_t>(t)];
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
  // The cases differ from one another, so the comparison means something.
  EXPECT_NE(want[0], want[1]);
  EXPECT_NE(want[3], want[4]);
}

}  // namespace
}  // namespace vorlane::validator::jsonschema
