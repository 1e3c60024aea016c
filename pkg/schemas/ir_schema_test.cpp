// The IR JSON the records write validates against the ir schema, with our evaluator and with
// python-jsonschema: the fixture graphs of the codec's tests, and a graph the schema refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/abi/testdata/ir_graphs.h"
#include "pkg/schemas/schemas.h"
#include "pkg/types/ir.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "platform/jsonschema/jsonschema.h"
#include "platform/record/json.h"
#include "platform/testsupport/peer.h"

namespace vorlane::schemas {
namespace {

namespace tg = abi::testgraphs;

TEST(IRSchema, TheRecordsJSONValidates) {
  struct Case {
    std::string name;
    types::IRGraph graph;
    bool valid;
  };
  types::IRGraph empty = tg::emptyGraph();
  empty.APIVersion = "vorlane.dev/v1beta1";
  types::IRGraph badID = tg::fullGraph();
  badID.Spec.Nodes.Set("no spaces", types::IRNode{});
  types::IRGraph badOrigin = tg::fullGraph();
  badOrigin.Spec.FeatureValuesMapping.Find("shop.web")->Find("trace")->Origin = "implicit";
  const std::vector<Case> cases = {
      {"empty", empty, true},
      {"every field", tg::fullGraph(), true},
      {"escapes", tg::escapesGraph(), true},
      {"generated", tg::generatedGraph(200, 3), true},
      {"node ID with a blank", badID, false},
      {"unknown origin", badOrigin, false},
  };
  auto schema = vorlane::jsonschema::Compile(IRSchemaV1beta1, vorlane::jsonschema::Options{});
  ASSERT_TRUE(schema) << schema.error().Text();
  std::string request = R"({"schemas":[)";
  json::AppendString(request, IRSchemaV1beta1, false);
  request += R"(],"cases":[)";
  for (size_t i = 0; i < cases.size(); ++i) {
    auto text = record::MarshalJSON(cases[i].graph);
    ASSERT_TRUE(text) << cases[i].name;
    auto instance = json::Value::Parse(*text);
    ASSERT_TRUE(instance) << cases[i].name;
    Error err = schema->Validate(*instance);
    EXPECT_EQ(!err, cases[i].valid) << cases[i].name << (err ? ": " + err.Text() : "");
    if (i > 0) request += ",";
    request += R"(["https://vorlane.dev/schemas/ir-v1beta1.schema.json","",)" + *text + "]";
  }
  request += "]}";
  auto got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/schemas/testdata/schema_peer.py",
                                       request);
  ASSERT_TRUE(got) << "the Python peer did not run (is python3-jsonschema installed?)";
  const auto lines = testsupport::Lines(*got);
  ASSERT_EQ(lines.size(), 1 + cases.size());
  EXPECT_EQ(lines[0], "schema https://vorlane.dev/schemas/ir-v1beta1.schema.json ok");
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(lines[1 + i].substr(0, lines[1 + i].find(' ')), cases[i].valid ? "valid" : "invalid")
        << cases[i].name << ": " << lines[1 + i];
  }
}

}  // namespace
}  // namespace vorlane::schemas
