// The IR records' JSON and YAML forms (the record layer's, from the field lists) and the raw JSON
// value type.

#include "pkg/types/ir.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

std::string msg(const Error& e) { return e ? e.Text() : ""; }

template <class T>
std::string json(const T& v) {
  auto s = record::MarshalJSON(v);
  EXPECT_TRUE(s) << msg(s ? Error() : s.error());
  return s ? *s : "";
}

TEST(IRJSON, RequiredFieldsAreWrittenEmptyOptionalOnesLeftOut) {
  IRGraph g;
  g.Kind = "IR";
  EXPECT_EQ(json(g),
            R"({"apiVersion":"","kind":"IR","metadata":{"aggregate_name":""},"spec":{"nodes":{},"edges":[],)"
            R"("values_mapping":{},"infra_mapping":{},"feature_values_mapping":{},"provenance":{"schema_version":"",)"
            R"("compiler_version":"","aggregate_version":"","manifest_version":"","release_version":""}}})");
  IRNode n;
  n.SyncWave = -2;
  EXPECT_EQ(json(n), R"({"labels":{},"component":"","resolved_version":"","sync_wave":-2})");
  n.SyncWave = 0;
  EXPECT_EQ(json(n), R"({"labels":{},"component":"","resolved_version":""})");
  IRFeatureEntry f;
  EXPECT_EQ(json(f), R"({"type":"","resolved_version":""})");
}

TEST(IRJSON, KeysInFieldOrderAndTheSlotIsNeverWritten) {
  IRFeatureEntry f;
  f.Type = "core/secret";
  f.Sensitive = true;
  f.Realization = "r:1";
  f.Connection = AttachmentConnection{"db", "primary", "credential"};
  f.Binding = "credential";
  EXPECT_TRUE(f.OnConnection());
  EXPECT_EQ(json(f), R"({"type":"core/secret","resolved_version":"","binding":"credential","sensitive":true,)"
                     R"("connection":{"socket":"db","alias":"primary"},"realization":"r:1"})");
  IRFeatureEntry back;
  ASSERT_EQ(msg(record::UnmarshalJSON(json(f), back)), "");
  ASSERT_TRUE(back.Connection);
  EXPECT_EQ(back.Connection->Attachment, "");
  EXPECT_FALSE(IRFeatureEntry{}.OnConnection());
}

TEST(IRJSON, ProvenanceNestsAndReadsBack) {
  FieldProvenance p{"explicit", "", "", "", std::make_shared<FieldProvenance>(FieldProvenance{"annotation", "release", "k", "f:a", nullptr})};
  const std::string text = json(p);
  EXPECT_EQ(text, R"({"origin":"explicit","overridden_annotation":{"origin":"annotation","side":"release",)"
                  R"("annotation_key":"k","annotation_source":"f:a"}})");
  FieldProvenance back;
  ASSERT_EQ(msg(record::UnmarshalJSON(text, back)), "");
  EXPECT_TRUE(back == p);
  back.OverriddenAnnotation->Side = "aggregate";
  EXPECT_FALSE(back == p);
}

TEST(IRYAML, KeysAreLowerCasedMemberNames) {
  IRNode n;
  n.Component = "c";
  n.ResolvedVersion = "1.0.0";
  n.SyncWave = 2;
  n.CatalogMetadata = CatalogMetadata{{{"Ada", "a@example.com", ""}}, "MIT", "", "", {}};
  auto text = record::MarshalYAML(n);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "labels: {}\ncomponent: c\nresolvedversion: 1.0.0\nsyncwave: 2\ncatalogmetadata:\n"
                   "    maintainers:\n        - name: Ada\n          email: a@example.com\n    license: MIT\n");
  IRNode back;
  ASSERT_EQ(msg(record::UnmarshalYAML(*text, back)), "");
  EXPECT_TRUE(back == n);
  // The JSON name is not a YAML name.
  IRNode other;
  ASSERT_EQ(msg(record::UnmarshalYAML("resolved_version: 2.0.0\n", other)), "");
  EXPECT_EQ(other.ResolvedVersion, "");
}

TEST(RawJSON, KeptAsWrittenWrittenCompact) {
  OrderedMap<RawJSON> m;
  ASSERT_EQ(msg(m.UnmarshalJSON(R"({"n": { "a" : 1, "h": "<\u2028>" }, "z": null})")), "");
  EXPECT_EQ(m.Find("n")->Text, R"({ "a" : 1, "h": "<\u2028>" })");
  EXPECT_EQ(m.Find("z")->Text, "null");
  auto out = m.MarshalJSON();
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, R"({"n":{"a":1,"h":"\u003c\u2028\u003e"},"z":null})");
  // Raw "<" inside a string is escaped as Go escapes it.
  EXPECT_EQ(*RawJSON{"\"a<b\""}.MarshalJSON(), R"("a\u003cb")");
  EXPECT_EQ(*RawJSON{}.MarshalJSON(), "null");
  EXPECT_FALSE(RawJSON{"{"}.MarshalJSON());
}

TEST(RawJSON, YAMLIsTheListOfItsBytes) {
  OrderedMap<RawJSON> m;
  m.Set("k", RawJSON{"{}"});
  auto node = m.MarshalYAML();
  ASSERT_TRUE(node);
  auto text = record::MarshalYAML(m);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "k:\n    - 123\n    - 125\n");
  OrderedMap<RawJSON> back;
  ASSERT_EQ(msg(record::UnmarshalYAML(*text, back)), "");
  EXPECT_EQ(back.Find("k")->Text, "{}");
  EXPECT_NE(msg(record::UnmarshalYAML("k: text\n", back)), "");
  EXPECT_NE(msg(record::UnmarshalYAML("k: [256]\n", back)), "");
}

}  // namespace
}  // namespace vorlane::types
