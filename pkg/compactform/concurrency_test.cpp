// Compiles on several threads over one shared tree and one shared libraries map agree with the
// compile made alone.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/compactform/support_test.h"

namespace vorlane::compactform {
namespace {

TEST(CompactformConcurrency, SharedTreeAndLibrariesGiveOneResult) {
  const Libraries libs = testing::libraryFixture();
  auto doc = testing::parseYAML(
      "a: &p {type: integer, min: 1, required: true}\nb: *p\n"
      "l: {$ref: Net#/schemas/Listener, properties: {extra: {type: string, required: true}}}\n"
      "e: {$jsonschema: \"type: string\\nminLength: 2\\n\"}\n"
      "bad: {$ref: Net#/schemas/Broken}\n");
  auto good = testing::parseYAML("{n: {$ref: Net#/schemas/Endpoint}, p: {$ref: Net:1#/schemas/PortRef}}");
  const std::vector<CompileOption> options = {WithSchemaLibraries(libs), WithConsumerFile("c.yaml")};
  const auto wantBad = Compile(doc.get(), options);
  const auto wantGood = Compile(good.get(), options);
  ASSERT_FALSE(wantBad.has_value());
  ASSERT_TRUE(wantGood.has_value());
  constexpr int kThreads = 6, kRounds = 20;
  std::vector<int> agreed(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          auto bad = Compile(doc.get(), options);
          auto ok = Compile(good.get(), options);
          if (!bad.has_value() && bad.error().Text() == wantBad.error().Text() && ok.has_value() &&
              types::Any(*ok) == types::Any(*wantGood)) {
            ++agreed[t];
          }
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(agreed[t], kRounds) << "thread " << t;
}

}  // namespace
}  // namespace vorlane::compactform
