#include "internal/compiler/featurerecipe_pipeline/records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/hex.h"
#include "platform/testsupport/peer.h"

namespace vorlane::compiler::featurerecipe_pipeline {
namespace records_test {

Bytes bytesOf(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

// A CBOR text string head and its bytes.
Bytes text(std::string_view s) {
  Bytes b;
  abi::appendCBORText(b, s);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string keysOf(std::span<const uint8_t> cbor) {
  abi::cborDec d(cbor);
  auto n = d.readMapHeader();
  EXPECT_TRUE(n);
  std::string keys;
  for (uint64_t i = 0; n && i < *n; ++i) {
    auto k = d.readTextString();
    EXPECT_TRUE(k);
    if (!k) break;
    keys += (i > 0 ? "," : "") + *k;
    EXPECT_FALSE(d.skip());
  }
  return keys;
}

TEST(StepRecordBytes, EmptyRecordsAndCanonicalMemberOrder) {
  FRPStepOutput out;
  EXPECT_EQ(*abi::MarshalJSON(out), "{}");
  EXPECT_EQ(*abi::EncodeCBOR(out), bytesOf({160}));

  DocumentSet set;
  EXPECT_EQ(*abi::MarshalJSON(set), R"({"own":{}})");
  EXPECT_EQ(*abi::EncodeCBOR(set), bytesOf({161, 99, 111, 119, 110, 128}));

  FRPStepInput in;
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(in)), "context,documents,step_index");
  in.StepInput.Set("k", types::Any("v"));
  in.PrecedingSteps.push_back({1, "pipeline-step/x", {}});
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(in)), "context,documents,step_index,step_input,preceding_steps");
  // The context travels as the byte string of its JSON text.
  const std::string ctx = R"({"annotations":{},"boundary":{"name":"","path":null,"directory":""}})";
  Bytes ctxHead;
  abi::appendCBORHead(ctxHead, 2, ctx.size());
  EXPECT_EQ(*abi::EncodeCBOR(FRPStepInput{}),
            cat({bytesOf({163}), text("context"), ctxHead, Bytes(ctx.begin(), ctx.end()), text("documents"),
                 bytesOf({161, 99, 111, 119, 110, 128}), text("step_index"), bytesOf({0})}));
  EXPECT_EQ(*abi::MarshalJSON(FRPStepInput{}), R"({"documents":{"own":{}},"context":)" + ctx + R"(,"step_index":0})");

  JSONPatchOp op{"own", "u", "add", "/a", {}, ""};
  EXPECT_EQ(*abi::EncodeCBOR(op), cat({bytesOf({164}), text("op"), text("add"), text("key"), text("u"), text("path"),
                                      text("/a"), text("scope"), text("own")}));
  op.From = "/b";
  op.Value.Value = types::Any(true);
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(op)), "op,key,from,path,scope,value");
  EXPECT_EQ(*abi::MarshalJSON(op), R"({"scope":"own","key":"u","op":"add","path":"/a","value":true,"from":"/b"})");
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(Unit{"t", {1}, "m", {"{}"}})), "tree,bytes,token,media_type");
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(SideEffect{"emit_file", "host", {"{}"}, SideEffectFile{"p", "c"}})),
            "crd,file,kind,scope");
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(PrecedingStep{2, "x", {SideEffect{"emit_crd", "", {}, {}}}})),
            "index,plugin_uri,side_effects");
  FRPStepOutput full;
  full.Error = "e";
  full.Outputs.Set("o", types::Any(1));
  full.Patches.push_back(op);
  full.Diagnostics.push_back({"info", "m", "", "", "", "", {}, ""});
  full.SideEffects.push_back({"emit_crd", "", {"{}"}, {}});
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(full)), "error,outputs,patches,diagnostics,side_effects");
}

