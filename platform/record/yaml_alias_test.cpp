// Aliases expand: one big scalar named by many aliases is charged by its bytes, whatever holds it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/record/yaml.h"
#include "platform/testsupport/probe.h"

namespace vorlane::record {
namespace {

struct AliasProbe {
  std::vector<std::string> List;
  std::map<std::string, std::string> Map;
  std::vector<std::map<std::string, int>> Keys;
  std::vector<std::map<std::string, std::string>> Maps;
};

}  // namespace
}  // namespace vorlane::record

template <>
struct vorlane::record::Fields<vorlane::record::AliasProbe> {
  static constexpr auto list = fields(field("list", &AliasProbe::List), field("map", &AliasProbe::Map),
                                      field("keys", &AliasProbe::Keys), field("maps", &AliasProbe::Maps));
};

namespace vorlane::record {
namespace {

struct AliasCase {
  std::string name;
  std::string doc;
  bool refused;
};

// Each case holds one scalar of 1 MiB under an anchor and names it many times.
std::vector<AliasCase> aliasCases() {
  const std::string big(size_t(1) << 20, 'x');
  auto repeat = [](int n, auto line) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line(i);
    return out;
  };
  return {
      {"sequence", "list:\n- &b " + big + "\n" + repeat(1500, [](int) { return "- *b\n"; }), true},
      {"sequence of 4000", "list:\n- &b " + big + "\n" + repeat(4000, [](int) { return "- *b\n"; }), true},
      {"map values", "map:\n  a: &b " + big + "\n" + repeat(1500, [](int i) { return Sprintf("  k%d: *b\n", i); }), true},
      {"map keys", "list:\n- &b " + big + "\nkeys:\n" + repeat(1500, [](int) { return "- {*b : 1}\n"; }), true},
      {"aliased maps", "maps:\n- &m {k: " + big + "}\n" + repeat(1500, [](int) { return "- *m\n"; }), true},
      {"a few aliases", "list:\n- &b " + big + "\n" + repeat(20, [](int) { return "- *b\n"; }), false},
  };
}

TEST(RecordYAMLAliases, ExpandedBytesAreBudgeted) {
  if (auto name = testsupport::ProbeCase()) {
    for (const AliasCase& c : aliasCases()) {
      if (c.name != *name) continue;
      AliasProbe p;
      Error err = UnmarshalYAML(c.doc, p);
      if (!c.refused) {
        EXPECT_FALSE(err) << err.Text();
        EXPECT_EQ(p.List.size(), 21u);
      } else {
        EXPECT_EQ(err.Text(), "yaml: document contains excessive aliasing: aliases expand to more than 67108864 bytes");
      }
      return;
    }
    FAIL() << "no case " << *name;
  }
  // Before the budget the first case took 1.5 GB and the second ended the process.
  for (const AliasCase& c : aliasCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_PROBE_PASSES(testsupport::RunProbe(c.name, 768));
  }
}

}  // namespace
}  // namespace vorlane::record
