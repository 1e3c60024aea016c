// The codec primitives at the edges the step records rely on: head widths, integer forms,
// reserved heads, skipping, string escapes, value capture and the strict key pre-pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/abi/cbor.h"
#include "pkg/abi/json.h"

namespace vorlane::abi {
namespace primitives_test {

TEST(Primitives, HeadWidthsAndIntegers) {
  struct {
    uint64_t arg;
    size_t len;
  } heads[] = {{23, 1}, {24, 2}, {255, 2}, {256, 3}, {65535, 3}, {65536, 5}, {4294967295ULL, 5}, {4294967296ULL, 9}};
  for (const auto& h : heads) {
    Bytes b;
    appendCBORHead(b, kMajorUnsigned, h.arg);
    EXPECT_EQ(b.size(), h.len) << h.arg;
    cborDec d(b);
    auto got = d.readHead();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Arg, h.arg);
  }
  Bytes second;
  appendCBORHead(second, kMajorUnsigned, 24);
  EXPECT_EQ(second, (Bytes{24, 24}));
  struct {
    int64_t v;
    Bytes want;
  } ints[] = {{0, {0}}, {-1, {32}}, {-24, {55}}, {-25, {56, 24}}};
  for (const auto& c : ints) {
    Bytes b;
    appendCBORInt(b, c.v);
    EXPECT_EQ(b, c.want) << c.v;
  }
  Bytes wide = {24, 5};
  cborDec d(wide);
  auto h = d.readHead();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Info, 24);
  EXPECT_EQ(h->Arg, 5u);
}

TEST(Primitives, ReservedHeadsSkippingAndRawText) {
  for (int major = 0; major < 8; ++major) {
    Bytes b = {static_cast<uint8_t>(major * 32 + 31)};
    cborDec d(b);
    auto h = d.readHead();
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().Text(), "abi: cbor: reserved additional info 31");
  }
  Bytes skippable = {249, 0x3c, 0x00, 250, 0, 0, 0, 0, 251, 0, 0, 0, 0, 0, 0, 0, 0, 244, 245, 246};
  cborDec s(skippable);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(s.skip()) << i;
  EXPECT_EQ(s.Remaining(), 0u);
  Bytes tagged = {0xc1, 0x1a, 0, 0, 0, 0};
  cborDec t(tagged);
  EXPECT_EQ(t.skip().Text(), "abi: cbor: cannot skip major 6");
  Bytes invalid = {0x62, 0xff, 0xfe};
  cborDec u(invalid);
  EXPECT_EQ(*u.readTextString(), std::string("\xff\xfe"));
}

TEST(Primitives, JSONStringsCaptureAndRefusals) {
  struct {
    std::string in, want;
  } strs[] = {{"<a&b>", R"("\u003ca\u0026b\u003e")"},
              {"\b\f", R"("\u0008\u000c")"},
              {"\xe2\x80\xa9", R"("\u2029")"},
              {"é\x7f", "\"é\x7f\""},
              {"\t\n\r\"\\", R"("\t\n\r\"\\")"}};
  for (const auto& c : strs) {
    std::string out;
    writeJSONString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
  json::Reader r = newJSONReader(R"({"a" : [1, {"b":2}] , "c":3})");
  ASSERT_FALSE(expectDelim(r, '{'));
  ASSERT_EQ(*readKey(r), "a");
  EXPECT_EQ(*readRaw(r), R"([1, {"b":2}])");
  const std::vector<std::string_view> declared = {"a", "b"};
  EXPECT_FALSE(refuseUndeclaredJSONKeys(R"({"b":1,"a":{"zzz":2}})", declared));
  EXPECT_EQ(refuseUndeclaredJSONKeys(R"({"a":1,"c":2,"d":3})", declared).Text(), R"(abi: unexpected field "c")");
  struct {
    std::string in;
    std::string want;
  } refusals[] = {{"null", R"(abi: expected "{", got <nil>)"}, {"[", R"(abi: expected "{", got [)"}};
  for (const auto& c : refusals) {
    json::Reader jr = newJSONReader(c.in);
    EXPECT_EQ(expectDelim(jr, '{').Text(), c.want);
  }
  json::Reader q = newJSONReader(R"("3")");
  EXPECT_EQ(readFloat(q).error().Text(), "abi: expected number, got 3");
  json::Reader big = newJSONReader("1000000");
  EXPECT_EQ(readString(big).error().Text(), "abi: expected string, got 1e+06");
}

}  // namespace primitives_test
}  // namespace vorlane::abi
