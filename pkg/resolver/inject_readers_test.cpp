#include "pkg/resolver/inject_readers.h"

#include <gtest/gtest.h>

#include "pkg/resolver/records_test.h"

namespace vorlane::resolver {
namespace {

TEST(ResolverInjectReaders, MechanismOrder) {
  types::InjectBlock block = resolvertests::decodedFromYAML<types::InjectBlock>(
      "file: [{in: /etc/a, from: a}]\n"
      "vault: [{in: secret, from: s}]\n"
      "env: [{in: A, value: x}]\n"
      "later: null\n");
  types::OrderedMap<types::Any> payloads = InjectMechanismPayloads(&block);
  EXPECT_EQ(payloads.Keys(), (std::vector<std::string>{"env", "file", "vault", "later"}));
  EXPECT_EQ(InjectMechanismNames(&block), (std::vector<std::string>{"env", "file", "vault", "later"}));
  EXPECT_TRUE(InjectMechanismPayloads(nullptr).IsZero());
  EXPECT_TRUE(InjectMechanismNames(nullptr).empty());
}

TEST(ResolverInjectReaders, AppendDeliveryKeys) {
  struct testCase {
    std::string name;
    std::string payloadYAML;
    std::vector<std::string> keys;
  };
  std::vector<testCase> cases = {
      {"a mapping adds nothing", "{in: A, from: a}", {}},
      {"null adds nothing", "null", {}},
      {"a mixed list keeps the entries, repeats included",
       "[{in: A, from: a}, plain, {from: b}, {in: ''}, {in: 3}, {in: B, value: 1}, {in: A, value: again}]",
       {"A", "B", "A"}},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    types::InjectBlock block = resolvertests::decodedFromYAML<types::InjectBlock>("env: " + c.payloadYAML + "\n");
    std::map<std::string, std::vector<std::string>> keys;
    keys["env"] = {"before"};
    appendInjectDeliveryKeys(keys, "env", block.Env);
    std::vector<std::string> want = {"before"};
    want.insert(want.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(keys["env"], want);
  }
}

}  // namespace
}  // namespace vorlane::resolver
