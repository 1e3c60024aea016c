#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pkg/abi/cbor.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/abi/hex_test.h"
#include "platform/base/hex.h"
#include "platform/record/json.h"

namespace vorlane::abi {
namespace {

using namespace testhex;

TEST(CBORWriter, Heads) {
  const std::pair<uint64_t, std::string> cases[] = {
      {0, "00"},           {23, "17"},         {24, "1818"},         {255, "18ff"},
      {256, "190100"},     {65535, "19ffff"},  {65536, "1a00010000"}, {0xffffffff, "1affffffff"},
      {0x100000000, "1b0000000100000000"},     {UINT64_MAX, "1bffffffffffffffff"},
  };
  for (const auto& [arg, want] : cases) {
    Bytes b;
    appendCBORHead(b, kMajorUnsigned, arg);
    EXPECT_EQ(hexOf(b), want) << arg;
  }
  Bytes text;
  appendCBORHead(text, kMajorText, 24);
  EXPECT_EQ(hexOf(text), "7818");
}

TEST(CBORWriter, Integers) {
  const std::pair<int64_t, std::string> cases[] = {
      {0, "00"},   {23, "17"},   {24, "1818"},   {500, "1901f4"},
      {-1, "20"},  {-24, "37"},  {-25, "3818"},  {INT64_MAX, "1b7fffffffffffffff"},
      {INT64_MIN, "3b7fffffffffffffff"},
  };
  for (const auto& [v, want] : cases) {
    Bytes b;
    appendCBORInt(b, v);
    EXPECT_EQ(hexOf(b), want) << v;
    cborDec d(b);
    auto back = d.readInt();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
  }
}

TEST(CBORWriter, Doubles) {
  const std::pair<double, std::string> cases[] = {
      {0.0, "f90000"},
      {-0.0, "f98000"},
      {1.0, "f93c00"},
      {1.5, "f93e00"},
      {0.75, "f93a00"},
      {65504.0, "f97bff"},
      {std::ldexp(1.0, -24), "f90001"},
      {std::ldexp(1.0, -14), "f90400"},
      {-std::ldexp(1023.0, -24), "f983ff"},
      {65505.0, "fa477fe100"},
      {100000.0, "fa47c35000"},
      {std::ldexp(1.0, -25), "fa33000000"},
      {std::ldexp(1.0, -149), "fa00000001"},
      {3.4028234663852886e38, "fa7f7fffff"},
      {0.1, "fb3fb999999999999a"},
      {3.5e38, "fb47f074f8c4d3cd7b"},
      {std::ldexp(1.0, -1074), "fb0000000000000001"},
      {INFINITY, "f97c00"},
      {-INFINITY, "f9fc00"},
      {std::nan(""), "f97e00"},
      {-std::nan(""), "f97e00"},
      {std::bit_cast<double>(uint64_t{0x7ff0000000000123}), "f97e00"},
  };
  for (const auto& [v, want] : cases) {
    Bytes b;
    appendCBORFloat(b, v);
    EXPECT_EQ(hexOf(b), want) << v;
  }
}

// Every half-precision value widens exactly and is written back as those same two bytes, which
// tests f32ToF16Exact on each half pattern and float16ToFloat64 on each.
TEST(CBORWriter, EveryHalfRoundTrips) {
  for (uint32_t h = 0; h <= 0xffff; ++h) {
    const double v = float16ToFloat64(static_cast<uint16_t>(h));
    const bool nan = ((h >> 10) & 0x1f) == 0x1f && (h & 0x3ff) != 0;
    ASSERT_EQ(std::isnan(v), nan) << h;
    Bytes b;
    appendCBORFloat(b, v);
    const Bytes want = nan ? Bytes{0xf9, 0x7e, 0x00} : Bytes{0xf9, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
    ASSERT_EQ(b, want) << h;
    cborDec d(b);
    auto back = d.readFloat();
    ASSERT_TRUE(back);
    if (!nan) {
      ASSERT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(v)) << h;
    }
  }
  // A NaN read from CBOR keeps its fraction bits.
  EXPECT_EQ(std::bit_cast<uint64_t>(float16ToFloat64(0x7e01)) & 0x000fffffffffffff, uint64_t{0x201} << 42);
}

// Values one step off a half (in single precision) need a wider form.
TEST(CBORWriter, NarrowestExactWidth) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t bits = rng();
    const float f = std::bit_cast<float>(bits);
    if (std::isnan(f) || std::isinf(f)) continue;
    Bytes b;
    appendCBORFloat(b, static_cast<double>(f));
    cborDec d(b);
    auto back = d.readFloat();
    ASSERT_TRUE(back);
    ASSERT_EQ(*back, static_cast<double>(f)) << bits;
    ASSERT_NE(b[0], 0xfb) << bits;  // a single always suffices
    if (b[0] == 0xfa) {
      // Not representable as a half: narrowing to half and back loses something.
      ASSERT_FALSE(f32ToF16Exact(bits).second) << bits;
    }
  }
}