TEST(StepRecordValues, PatchValuesLoseOrderInputsKeepIt) {
  JSONPatchOp op;
  ASSERT_FALSE(abi::UnmarshalJSON(R"({"op":"add","value":null})", op));
  EXPECT_TRUE(op.Value.IsAbsent());
  EXPECT_EQ(*abi::MarshalJSON(op), R"({"scope":"","key":"","op":"add","path":""})");
  EXPECT_EQ(keysOf(*abi::EncodeCBOR(op)), "op,key,path,scope");

  ASSERT_FALSE(abi::UnmarshalJSON(R"({"value":{"b":1,"a":2.50}})", op));
  EXPECT_EQ(*abi::MarshalJSON(op), R"({"scope":"","key":"","op":"add","path":"","value":{"a":2.50,"b":1}})");
  JSONPatchOp back;
  ASSERT_FALSE(abi::DecodeCBOR(*abi::EncodeCBOR(op), back));
  EXPECT_EQ(back, op);

  FRPStepInput in;
  ASSERT_FALSE(abi::UnmarshalJSON(R"({"step_input":{"b":1,"a":{"d":1,"c":2}}})", in));
  EXPECT_EQ(in.StepInput.Keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(abi::MarshalJSON(in)->find(R"("step_input":{"b":1,"a":{"d":1,"c":2}})") != std::string::npos);
  EXPECT_TRUE(abi::UnmarshalJSON(R"({"step_input":{"b":1,"b":2}})", in));
  // The convention refuses null for an ordered map, as it does in every plug-in record.
  EXPECT_EQ(abi::UnmarshalJSON(R"({"step_input":null})", in).Text(), R"(abi: expected "{", got <nil>)");

  // The render context reads back with its numbers as their text.
  ASSERT_FALSE(abi::UnmarshalJSON(
      R"({"context":{"parameters":{"n":1.50},"annotations":{},"boundary":{"name":"b","path":["x","b"],"sync_wave":-2,"directory":"d"},"yaml_indent":4}})",
      in));
  EXPECT_EQ(in.Context.Parameters.Find("n")->As<types::NumberText>()->Text, "1.50");
  EXPECT_EQ(in.Context.Boundary.Path, (std::vector<std::string>{"x", "b"}));
  EXPECT_TRUE(in.Context.Boundary.Path.has_value());
  EXPECT_EQ(in.Context.Boundary.SyncWave, -2);
  EXPECT_EQ(in.Context.YAMLIndent, 4);
  FRPStepInput again;
  ASSERT_FALSE(abi::DecodeCBORStrict(*abi::EncodeCBOR(in), again));
  EXPECT_EQ(again, in);
}

TEST(StepRecordReading, LenientEdges) {
  struct {
    std::string json;
    int64_t index;
  } indices[] = {{R"({"step_index":2.9})", 2}, {R"({"step_index":-0.5})", 0}, {R"({"step_index":7} trailing)", 7}};
  for (const auto& c : indices) {
    FRPStepInput in;
    ASSERT_FALSE(abi::UnmarshalJSON(c.json, in)) << c.json;
    EXPECT_EQ(in.StepIndex, c.index) << c.json;
  }
  struct {
    std::string json, err;
  } refusals[] = {
      {R"({"step_index":"3"})", "abi: expected number, got 3"},
      {R"({"side_effects":[{"kind":"emit_file","file":null}]})", R"(abi: expected "{", got <nil>)"},
      {R"({"patches":null})", R"(abi: expected "[", got <nil>)"},
  };
  for (const auto& c : refusals) {
    FRPStepOutput out;
    FRPStepInput in;
    Error err = c.json.find("step_index") != std::string::npos ? abi::UnmarshalJSON(c.json, in)
                                                               : abi::UnmarshalJSON(c.json, out);
    ASSERT_TRUE(err) << c.json;
    EXPECT_EQ(err.Text(), c.err);
  }
  Unit u;
  ASSERT_FALSE(abi::UnmarshalJSON(R"({"token":"a","tree":null})", u));
  EXPECT_EQ(u.Tree.Text, "null");
  EXPECT_TRUE(abi::UnmarshalJSON(R"({"bytes":"!!!!"})", u));

  // A zero-length CBOR tree is empty, and the writers leave it out.
  Bytes unit = cat({bytesOf({162}), text("tree"), bytesOf({0x40}), text("token"), text("a")});
  Unit fromCBOR;
  ASSERT_FALSE(abi::DecodeCBOR(unit, fromCBOR));
  EXPECT_EQ(*abi::MarshalJSON(fromCBOR), R"({"token":"a"})");

  Bytes nullPatches = cat({bytesOf({161}), text("patches"), bytesOf({0xf6})});
  FRPStepOutput out;
  EXPECT_EQ(abi::DecodeCBOR(nullPatches, out).Text(), "abi: cbor: expected array, got major 7");
}

TEST(StepRecordReading, StrictAtTheTopLevelOnlyRepeatedKeysReadTwice) {
  Bytes warnings = cat({bytesOf({161}), text("warnings"), bytesOf({0})});
  FRPStepOutput out;
  EXPECT_EQ(abi::DecodeCBORStrict(warnings, out).Text(), R"(abi: unexpected field "warnings")");
  EXPECT_EQ(abi::UnmarshalJSONStrict(R"({"warnings":1})", out).Text(), R"(abi: unexpected field "warnings")");
  // Nested records pass over keys they do not declare.
  Bytes nested = cat({bytesOf({161}), text("patches"), bytesOf({129, 162}), text("op"), text("add"), text("warnings"),
                      bytesOf({0})});
  ASSERT_FALSE(abi::DecodeCBORStrict(nested, out));
  ASSERT_EQ(out.Patches.size(), 1u);
  EXPECT_EQ(out.Patches[0].Op, "add");
  // Bytes after the record are left alone.
  Bytes trailing = cat({bytesOf({161}), text("error"), text("x"), bytesOf({0xff, 0xff})});
  ASSERT_FALSE(abi::DecodeCBORStrict(trailing, out));
  EXPECT_EQ(out.Error, "x");
  // A key given twice is read twice; the later value stands.
  Bytes twice = cat({bytesOf({162}), text("error"), text("a"), text("error"), text("b")});
  FRPStepOutput o2;
  ASSERT_FALSE(abi::DecodeCBORStrict(twice, o2));
  EXPECT_EQ(o2.Error, "b");
  FRPStepInput in;
  ASSERT_FALSE(abi::UnmarshalJSONStrict(R"({"step_index":1,"step_index":2})", in));
  EXPECT_EQ(in.StepIndex, 2);
  // Keys repeated inside an ordered map are refused.
  Bytes dupOutputs = cat({bytesOf({161}), text("outputs"), bytesOf({130, 130}), text("k"), bytesOf({0x41, '1'}),
                          bytesOf({130}), text("k"), bytesOf({0x41, '2'})});
  EXPECT_EQ(abi::DecodeCBOR(dupOutputs, o2).Text(), R"(abi: duplicate key "k")");
  Bytes threeItems = cat({bytesOf({161}), text("own"), bytesOf({129, 131}), text("t"), bytesOf({160, 0})});
  DocumentSet set;
  EXPECT_EQ(abi::DecodeCBOR(threeItems, set).Text(), "abi: cbor: an order-preserving map entry holds 3 items, want 2");
  // A bogus element count fails at the end of the input without a large allocation.
  Bytes bogus = cat({bytesOf({161}), text("patches"), bytesOf({0x9b, 0x10, 0, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(abi::DecodeCBOR(bogus, o2).Text(), "abi: cbor: unexpected end of input");
  EXPECT_EQ(abi::DecodeCBORStrict(bogus, o2).Text(), "abi: cbor: unexpected end of input");
}

TEST(StepRecordJSON, UnitsInAUnitMapAreCompactedCrdsAreNot) {
  DocumentSet set;
  ASSERT_FALSE(abi::UnmarshalJSON(R"({"own":{"a":{"token":"a","tree":{ "x" : "<1>" }}}})", set));
  EXPECT_EQ(*abi::MarshalJSON(set), R"({"own":{"a":{"token":"a","tree":{"x":"\u003c1\u003e"}}}})");
  set.Own.Find("a")->Tree.Text = "{not json";
  EXPECT_FALSE(abi::MarshalJSON(set).has_value());
  FRPStepOutput out;
  out.SideEffects.push_back({"emit_crd", "", {R"({ "x" : 1 })"}, {}});
  EXPECT_EQ(*abi::MarshalJSON(out), R"({"side_effects":[{"kind":"emit_crd","crd":{ "x" : 1 }}]})");
}

// Records filled at random, in compact JSON so that the JSON form reads back to the same record.
class frpGen {
 public:
  explicit frpGen(uint64_t seed) : rng_(seed) {}
  size_t below(size_t n) { return static_cast<size_t>(rng_() % n); }
  std::string textValue() {
    static const char* const kPieces[] = {"a", "Z", "0", " ", "<", "&", "\"", "\\", "\n", "é", "\xe2\x80\xa8", "key"};
    std::string s;
    for (size_t i = below(8); i > 0; --i) s += kPieces[below(std::size(kPieces))];
    return s;
  }
  types::Any ordered() {
    switch (below(5)) {
      case 0: return types::Any(textValue());
      case 1: return types::Any(types::NumberText{below(2) ? "1.50" : "-3e7"});
      case 2: return types::Any(below(2) == 0);
      case 3: {
        auto m = std::make_shared<types::OrderedMap<types::Any>>();
        m->Set("z", types::Any(types::NumberText{"1"}));
        m->Set("a", types::Any(textValue()));
        return types::Any(m);
      }
      default: return types::Any(types::List{types::Any(), types::Any(types::NumberText{"2"})});
    }
  }
  types::OrderedMap<types::Any> orderedMap() {
    types::OrderedMap<types::Any> m;
    for (size_t i = below(3); i > 0; --i) m.Set(textValue() + std::to_string(i), ordered());
    return m;
  }
  abi::JSONValue plainValue() {
    if (below(4) == 0) return {};
    types::PlainMap m{{"b", types::Any(types::NumberText{"1.0"})}, {textValue(), types::Any(types::List{})}};
    return {below(2) ? types::Any(std::move(m)) : types::Any(textValue())};
  }
  SideEffect sideEffect() {
    SideEffect e{below(2) ? "emit_file" : "emit_crd", below(2) ? "host" : "", {below(2) ? R"({ "x" : [1] })" : ""}, {}};
    if (below(2)) e.File = SideEffectFile{textValue(), textValue()};
    return e;
  }
  Unit unit(const std::string& token) {
    Unit u{token, {}, below(2) ? "application/yaml" : "", {below(3) ? R"({"k":[1,{"m":null}]})" : ""}};
    for (size_t i = below(4); i > 0; --i) u.Bytes.push_back(static_cast<uint8_t>(rng_()));
    return u;
  }
  FRPStepInput input() {
    FRPStepInput in;
    for (size_t i = below(3); i > 0; --i) in.Documents.Own.Set("own-" + std::to_string(i), unit("own-" + std::to_string(i)));
    for (size_t i = below(2); i > 0; --i) in.Documents.Host.Set("h", unit("h"));
    in.StepInput = orderedMap();
    in.Context.Parameters = orderedMap();
    in.Context.Boundary.Name = textValue();
    if (below(2)) in.Context.Boundary.Path = std::vector<std::string>{"a", textValue()};
    in.Context.Boundary.SyncWave = static_cast<int64_t>(below(5)) - 2;
    in.Context.Annotations.Release.Set("r", textValue());
    in.Context.YAMLIndent = static_cast<int64_t>(below(3)) * 2;
    in.StepIndex = static_cast<int64_t>(below(300));
    for (size_t i = below(3); i > 0; --i) in.PrecedingSteps.push_back({static_cast<int64_t>(i), textValue(), {sideEffect()}});
    return in;
  }
  FRPStepOutput output() {
    FRPStepOutput out;
    for (size_t i = below(3); i > 0; --i) {
      out.Patches.push_back({"own", textValue(), "add", "/" + textValue(), plainValue(), below(2) ? "/f" : ""});
    }
    for (size_t i = below(3); i > 0; --i) out.SideEffects.push_back(sideEffect());
    for (size_t i = below(3); i > 0; --i) out.Diagnostics.push_back({"warn", textValue(), "c", "", "", "", {}, ""});
    out.Outputs = orderedMap();
    out.Error = below(3) == 0 ? textValue() : "";
    return out;
  }

 private:
  std::mt19937_64 rng_;
};

template <class T>
void roundTrip(const T& v, std::string_view name, std::string& lines) {
  auto cbor = abi::EncodeCBOR(v);
  ASSERT_TRUE(cbor);
  T back{};
  ASSERT_FALSE(abi::DecodeCBORStrict(*cbor, back));
  EXPECT_EQ(back, v);
  auto json = abi::MarshalJSON(v);
  ASSERT_TRUE(json);
  T fromJSON{};
  ASSERT_FALSE(abi::UnmarshalJSONStrict(*json, fromJSON)) << *json;
  EXPECT_EQ(fromJSON, v) << *json;
  lines += std::string(name) + " " + hex::EncodeToString(std::span<const uint8_t>(*cbor)) + " " +
           hex::EncodeToString(*json) + "\n";
}

TEST(StepRecordRoundTrips, GeneratedRecordsBothFormsAndCBOR2) {
  frpGen g(20261218);
  std::string lines;
  int count = 0;
  for (int i = 0; i < 80; ++i, count += 2) {
    roundTrip(g.input(), "FRPStepInput", lines);
    roundTrip(g.output(), "FRPStepOutput", lines);
  }
  auto got = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/abi/testdata/cbor_peer.py", lines);
  ASSERT_TRUE(got) << "the Python peer did not run (scripts/setup.sh installs python3-cbor2)";
  EXPECT_EQ(*got, "ok " + std::to_string(count) + "\n");
}

}  // namespace records_test
}  // namespace vorlane::compiler::featurerecipe_pipeline
