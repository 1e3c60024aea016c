// Differential test: every record our writers produce, filled at random through its field list,
// is decoded by Python's cbor2 and json (pkg/abi/testdata/cbor_peer.py), which check that the
// CBOR is canonical (cbor2's canonical mode writes the same bytes, keys stand in canonical order)
// and that the JSON parses with the same keys. Each record also reads back to itself in both
// forms here.
//
// Known departures: none of ours (the peer uses cbor2's pure-Python encoder, see there). Texts are kept valid UTF-8 here, because cbor2 and json refuse
// anything else while our writers copy it unchanged.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "pkg/abi/records.h"
#include "platform/base/hex.h"

namespace vorlane::abi {
namespace {

class Gen {
 public:
  explicit Gen(uint64_t seed) : rng_(seed) {}

  size_t Below(size_t n) { return static_cast<size_t>(rng_() % n); }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

  std::string Text() {
    static const char* const kPieces[] = {"a", "Z", "0", " ", "<", ">", "&", "\"", "\\", "\n", "\t", "\x1f", "\x7f",
                                          "é", "€", "\xe2\x80\xa8", "😀", "key", "_"};
    size_t n = Chance(10) ? 300 : Below(12);  // 300 crosses into a two-byte head
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kPieces[Below(std::size(kPieces))];
    return s;
  }

  Bytes Binary() {
    Bytes b(Chance(5) ? 70000 : Below(30));
    for (auto& x : b) x = static_cast<uint8_t>(rng_());
    return b;
  }

  int64_t Integer() {
    static const int64_t kEdges[] = {0, 1, 23, 24, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, INT64_MAX,
                                     -1, -24, -25, -256, -257, -65536, -65537, -4294967296LL, INT64_MIN};
    if (Chance(70)) return kEdges[Below(std::size(kEdges))];
    // Within 2^53, where the JSON form (read through a double) gives the integer back.
    return static_cast<int64_t>(rng_() >> 10) - (int64_t{1} << 53);
  }

  double Double() {
    switch (Below(7)) {
      case 0: {
        static const double kEdges[] = {0.0,  -0.0, 1.0, 1.5, 0.75, 65504.0, 65505.0, 100000.0, 0.1,
                                        1e300, 5e-324, std::ldexp(1.0, -24), std::ldexp(1.0, -25), 3.4e38};
        return kEdges[Below(std::size(kEdges))];
      }
      case 1: return Chance(50) ? INFINITY : -INFINITY;
      case 2: return std::nan("");
      case 3: return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(rng_())));  // may be NaN
      case 4: return static_cast<double>(static_cast<int>(Below(2000)) - 1000) / 8;            // often a half
      default: return std::bit_cast<double>(rng_());
    }
  }

  RawJSON Raw() {
    static const char* const kTexts[] = {"{}", "[]", "null", "1", "-2.5e3", R"("s")", R"({ "a" : [1, {"b":null}] })",
                                         "[true,false]", R"({"\u00e9":"\n"})"};
    return {kTexts[Below(std::size(kTexts))]};
  }

 private:
  std::mt19937_64 rng_;
};

template <class M>
void fill(Gen& g, M& v, int depth);

template <Record T>
void fillRecord(Gen& g, T& v, int depth) {
  detail::forEachIndex(std::make_index_sequence<detail::kFieldCount<T>>{}, [&](auto ic) {
    constexpr const auto& f = detail::fieldAt<T, decltype(ic)::value>();
    auto& value = v.*f.Ptr;
    // Else left empty; but a raw JSON text is always one, so that the JSON form is a document.
    if (std::is_same_v<std::remove_cvref_t<decltype(value)>, RawJSON> || !g.Chance(25)) fill(g, value, depth + 1);
    return true;
  });
}

template <class M>
void fill(Gen& g, M& v, int depth) {
  if constexpr (std::is_same_v<M, std::string>) {
    v = g.Text();
  } else if constexpr (std::is_same_v<M, Bytes>) {
    v = g.Binary();
  } else if constexpr (std::is_same_v<M, int64_t>) {
    v = g.Integer();
  } else if constexpr (std::is_same_v<M, double>) {
    v = g.Double();
  } else if constexpr (std::is_same_v<M, bool>) {
    v = g.Chance(50);
  } else if constexpr (std::is_same_v<M, RawJSON>) {
    v = g.Raw();
  } else if constexpr (std::is_same_v<M, TextMap>) {
    for (size_t i = g.Below(5); i > 0; --i) v[g.Text()] = g.Text();
  } else if constexpr (detail::IsVector<M>::value) {
    for (size_t i = depth > 3 ? 0 : g.Below(4); i > 0; --i) {
      typename detail::IsVector<M>::Elem e{};
      fill(g, e, depth);
      v.push_back(std::move(e));
    }
  } else if constexpr (detail::IsOptional<M>::value) {
    v.emplace();
    fill(g, *v, depth);
  } else {
    fillRecord(g, v, depth);
  }
}

struct Written {
  std::string lines;
  int count = 0;
};

template <class T>
void writeMany(Gen& g, std::string_view name, int n, Written& out) {
  for (int i = 0; i < n; ++i) {
    T v{};
    fillRecord(g, v, 0);
    auto cbor = EncodeCBOR(v);
    ASSERT_TRUE(cbor) << name;
    T back{};
    ASSERT_FALSE(DecodeCBORStrict(*cbor, back)) << name;
    auto again = EncodeCBOR(back);
    ASSERT_TRUE(again);
    ASSERT_EQ(*again, *cbor) << name;  // bytes, since a NaN never equals itself
    auto json = MarshalJSON(v);
    std::string jsonHex = "-";
    if (json) {
      jsonHex = hex::EncodeToString(*json);
      T fromJSON{};
      ASSERT_FALSE(UnmarshalJSONStrict(*json, fromJSON)) << name << " " << *json;
      ASSERT_EQ(fromJSON, v) << name << " " << *json;
    }
    out.lines += std::string(name) + " " + hex::EncodeToString(std::span<const uint8_t>(*cbor)) + " " + jsonHex + "\n";
    ++out.count;
  }
}

TEST(CBOR2, EveryRecordIsCanonical) {
  Gen g(20261216);
  Written out;
#define VORLANE_ABI_WRITE(T) writeMany<T>(g, #T, 60, out);
  VORLANE_ABI_RECORDS(VORLANE_ABI_WRITE)
#undef VORLANE_ABI_WRITE
  auto got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/abi/testdata/cbor_peer.py", out.lines);
  ASSERT_TRUE(got) << "the Python peer did not run (is python3-cbor2 installed?)";
  EXPECT_EQ(*got, "ok " + std::to_string(out.count) + "\n");
}

}  // namespace
}  // namespace vorlane::abi
