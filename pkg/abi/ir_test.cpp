// The IR's canonical CBOR: golden bytes, the key order of every record, the reader's refusals
// with their exact messages, and round trips through both forms.

#include "pkg/abi/ir.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "pkg/abi/hex_test.h"
#include "pkg/abi/testdata/ir_graphs.h"
#include "platform/base/hex.h"
#include "platform/json/reader.h"
#include "platform/record/json.h"

namespace vorlane::abi {
namespace {

using namespace testhex;
namespace tg = testgraphs;

std::string hexText(std::string_view s) { return hex::EncodeToString(s); }

template <class T>
std::string encodedHex(const T& v) {
  auto b = EncodeCBOR(v);
  EXPECT_TRUE(b) << msg(b ? Error() : b.error());
  return b ? hexOf(*b) : "";
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// ---- golden bytes ----

TEST(IRCBOR, AttachmentConnectionCarriesSocketAndAliasOnly) {
  types::AttachmentConnection c{"db", "primary", "credential"};
  EXPECT_EQ(encodedHex(c), "a265616c696173677072696d61727966736f636b6574626462");
}

TEST(IRCBOR, LabelsAreAnArrayOfPairs) {
  types::IRNode n;
  n.Labels = tg::texts({{"app", "web"}});
  EXPECT_TRUE(contains(encodedHex(n), t("labels") + "8182" + t("app") + t("web")));
}

TEST(IRCBOR, EmptyGraphIs222Bytes) {
  const types::IRGraph g = tg::emptyGraph();
  auto b = EncodeIRGraph(g);
  ASSERT_TRUE(b);
  const std::string want = "a4" + t("kind") + t("IR") + t("spec") + "a6" + t("edges") + "80" + t("nodes") + "80" +
                           t("provenance") + "a5" + t("schema_version") + "60" + t("release_version") + "60" +
                           t("compiler_version") + "60" + t("manifest_version") + "60" + t("aggregate_version") +
                           "60" + t("infra_mapping") + "80" + t("values_mapping") + "80" +
                           t("feature_values_mapping") + "80" + t("metadata") + "a1" + t("aggregate_name") + "60" +
                           t("apiVersion") + "60";
  EXPECT_EQ(hexOf(*b), want);
  EXPECT_EQ(b->size(), 222u);
}

TEST(IRCBOR, SyncWave) {
  types::IRNode n;
  n.SyncWave = -1;
  EXPECT_TRUE(contains(encodedHex(n), t("sync_wave") + "20"));
  n.SyncWave = 0;
  EXPECT_FALSE(contains(encodedHex(n), t("sync_wave")));
  n.SyncWave = 24;
  EXPECT_TRUE(contains(encodedHex(n), t("sync_wave") + "1818"));
}

TEST(IRCBOR, RequiredLabelsOfANodeOptionalOfAnAttachment) {
  types::IRNode n;
  EXPECT_TRUE(contains(encodedHex(n), t("labels") + "80"));
  types::IRFeatureEntry f;
  EXPECT_FALSE(contains(encodedHex(f), t("labels")));
  EXPECT_EQ(encodedHex(f), "a2" + t("type") + "60" + t("resolved_version") + "60");
}

TEST(IRCBOR, BoundaryFeaturesStandBetweenTheMappings) {
  types::IRSpec s;
  std::string h = encodedHex(s);
  EXPECT_EQ(h.substr(0, 2), "a6");
  EXPECT_FALSE(contains(h, t("boundary_features")));
  types::OrderedMap<types::IRBoundaryFeature> b;
  b.Set("x", types::IRBoundaryFeature{"core/f", {}, {}, ""});
  s.BoundaryFeatures.Set("prod", b);
  h = encodedHex(s);
  EXPECT_EQ(h.substr(0, 2), "a7");
  const size_t values = h.find(t("values_mapping"));
  const size_t boundary = h.find(t("boundary_features"));
  const size_t features = h.find(t("feature_values_mapping"));
  ASSERT_NE(boundary, std::string::npos);
  EXPECT_LT(values, boundary);
  EXPECT_LT(boundary, features);
  EXPECT_TRUE(contains(h, t("boundary_features") + "8182" + t("prod") + "8182" + t("x") + "a1" + t("type") +
                              t("core/f")));
}

TEST(IRCBOR, EmptyCatalogMetadataIsTheEmptyMap) {
  types::IRNode n;
  n.CatalogMetadata = types::CatalogMetadata{};
  EXPECT_TRUE(contains(encodedHex(n), t("catalog_metadata") + "a0"));
}

TEST(IRCBOR, LongestKeyHasATwoByteHeadAndComesLast) {
  types::IRNode n;
  n.SensitivePayloadLeaves = {"values.a"};
  const std::string h = encodedHex(n);
  const std::string key = "7818" + hexText("sensitive_payload_leaves");
  ASSERT_TRUE(contains(h, key));
  EXPECT_EQ(h.substr(h.size() - key.size() - 2 - t("values.a").size()), key + "81" + t("values.a"));
}

TEST(IRCBOR, ReplacedProvenanceNestsAsAFullMap) {
  types::FieldProvenance p{"explicit", "", "", "", std::make_shared<types::FieldProvenance>(
                                                       types::FieldProvenance{"annotation", "", "", "", nullptr})};
  EXPECT_EQ(encodedHex(p),
            "a2" + t("origin") + t("explicit") + t("overridden_annotation") + "a1" + t("origin") + t("annotation"));
}

TEST(IRCBOR, PayloadsAreByteStringsOfHTMLSafeJSON) {
  types::IREdge e;
  e.Values = tg::payload({{"a", tg::num("1.50")}, {"h", types::Any("<&>\xe2\x80\xa8")}});
  const std::string json = R"({"a":1.50,"h":"\u003c\u0026\u003e\u2028"})";
  EXPECT_TRUE(contains(encodedHex(e), t("values") + "58" + hex::EncodeToString(std::string(1, char(json.size()))) +
                                          hexText(json)));
  types::IRNode n;
  n.SelfInject = types::InjectBlock{};
  EXPECT_TRUE(contains(encodedHex(n), t("self_inject") + "42" + hexText("{}")));
}

TEST(IRCBOR, StoredJSONIsCarriedUnchanged) {
  types::IRSpec s;
  s.ValuesMapping.Set("n", types::RawJSON{"{ \"a\" : 1 }"});
  EXPECT_TRUE(contains(encodedHex(s), t("values_mapping") + "8182" + t("n") + "4b" + hexText("{ \"a\" : 1 }")));
}

// The order of every record's keys and which are always written, as the format's table gives them.
template <class T>
std::vector<std::string> writtenOrder() {
  std::vector<std::string> out;
  for (size_t i : detail::Layout<T>::order) out.emplace_back(detail::allKeys<T>()[i]);
  return out;
}

template <class T>
std::vector<std::string> alwaysWritten() {
  std::vector<std::string> out;
  std::apply([&](const auto&... f) { ((f.Excluded || f.OmitEmpty() ? void() : void(out.emplace_back(f.Key))), ...); },
             record::Fields<T>::list);
  return out;
}

TEST(IRCBOR, KeyOrderOfEveryRecord) {
  using V = std::vector<std::string>;
  struct Row {
    std::string name;
    V order, always, got, gotAlways;
  };
  const std::vector<Row> rows = {
      {"IRGraph", {"kind", "spec", "metadata", "apiVersion"}, {"apiVersion", "kind", "metadata", "spec"},
       writtenOrder<types::IRGraph>(), alwaysWritten<types::IRGraph>()},
      {"IRMetadata", {"aggregate_name"}, {"aggregate_name"}, writtenOrder<types::IRMetadata>(),
       alwaysWritten<types::IRMetadata>()},
      {"IRSpec",
       {"edges", "nodes", "provenance", "infra_mapping", "values_mapping", "boundary_features",
        "feature_values_mapping"},
       {"nodes", "edges", "values_mapping", "infra_mapping", "feature_values_mapping", "provenance"},
       writtenOrder<types::IRSpec>(), alwaysWritten<types::IRSpec>()},
      {"IRProvenance",
       {"schema_version", "release_version", "compiler_version", "manifest_version", "aggregate_version"},
       {"schema_version", "compiler_version", "aggregate_version", "manifest_version", "release_version"},
       writtenOrder<types::IRProvenance>(), alwaysWritten<types::IRProvenance>()},
      {"IRNode",
       {"uses", "labels", "component", "sync_wave", "description", "self_inject", "source_file", "boundary_path",
        "subsystem_path", "catalog_metadata", "resolved_version", "catalog_annotations", "release_annotations",
        "synthesized_boundary", "aggregate_annotations", "synthesized_subsystem", "sensitive_payload_leaves"},
       {"labels", "component", "resolved_version"}, writtenOrder<types::IRNode>(), alwaysWritten<types::IRNode>()},
      {"IREdge",
       {"alias", "infra", "inject", "socket", "source", "target", "values", "origin_feature", "origin_release",
        "socket_declaration", "origin_feature_instance", "sensitive_payload_leaves"},
       {"source", "target", "socket_declaration"}, writtenOrder<types::IREdge>(), alwaysWritten<types::IREdge>()},
      {"IRFeatureEntry",
       {"type", "infra", "inject", "labels", "origin", "values", "binding", "sensitive", "connection", "realization",
        "annotation_key", "infra_provenance", "resolved_version", "sensitive_inject", "annotation_source",
        "values_provenance", "catalog_annotations", "sensitive_payload_leaves"},
       {"type", "resolved_version"}, writtenOrder<types::IRFeatureEntry>(), alwaysWritten<types::IRFeatureEntry>()},
      {"IRBoundaryFeature", {"type", "infra", "realization", "sensitive_payload_leaves"}, {"type"},
       writtenOrder<types::IRBoundaryFeature>(), alwaysWritten<types::IRBoundaryFeature>()},
      {"AttachmentConnection", {"alias", "socket"}, {"socket", "alias"}, writtenOrder<types::AttachmentConnection>(),
       alwaysWritten<types::AttachmentConnection>()},
      {"FieldProvenance", {"side", "origin", "annotation_key", "annotation_source", "overridden_annotation"},
       {"origin"}, writtenOrder<types::FieldProvenance>(), alwaysWritten<types::FieldProvenance>()},
      {"CatalogMetadata", {"home", "license", "keywords", "repository", "maintainers"}, {},
       writtenOrder<types::CatalogMetadata>(), alwaysWritten<types::CatalogMetadata>()},
      {"Maintainer", {"url", "name", "email"}, {"name"}, writtenOrder<types::Maintainer>(),
       alwaysWritten<types::Maintainer>()},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.got, r.order) << r.name;
    EXPECT_EQ(r.gotAlways, r.always) << r.name;
  }
  // The strict readers admit the carried keys: not the slot of a connection.
  EXPECT_EQ(detail::Layout<types::AttachmentConnection>::keys.size(), 2u);
}

// ---- reading ----

struct ReadCase {
  std::string name;
  std::string hex;
  std::string want;  // the error's text, empty for success
};

template <class T>
void runCases(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    T v{};
    EXPECT_EQ(msg(DecodeCBOR(unhex(c.hex), v)), c.want) << c.name << ": " << c.hex;
  }
}

TEST(IRCBORReader, FailureTable) {
  const std::string kind = t("kind");
  runCases<types::IRGraph>({
      {"nothing", "", "abi: cbor: unexpected end of input"},
      {"1-byte argument", "b8", "abi: cbor: truncated 1-byte argument"},
      {"2-byte argument", "b900", "abi: cbor: truncated 2-byte argument"},
      {"4-byte argument", "ba000000", "abi: cbor: truncated 4-byte argument"},
      {"8-byte argument", "bb00000000000000", "abi: cbor: truncated 8-byte argument"},
      {"reserved 28", "bc", "abi: cbor: reserved additional info 28"},
      {"indefinite map", "bf", "abi: cbor: reserved additional info 31"},
      {"indefinite text", "a1" + kind + "7f", "abi: cbor: reserved additional info 31"},
      {"indefinite bytes under a key passed over", "a1" + t("x") + "5f", "abi: cbor: reserved additional info 31"},
      {"not a map", "80", "abi: cbor: expected map, got major 4"},
      {"key not text", "a10101", "abi: cbor: expected text string, got major 0"},
      {"key truncated", "a1656b", "abi: cbor: truncated text string"},
      {"text truncated", "a1" + kind + "7a7fffffff", "abi: cbor: truncated text string"},
      {"tag where text is read", "a1" + kind + "c000", "abi: cbor: expected text string, got major 6"},
      {"tag passed over", "a1" + t("x") + "c000", "abi: cbor: cannot skip major 6"},
      {"string passed over truncated", "a1" + t("x") + "4500", "abi: cbor: truncated string"},
      {"huge string passed over", "a1" + t("x") + "5bffffffffffffffff", "abi: cbor: truncated string"},
      {"edges not an array", "a1" + t("spec") + "a1" + t("edges") + "a0", "abi: cbor: expected array, got major 5"},
      {"entry of three", "a1" + t("spec") + "a1" + t("nodes") + "8183" + t("n") + "a0" + "00",
       "abi: cbor: an order-preserving map entry holds 3 items, want 2"},
      {"entry not an array", "a1" + t("spec") + "a1" + t("nodes") + "81" + t("n"),
       "abi: cbor: expected array, got major 3"},
      {"stored JSON as text", "a1" + t("spec") + "a1" + t("values_mapping") + "8182" + t("n") + t("{}"),
       "abi: cbor: expected byte string, got major 3"},
      {"stored JSON truncated", "a1" + t("spec") + "a1" + t("values_mapping") + "8182" + t("n") + "4500",
       "abi: cbor: truncated byte string"},
      {"node ID twice", "a1" + t("spec") + "a1" + t("nodes") + "82" + "82" + t("a") + "a0" + "82" + t("a") + "a0",
       "abi: duplicate key \"a\""},
      {"huge edge count", "a1" + t("spec") + "a1" + t("edges") + "9bffffffffffffffff",
       "abi: cbor: unexpected end of input"},
      {"huge node count", "a1" + t("spec") + "a1" + t("nodes") + "9affffffff", "abi: cbor: unexpected end of input"},
  });
  runCases<types::IRNode>({
      {"sync wave as text", "a1" + t("sync_wave") + "60", "abi: cbor: expected integer, got major 3"},
      {"boolean null", "a1" + t("synthesized_boundary") + "f6", "abi: cbor: expected bool"},
      {"boolean undefined", "a1" + t("synthesized_boundary") + "f7", "abi: cbor: expected bool"},
      {"boolean simple in a following byte", "a1" + t("synthesized_boundary") + "f8ff", "abi: cbor: expected bool"},
      {"boolean float", "a1" + t("synthesized_boundary") + "f93c00", "abi: cbor: expected bool"},
      {"boolean integer", "a1" + t("synthesized_boundary") + "01", "abi: cbor: expected bool"},
      {"payload as text", "a1" + t("uses") + t("{}"), "abi: cbor: expected byte string, got major 3"},
      {"payload truncated", "a1" + t("uses") + "5a00010000", "abi: cbor: truncated byte string"},
      {"labels entry key not text", "a1" + t("labels") + "81820000", "abi: cbor: expected text string, got major 0"},
      {"label twice", "a1" + t("labels") + "82" + "82" + t("k") + t("v") + "82" + t("k") + t("w"),
       "abi: duplicate key \"k\""},
  });
  runCases<types::IRFeatureEntry>({
      {"null connection", "a1" + t("connection") + "f6", "abi: cbor: expected map, got major 7"},
      {"provenance not a map", "a1" + t("values_provenance") + "8182" + t("a") + "80",
       "abi: cbor: expected map, got major 4"},
  });
  types::IRGraph g;
  EXPECT_EQ(msg(DecodeCBORStrict(unhex("a1" + t("x") + "00"), g)), "abi: unexpected field \"x\"");
}

TEST(IRCBORReader, Accepts) {
  runCases<types::IRGraph>({
      {"longer heads", "b801" + std::string("7804") + hexText("kind") + "7805" + hexText("hello"), ""},
      {"float passed over", "a1" + t("x") + "fb3ff0000000000000", ""},
      {"half passed over", "a1" + t("x") + "f93c00", ""},
      {"simple passed over", "a2" + t("x") + "f8ff" + t("y") + "f7", ""},
      {"nested items passed over", "a1" + t("x") + "a2" + t("a") + "82" + "01" + "4100" + t("b") + "a0", ""},
      {"bytes after the record", "a1" + t("kind") + t("IR") + "ffff", ""},
  });
}

TEST(IRCBORReader, WhatReadingKeeps) {
  types::IRGraph g;
  // A longer head than needed, a key twice (the later wins), an array head in eight bytes.
  ASSERT_EQ(msg(DecodeIRGraph(unhex("a3" + std::string("7804") + hexText("kind") + "7805" + hexText("hello") + t("kind") +
                                     t("IR") + t("spec") + "a1" + t("edges") + "9b0000000000000000"),
                              g)),
            "");
  EXPECT_EQ(g.Kind, "IR");

  // An ordered map written twice is rebuilt from the later array alone.
  types::IRNode n;
  ASSERT_EQ(msg(DecodeCBOR(unhex("a2" + t("labels") + "8182" + t("a") + t("1") + t("labels") + "8182" + t("b") +
                                 t("2")),
                           n)),
            "");
  EXPECT_EQ(n.Labels.Keys(), std::vector<std::string>{"b"});

  // Strict reading refuses an undeclared key only at the top.
  const Bytes inner = unhex("a1" + t("spec") + "a1" + t("x") + "00");
  EXPECT_EQ(msg(DecodeIRGraphStrict(inner, g)), "");
  EXPECT_EQ(msg(DecodeIRGraph(unhex("a1" + t("x") + "00"), g)), "");
  EXPECT_EQ(msg(DecodeIRGraphStrict(unhex("a2" + t("kind") + t("IR") + t("x") + "00"), g)),
            "abi: unexpected field \"x\"");

  // A failed read keeps what it stored before the failure.
  types::IRGraph partial;
  EXPECT_NE(msg(DecodeIRGraph(unhex("a2" + t("kind") + t("IR") + t("spec") + "80"), partial)), "");
  EXPECT_EQ(partial.Kind, "IR");
}

TEST(IRCBORReader, EmbeddedPayloads) {
  const auto read = [](const std::string& json) {
    types::IREdge e;
    std::string h = "a1" + t("values") + "58" + hex::EncodeToString(std::string(1, char(json.size()))) + hexText(json);
    if (json.size() < 24) h = "a1" + t("values") + hex::EncodeToString(std::string(1, char(0x40 + json.size()))) + hexText(json);
    Error err = DecodeCBOR(unhex(h), e);
    return std::make_pair(msg(err), e);
  };
  // An empty payload is the JSON reader's end of input.
  json::Reader none("");
  auto end = none.RawValue();
  ASSERT_FALSE(end);
  EXPECT_EQ(read("").first, end.error().Text());
  // Text after the first value is not read; numbers keep their text.
  auto [err, e] = read(R"({"a":1.50} trailing {)");
  EXPECT_EQ(err, "");
  ASSERT_EQ(e.Values.Len(), 1u);
  EXPECT_EQ(*e.Values.Find("a"), tg::num("1.50"));
  // null leaves the field empty; a key twice is the ordered map's refusal.
  EXPECT_EQ(read("null").first, "");
  EXPECT_EQ(read("null").second.Values.Len(), 0u);
  EXPECT_EQ(read(R"({"a":1,"a":2})").first, R"(duplicate key "a": a key is written once in an object)");
  EXPECT_EQ(read("[1]").first, "expected JSON object, found [");

  // The uses and inject readers are the fields' own.
  types::IRNode n;
  const std::string uses = R"({"db":true})";
  EXPECT_EQ(msg(DecodeCBOR(unhex("a1" + t("uses") + hex::EncodeToString(std::string(1, char(0x40 + uses.size()))) +
                                 hexText(uses)),
                           n)),
            "under key \"db\": UsesSocketValue: expected array, object, or null, got \"true\"");
  const std::string inject = R"({"env":[{"in":"A","from":"a"}]} x)";
  ASSERT_EQ(msg(DecodeCBOR(unhex("a1" + t("self_inject") + "58" +
                                 hex::EncodeToString(std::string(1, char(inject.size()))) + hexText(inject)),
                           n)),
            "");
  ASSERT_TRUE(n.SelfInject.has_value());
  EXPECT_EQ(n.SelfInject->Env, tg::deliveries({{"A", "a"}}));
  ASSERT_EQ(msg(DecodeCBOR(unhex("a1" + t("self_inject") + "44" + hexText("null")), n)), "");
  EXPECT_FALSE(n.SelfInject.has_value());
}

TEST(IRCBORReader, NestingIsBounded) {
  const auto chain = [](int depth) {
    std::string h;
    for (int i = 0; i < depth; ++i) h += "a2" + t("origin") + t("explicit") + t("overridden_annotation");
    h += "a1" + t("origin") + t("annotation");
    return unhex(h);
  };
  types::FieldProvenance p;
  EXPECT_EQ(msg(DecodeCBOR(chain(199), p)), "");
  int depth = 0;
  for (const types::FieldProvenance* q = &p; q; q = q->OverriddenAnnotation.get()) ++depth;
  EXPECT_EQ(depth, 200);
  EXPECT_EQ(msg(DecodeCBOR(chain(200), p)), "abi: cbor: records nested deeper than 200");

  // Deep arrays under a key passed over take no stack: closed they pass, cut short they fail.
  Bytes deep = unhex("a1" + t("x"));
  deep.insert(deep.end(), 100000, 0x81);
  types::IRGraph g;
  EXPECT_EQ(msg(DecodeIRGraph(deep, g)), "abi: cbor: unexpected end of input");
  deep.push_back(0x80);
  EXPECT_EQ(msg(DecodeIRGraph(deep, g)), "");
}

// ---- round trips ----

TEST(IRRoundTrip, CBOR) {
  for (const types::IRGraph& g : {tg::emptyGraph(), tg::fullGraph(), tg::escapesGraph(), tg::headsGraph(),
                                  tg::generatedGraph(50, 7)}) {
    auto b = EncodeIRGraph(g);
    ASSERT_TRUE(b);
    types::IRGraph back;
    ASSERT_EQ(msg(DecodeIRGraphStrict(*b, back)), "");
    EXPECT_TRUE(back == g);
    auto again = EncodeIRGraph(back);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *b);
  }
}