TEST(CBORWriter, KeyOrder) {
  EXPECT_TRUE(cborLessKey("ab", "mode"));
  EXPECT_TRUE(cborLessKey("mode", "thirteenchars"));
  EXPECT_TRUE(cborLessKey("mode", "name"));
  EXPECT_FALSE(cborLessKey("name", "mode"));
  EXPECT_FALSE(cborLessKey("name", "name"));
  EXPECT_TRUE(cborLessKey("z", "aa"));
  EXPECT_TRUE(cborLessKey("\x7f", "\x80"));  // bytes compare unsigned
  // Across every head width the answer is the length order.
  const size_t lengths[] = {0, 1, 23, 24, 25, 255, 256, 65535, 65536};
  for (size_t a : lengths) {
    for (size_t b : lengths) {
      EXPECT_EQ(cborLessKey(std::string(a, 'z'), std::string(b, 'a')), a < b) << a << " " << b;
    }
  }
}

TEST(CBORReader, Skip) {
  // Each item is skipped whole and the reader stands right behind it.
  const std::string items[] = {
      "00", "3bffffffffffffffff", "40", "6161", "80", "8301820203a0", "a2616101616282f5f6", "f93c00",
      "fa3f800000", "fb3ff0000000000000", "f4", "f818", "5800", "9800",
  };
  for (const auto& item : items) {
    const Bytes b = unhex(item + "ff");
    cborDec d(b);
    ASSERT_FALSE(d.skip()) << item;
    EXPECT_EQ(d.Pos(), static_cast<int64_t>(b.size() - 1)) << item;
  }
  // Deep nesting costs no stack.
  Bytes deep(1'000'000, 0x81);
  deep.push_back(0x00);
  cborDec d(deep);
  EXPECT_FALSE(d.skip());
  EXPECT_EQ(d.Remaining(), 0u);
}

TEST(CBORReader, Bool) {
  const std::pair<std::string, std::string> bad[] = {{"01", "abi: cbor: expected bool"},
                                                     {"f6", "abi: cbor: expected bool"},
                                                     {"", "abi: cbor: unexpected end of input"}};
  for (const auto& [in, message] : bad) {
    const Bytes b = unhex(in);
    cborDec d(b);
    auto v = d.readBool();
    ASSERT_FALSE(v) << in;
    EXPECT_EQ(v.error().Text(), message);
  }
  const Bytes yes{0xf5};
  cborDec d(yes);
  EXPECT_EQ(d.readBool(), true);
}

// ---- the further kinds, on a record of this test's own ----

struct Inner {
  std::string Name;
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Kinds {
  bool Flag = false;
  bool Always = false;
  types::OrderedMap<std::string> Order;
  types::OrderedMap<Inner> Nodes;
  types::Any Open;
  types::OrderedMap<types::Any> Values;
  double Ratio = 0;
  friend bool operator==(const Kinds&, const Kinds&) = default;
};

}  // namespace
}  // namespace vorlane::abi

namespace vorlane::record {
template <>
struct Fields<abi::Inner> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("name", &abi::Inner::Name, omitempty));
};
template <>
struct Fields<abi::Kinds> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("flag", &abi::Kinds::Flag, omitempty),
                                      field("always", &abi::Kinds::Always),
                                      field("order", &abi::Kinds::Order, omitempty),
                                      field("nodes", &abi::Kinds::Nodes, omitempty),
                                      field("open", &abi::Kinds::Open, omitempty),
                                      field("values", &abi::Kinds::Values, omitempty),
                                      field("ratio", &abi::Kinds::Ratio));
};
}  // namespace vorlane::record

namespace vorlane::abi {
namespace {

TEST(FurtherKinds, BothForms) {
  Kinds k;
  k.Flag = true;
  k.Order.Set("b", "1");
  k.Order.Set("a", "2");
  k.Nodes.Set("n", Inner{"x"});
  k.Open = types::Any(types::List{types::Any(true), types::Any("s")});
  k.Values.Set("v", types::Any(types::NumberText{"1.50"}));
  k.Ratio = 0.5;
  auto json = MarshalJSON(k);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"flag":true,"always":false,"order":{"b":"1","a":"2"},"nodes":{"n":{"name":"x"}},)"
                   R"("open":[true,"s"],"values":{"v":1.50},"ratio":0.5})");
  auto cbor = EncodeCBOR(k);
  ASSERT_TRUE(cbor);
  EXPECT_EQ(hexOf(*cbor), "a7" + t("flag") + "f5" + t("open") + "4a" + hex::EncodeToString(R"([true,"s"])") +
                              t("nodes") + "8182" + t("n") + "a1" + t("name") + t("x") + t("order") + "82" + "82" +
                              t("b") + t("1") + "82" + t("a") + t("2") + t("ratio") + "f93800" + t("always") + "f4" +
                              t("values") + "8182" + t("v") + "44" + hex::EncodeToString("1.50"));
  Kinds fromJSON, fromCBOR;
  ASSERT_FALSE(UnmarshalJSONStrict(*json, fromJSON));
  ASSERT_FALSE(DecodeCBORStrict(*cbor, fromCBOR));
  EXPECT_EQ(fromJSON, k);
  EXPECT_EQ(fromCBOR, k);
  EXPECT_EQ(fromCBOR.Order.KeyList(), (std::vector<std::string>{"b", "a"}));

