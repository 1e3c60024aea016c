// Plug-in records across the calling layer: the records guest reads what pkg/abi writes on the
// host and answers in the same canonical bytes, or with the error the host's readers give.

#include <gtest/gtest.h>

#include <limits>

#include "guests/testdata/records.h"
#include "pkg/abi/records.h"
#include "platform/base/hex.h"
#include "platform/os/fs.h"
#include "platform/wasmrt/plugin.h"

namespace vorlane::wasmrt {

namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

class PluginRecords : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto wasm = os::ReadFile(std::string(VORLANE_BINARY_DIR) + "/guests-wasm/testdata/records.wasm");
    ASSERT_TRUE(wasm.has_value()) << "guest records is not built";
    Manifest m;
    m.name = "records";
    m.module = *wasm;
    auto c = CompiledPlugin::Compile(m, {});
    ASSERT_TRUE(c.has_value()) << c.error().Text();
    compiled_ = new std::shared_ptr<const CompiledPlugin>(*c);
  }
  static void TearDownTestSuite() {
    delete compiled_;
    compiled_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(compiled_, nullptr);
    auto inst = PluginInstance::New(os::Background(), *compiled_, {});
    ASSERT_TRUE(inst.has_value()) << inst.error().Text();
    plugin_ = std::move(*inst);
  }

  // The output of a call that must succeed with status 0.
  Bytes call(std::string_view fn, const Bytes& input) {
    auto r = plugin_->Call(os::Background(), fn, input);
    EXPECT_TRUE(r.has_value()) << fn << ": " << r.error().Text();
    if (!r) return {};
    EXPECT_EQ(r->status, 0u) << fn;
    return r->output;
  }

  // The guest's error text of a call that must fail.
  std::string failure(std::string_view fn, const Bytes& input) {
    auto r = plugin_->Call(os::Background(), fn, input);
    EXPECT_FALSE(r.has_value()) << fn << " succeeded";
    if (r) return {};
    EXPECT_NE(As<GuestError>(r.error()), nullptr) << r.error().Text();
    return r.error().Text();
  }

  static std::shared_ptr<const CompiledPlugin>* compiled_;
  std::unique_ptr<PluginInstance> plugin_;
};

std::shared_ptr<const CompiledPlugin>* PluginRecords::compiled_ = nullptr;

template <abi::Record T>
Bytes cbor(const T& v) {
  auto b = abi::EncodeCBOR(v);
  EXPECT_TRUE(b.has_value()) << b.error().Text();
  return b ? *b : Bytes{};
}

template <abi::Record T>
std::string json(const T& v) {
  auto s = abi::MarshalJSON(v);
  EXPECT_TRUE(s.has_value()) << s.error().Text();
  return s ? *s : std::string{};
}

TEST_F(PluginRecords, ParseAnswersInCanonicalCBOR) {
  abi::ParseInput in{"lines", bytesOf("a<b\n\nc&d\xff"), abi::RawJSON{R"({"strict":true})"}};
  abi::ParseOutput want;
  want.Tree.Text = "[\"a\\u003cb\",\"\",\"c\\u0026d\xff\"]";
  want.Spans = {{"/0", {0, 3, 1, 1, 1, 4}}, {"/1", {4, 4, 2, 1, 2, 1}}, {"/2", {5, 9, 3, 1, 3, 5}}};
  abi::Diagnostic empty;
  empty.Severity = "warn";
  empty.Message = "line 2 is empty";
  empty.Code = "empty-line";
  empty.Location = abi::Location{.Span = abi::Span{4, 4, 2, 1, 2, 1}, .Line = 2};
  want.Diagnostics = {empty};

  Bytes out = call("parse", cbor(in));
  abi::ParseOutput got;
  ASSERT_FALSE(abi::DecodeCBORStrict(out, got));
  EXPECT_EQ(got, want);
  // The guest's writer is the host's: the same record gives the same bytes.
  EXPECT_EQ(hex::EncodeToString(out), hex::EncodeToString(cbor(want)));

  // A parse that does not complete is still an answer.
  out = call("parse", cbor(abi::ParseInput{"toml", bytesOf("x = 1"), {}}));
  abi::ParseOutput failed;
  ASSERT_FALSE(abi::DecodeCBORStrict(out, failed));
  EXPECT_EQ(failed, abi::ParseOutput{.Error = "no parser for format \"toml\""});
  EXPECT_EQ(hex::EncodeToString(out), hex::EncodeToString(cbor(failed)));
}

TEST_F(PluginRecords, DiagnosticsCrossBetweenForms) {
  abi::Diagnostic full;
  full.Severity = "halt";
  full.Message = "a <b> & \"c\"\t\x1f\x7f \xe2\x80\xa8 \xff";
  full.Code = "bad-thing";
  full.RuleID = "R-1";
  full.Classification = "MAJOR";
  full.SourceRef = "components/a.yaml";
  full.Location = abi::Location{.Span = abi::Span{-1, 1LL << 40, 0, 7, -9, 3},
                                .KeyPath = "spec.ports[0]",
                                .URI = "file:///w/a.yaml",
                                .Line = -5,
                                .Kind = "yaml",
                                .Instance = "web"};
  full.Suggest = "say less";
  abi::Diagnostic bare;  // only the required keys, both empty
  abi::Diagnostic nowhere;
  nowhere.Severity = "info";
  nowhere.Message = "m";
  nowhere.Location = abi::Location{};  // held by reference: present, though empty

  for (const abi::Diagnostic& d : {full, bare, nowhere}) {
    SCOPED_TRACE(json(d));
    EXPECT_EQ(textOf(call("diagnostic_to_json", cbor(d))), json(d));
    // The JSON reader takes invalid UTF-8 as U+FFFD, in the guest as on the host.
    abi::Diagnostic read;
    ASSERT_FALSE(abi::UnmarshalJSONStrict(json(d), read));
    EXPECT_EQ(hex::EncodeToString(call("diagnostic_from_json", bytesOf(json(d)))), hex::EncodeToString(cbor(read)));
  }
}