TEST(IRRoundTrip, JSON) {
  for (const types::IRGraph& g : {tg::emptyGraph(), tg::fullGraph(), tg::escapesGraph(), tg::generatedGraph(50, 7)}) {
    auto text = record::MarshalJSON(g);
    ASSERT_TRUE(text);
    types::IRGraph back;
    ASSERT_EQ(msg(record::UnmarshalJSON(*text, back)), "");
    EXPECT_TRUE(back == g) << *text << "\n" << *record::MarshalJSON(back);
  }
}

TEST(IRRoundTrip, OnlyTheSlotAndNumberFormsAreLost) {
  types::IRFeatureEntry f;
  f.Connection = types::AttachmentConnection{"db", "primary", "credential"};
  f.Values = tg::payload({{"n", types::Any(int64_t{5})}});
  EXPECT_TRUE(f.OnConnection());
  auto b = EncodeCBOR(f);
  ASSERT_TRUE(b);
  types::IRFeatureEntry back;
  ASSERT_EQ(msg(DecodeCBOR(*b, back)), "");
  ASSERT_TRUE(back.OnConnection());
  EXPECT_EQ(back.Connection->Socket, "db");
  EXPECT_EQ(back.Connection->Alias, "primary");
  EXPECT_EQ(back.Connection->Attachment, "");
  EXPECT_EQ(*back.Values.Find("n"), tg::num("5"));
}

TEST(IRCBORWriter, AFailingPayloadWritesNothing) {
  types::IRGraph g = tg::fullGraph();
  types::IREdge e;
  e.Values = tg::payload({{"bad", types::Any(std::numeric_limits<double>::infinity())}});
  g.Spec.Edges.push_back(e);
  Bytes buf = {0x01};
  EXPECT_TRUE(AppendIRGraph(buf, g));
  EXPECT_EQ(buf, Bytes{0x01});
  EXPECT_FALSE(EncodeIRGraph(g));
}

}  // namespace
}  // namespace vorlane::abi