  // An optional truth value is left out when false; a required one is written.
  EXPECT_EQ(*MarshalJSON(Kinds{}), R"({"always":false,"ratio":0})");
  EXPECT_EQ(hexOf(*EncodeCBOR(Kinds{})), "a2" + t("ratio") + "f90000" + t("always") + "f4");
}

TEST(FurtherKinds, Refusals) {
  struct Case {
    std::string name, hex, message;
  };
  const std::vector<Case> cases = {
      {"truth value as integer", "a1" + t("flag") + "01", "abi: cbor: expected bool"},
      {"ordered map as a map", "a1" + t("order") + "a0", "abi: cbor: expected array, got major 5"},
      {"entry of three items", "a1" + t("order") + "8183" + t("a") + t("b") + t("c"),
       "abi: cbor: an order-preserving map entry holds 3 items, want 2"},
      {"entry of one item", "a1" + t("order") + "8181" + t("a"),
       "abi: cbor: an order-preserving map entry holds 1 items, want 2"},
      {"entry key not text", "a1" + t("order") + "818201" + t("a"), "abi: cbor: expected text string, got major 0"},
      {"key repeated", "a1" + t("order") + "8282" + t("a") + t("1") + "82" + t("a") + t("2"),
       R"(abi: duplicate key "a")"},
      {"open value as text", "a1" + t("open") + t("1"), "abi: cbor: expected byte string, got major 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kinds k;
    Error err = DecodeCBOR(unhex(c.hex), k);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), c.message);
  }
  Kinds k;
  EXPECT_TRUE(DecodeCBOR(unhex("a1" + t("open") + "427b7b"), k));  // not a JSON value
  EXPECT_TRUE(DecodeCBOR(unhex("a1" + t("open") + "43312032"), k)); // more than one
  EXPECT_EQ(UnmarshalJSON(R"({"flag":1})", k).Text(), "abi: expected bool, got 1");
  EXPECT_EQ(UnmarshalJSON(R"({"flag":null})", k).Text(), "abi: expected bool, got <nil>");
  EXPECT_EQ(UnmarshalJSON(R"({"order":{"a":"1","a":"2"}})", k).Text(), R"(abi: duplicate key "a")");
  EXPECT_EQ(UnmarshalJSON(R"({"order":null})", k).Text(), R"(abi: expected "{", got <nil>)");
  EXPECT_EQ(UnmarshalJSON(R"({"ratio":true})", k).Text(), "abi: expected number, got true");
}

// A record of the other convention that holds a plug-in record writes and reads it in the
// plug-in form: the field list, not the caller, decides.
struct Host {
  Diagnostic D;
  std::vector<Diagnostic> List;
};

}  // namespace
}  // namespace vorlane::abi

namespace vorlane::record {
template <>
struct Fields<abi::Host> {
  static constexpr auto list = fields(field("d", &abi::Host::D), field("list", &abi::Host::List, omitempty));
};
}  // namespace vorlane::record

namespace vorlane::abi {
namespace {

TEST(Convention, TheFieldListDecides) {
  Host h{.D = {.Severity = "warn", .Message = "<"}, .List = {{.Severity = "info", .Message = "", .Code = "c"}}};
  auto json = record::MarshalJSON(h);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"d":{"severity":"warn","message":"\u003c"},"list":[{"severity":"info","message":"","code":"c"}]})");
  Host back;
  ASSERT_FALSE(record::UnmarshalJSON(*json, back));
  EXPECT_EQ(back.D, h.D);
  EXPECT_EQ(back.List, h.List);
  // The plug-in form's own rules hold inside: keys compare case-sensitively.
  Host fresh;
  ASSERT_FALSE(record::UnmarshalJSON(R"({"d":{"Severity":"x","message":"m"}})", fresh));
  EXPECT_EQ(fresh.D, (Diagnostic{.Message = "m"}));
  EXPECT_EQ(record::UnmarshalJSON(R"({"d":{"severity":null}})", back).Text(), "abi: expected string, got <nil>");
}

}  // namespace
}  // namespace vorlane::abi
