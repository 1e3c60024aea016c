// Differential test of the IR's canonical CBOR: an independent encoder (testdata/
// ir_cbor_reference.py, written from the format's tables, over Python's cbor2 in canonical mode)
// turns the IR JSON of each fixture graph into the CBOR structure and encodes it; our bytes must
// be its bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/abi/hex_test.h"
#include "pkg/abi/ir.h"
#include "pkg/abi/testdata/ir_graphs.h"
#include "platform/record/json.h"
#include "platform/testsupport/peer.h"

namespace vorlane::abi {
namespace {

namespace tg = testgraphs;

TEST(IRReference, OurBytesAreTheReferenceEncodersBytes) {
  struct Fixture {
    std::string name;
    types::IRGraph graph;
  };
  const std::vector<Fixture> fixtures = {
      {"empty", tg::emptyGraph()},
      {"every field", tg::fullGraph()},
      {"escapes", tg::escapesGraph()},
      {"head boundaries", tg::headsGraph()},
      {"generated 2000 nodes", tg::generatedGraph(2000, 42)},
  };
  std::string input;
  std::vector<std::string> ours;
  for (const auto& f : fixtures) {
    auto json = record::MarshalJSON(f.graph);
    ASSERT_TRUE(json) << f.name;
    input += *json + "\n";
    auto cbor = EncodeIRGraph(f.graph);
    ASSERT_TRUE(cbor) << f.name;
    ours.push_back(testhex::hexOf(*cbor));
  }
  auto got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/abi/testdata/ir_cbor_reference.py",
                                       input);
  ASSERT_TRUE(got) << "the reference encoder did not run (is python3-cbor2 installed?)";
  const auto lines = testsupport::Lines(*got);
  ASSERT_EQ(lines.size(), fixtures.size());
  for (size_t i = 0; i < fixtures.size(); ++i) {
    if (lines[i] == ours[i]) continue;
    size_t at = 0;
    while (at < lines[i].size() && at < ours[i].size() && lines[i][at] == ours[i][at]) ++at;
    at -= at % 2;
    const size_t from = at > 80 ? at - 80 : 0;
    ADD_FAILURE() << fixtures[i].name << ": first difference at byte " << at / 2 << " of " << ours[i].size() / 2
                  << " (theirs " << lines[i].size() / 2 << ")\n ours:   " << ours[i].substr(from, 200)
                  << "\n theirs: " << lines[i].substr(from, 200);
  }
}

}  // namespace
}  // namespace vorlane::abi