TEST_F(PluginRecords, DoublesAreWrittenAsTheHostWritesThem) {
  abi::ImportDecision d;
  d.SourceNode = {"n1", "service", "2 ports"};
  for (double score : {0.0, -0.0, 0.1, 12.5, 1e-6, 1.5e-7, 1e21, 1e20, 65504.0, 5e-324, 1.7976931348623157e308}) {
    d.Candidates.push_back({"c", score, "high", {score, -score, 0.5, 1.0 / 3, 3.4028234663852886e38}});
  }
  d.Chosen = abi::DecisionChoice{"c", "reference", "high"};
  EXPECT_EQ(textOf(call("decision_to_json", cbor(d))), json(d));

  // JSON has no NaN: the write fails and the call reports why.
  d.Candidates[3].Signals.Shape = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(failure("decision_to_json", cbor(d)), "write output: abi: unsupported float value NaN");
}

TEST_F(PluginRecords, OpenValuesAndOrderedMapsRoundTrip) {
  guesttest::OpenRecord r;
  auto v = types::decodeJSONValue<types::Any>(R"({"b":[1,2.5,"x",null,true,{"k":[]}],"a":{"c":"d"}})", 0);
  ASSERT_TRUE(v.has_value()) << v.error().Text();
  r.Value = *v;
  r.Counts.Set("z", 1);
  r.Counts.Set("a", -2);
  r.Numbers = {0.5, 3.4028234663852886e38, 0.1, -0.0, std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::quiet_NaN()};
  Bytes in = cbor(r);
  // Read back on the host and written again: what the guest must answer.
  guesttest::OpenRecord back;
  ASSERT_FALSE(abi::DecodeCBORStrict(in, back));
  EXPECT_EQ(hex::EncodeToString(call("open_record", in)), hex::EncodeToString(cbor(back)));
}

// Malformed input is refused by the guest with the message the host's own strict readers give.
TEST_F(PluginRecords, MalformedInputFailsTheCallWithTheReadersMessage) {
  // A map of the given text keys, each holding the item after it in items.
  auto mapOf = [](std::initializer_list<std::pair<std::string_view, Bytes>> items) {
    Bytes b;
    abi::appendCBORHead(b, abi::kMajorMap, items.size());
    for (const auto& [k, v] : items) {
      abi::appendCBORText(b, k);
      b.insert(b.end(), v.begin(), v.end());
    }
    return b;
  };
  auto text = [](std::string_view s) {
    Bytes b;
    abi::appendCBORText(b, s);
    return b;
  };
  Bytes deepJSON;  // an open value whose JSON text nests past the bound
  abi::appendCBORBytes(deepJSON, bytesOf(std::string(types::kMaxDecodeDepth + 2, '[') +
                                         std::string(types::kMaxDecodeDepth + 2, ']')));
  Bytes truncated = cbor(abi::ParseInput{"lines", bytesOf("abc"), {}});
  truncated.pop_back();
  struct Case {
    const char* name;
    const char* fn;
    Bytes input;
  } cases[] = {
      {"empty", "parse", {}},
      {"truncated", "parse", truncated},
      {"undeclared key", "parse", mapOf({{"format", text("lines")}, {"x", {0x01}}})},
      {"text of the wrong kind", "parse", mapOf({{"format", {0x01}}})},
      {"an array, not a record", "parse", {0x80}},
      {"indefinite length", "diagnostic_to_json", {0xbf, 0xff}},
      {"too deep", "open_record", mapOf({{"value", deepJSON}})},
      {"malformed JSON", "diagnostic_from_json", bytesOf(R"({"severity":"warn",)")},
      {"undeclared JSON key", "diagnostic_from_json", bytesOf(R"({"severity":"warn","level":3})")},
      {"JSON null for text", "diagnostic_from_json", bytesOf(R"({"message":null})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error hostErr;
    std::string_view fn = c.fn;
    if (fn == "parse") {
      abi::ParseInput v;
      hostErr = abi::DecodeCBORStrict(c.input, v);
    } else if (fn == "diagnostic_to_json") {
      abi::Diagnostic v;
      hostErr = abi::DecodeCBORStrict(c.input, v);
    } else if (fn == "open_record") {
      guesttest::OpenRecord v;
      hostErr = abi::DecodeCBORStrict(c.input, v);
    } else {
      abi::Diagnostic v;
      hostErr = abi::UnmarshalJSONStrict(textOf(c.input), v);
    }
    ASSERT_TRUE(hostErr) << "the host reads it";
    EXPECT_EQ(failure(c.fn, c.input), "read input: " + hostErr.Text());
  }
  // No start-up runs in a guest, yet the depth condition is reported, not a fault.
  EXPECT_EQ(failure("open_record", mapOf({{"value", deepJSON}})),
            "read input: abi: open value: a document nests too many levels deep: it is read at most 100 levels deep");
  // The instance serves calls after refusing one.
  EXPECT_EQ(textOf(call("diagnostic_to_json", cbor(abi::Diagnostic{.Severity = "info"}))),
            R"({"severity":"info","message":""})");
}

}  // namespace

}  // namespace vorlane::wasmrt
