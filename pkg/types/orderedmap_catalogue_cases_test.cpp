// What the routes of the ordered-map value types mean for documents: matching of member names,
// undeclared and repeated members, nulls, integers, raw JSON text, lists of untyped values and
// typed nesting past the free-form depth bound.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pkg/types/orderedmap.h"
#include "pkg/types/rawjson.h"
#include "pkg/types/release.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/templatecontext.h"
#include "pkg/types/workload.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

template <class M>
std::string jsonThrough(std::string_view text) {
  M m;
  if (Error err = m.UnmarshalJSON(text)) return "error: " + err.Text();
  auto out = m.MarshalJSON();
  return out ? *out : "write error: " + out.error().Text();
}

template <class M>
std::string yamlThrough(std::string_view text) {
  M m;
  if (Error err = record::UnmarshalYAML(text, m)) return "error: " + err.Text();
  auto out = record::MarshalYAML(m, 2);
  return out ? *out : "write error: " + out.error().Text();
}

struct Case {
  std::string name;
  std::string text;
  std::string want;  // a whole result, or "error: " and the start of the failure
};

template <class M>
void run(std::string_view format, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const std::string got = format == "json" ? jsonThrough<M>(c.text) : yamlThrough<M>(c.text);
    if (c.want.starts_with("error: ")) {
      EXPECT_TRUE(got.starts_with(c.want)) << c.name << "\n got: " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

TEST(OrderedMapCatalogue, Integers) {
  run<OrderedMap<int64_t>>("json", {
                                       {"whole number", R"({"api":80})", R"({"api":80})"},
                                       {"fraction", R"({"api":80.0})", "error: under key \"api\": "},
                                       {"exponent", R"({"api":8e1})", "error: under key \"api\": "},
                                       {"text", R"({"api":"80"})", "error: under key \"api\": "},
                                       {"boolean", R"({"api":true})", "error: under key \"api\": "},
                                       {"null keeps the key with 0", R"({"api":null})", R"({"api":0})"},
                                   });
  run<OrderedMap<int64_t>>("yaml", {
                                       {"integer", "api: 80\n", "api: 80\n"},
                                       {"float truncated", "api: 80.9\nb: -2.5\n", "api: 80\nb: -2\n"},
                                       {"quoted text", "api: '80'\n", "error: under key \"api\" (line 1): "},
                                       {"boolean", "api: true\n", "error: under key \"api\" (line 1): "},
                                       {"no value keeps the key with 0", "api:\n", "api: 0\n"},
                                   });
}

TEST(OrderedMapCatalogue, MemberNamesUndeclaredAndRepeatedMembers) {
  using Infos = OrderedMap<ComponentInfo>;
  run<Infos>("json", {
                         {"letter case ignored without an exact match", R"({"w":{"instance_id":"w","Component":"core/web"}})",
                          R"({"w":{"instance_id":"w","component":"core/web"}})"},
                         {"undeclared key dropped", R"({"w":{"instance_id":"w","component":"c","extra":1}})",
                          R"({"w":{"instance_id":"w","component":"c"}})"},
                         {"member twice: the later wins", R"({"w":{"component":"a","component":"b"}})",
                          R"({"w":{"instance_id":"","component":"b"}})"},
                         {"null keeps the key with an empty record", R"({"w":null})",
                          R"({"w":{"instance_id":"","component":""}})"},
                         {"wrong kind", R"({"w":"text"})", "error: under key \"w\": "},
                     });
  run<Infos>("yaml", {
                         {"letter case matters", "w: {instance_id: w, Component: core/web}\n",
                          "w:\n  instance_id: w\n  component: \"\"\n"},
                         {"undeclared key dropped", "w: {instance_id: w, component: c, extra: 1}\n",
                          "w:\n  instance_id: w\n  component: c\n"},
                         {"member twice refused", "w:\n  component: a\n  component: b\n", "error: under key \"w\" (line 2): "},
                         {"no value keeps the key", "w:\n", "w:\n  instance_id: \"\"\n  component: \"\"\n"},
                     });
}

TEST(OrderedMapCatalogue, EntriesWhoseContentTravelsInYAMLOnly) {
  run<OrderedMap<WorkloadEntry>>("json", {
                                             {"any object reads as an empty body", R"({"web":{"anything":1}})",
                                              R"({"web":{}})"},
                                             {"text refused", R"({"web":"text"})", "error: under key \"web\": "},
                                         });
  run<OrderedMap<WorkloadEntry>>("yaml", {
                                             {"scalar body", "web: 'kind: Workload'\n", "web: 'kind: Workload'\n"},
                                             {"empty body written as null", "web:\n", "web: null\n"},
                                             {"mapping refused", "web: {a: b}\n", "error: under key \"web\" (line 1): "},
                                         });
}

TEST(OrderedMapCatalogue, RawJSONText) {
  run<OrderedMap<RawJSON>>("json", {
                                       {"compacted when written", R"({"v": { "a" : 1 }, "n": null})",
                                        R"({"v":{"a":1},"n":null})"},
                                   });
  OrderedMap<RawJSON> m;
  ASSERT_FALSE(m.UnmarshalJSON(R"({"v": { "a" : 1 }})"));
  EXPECT_EQ(m.Find("v")->Text, R"({ "a" : 1 })");
  run<OrderedMap<RawJSON>>("yaml", {
                                       {"a scalar refused", "v: '{}'\n", "error: under key \"v\" (line 1): "},
                                       {"the bytes of the text", "v: [123, 125]\n", "v:\n  - 123\n  - 125\n"},
                                   });
}

TEST(OrderedMapCatalogue, ListsOfUntypedValuesArePlain) {
  run<OrderedMap<List>>("json", {
                                    {"plain maps sorted, numbers as doubles", R"({"l":[{"b":1,"a":2},1.50]})",
                                     R"({"l":[{"a":2,"b":1},1.5]})"},
                                    {"a key twice inside: the later wins", R"({"l":[{"a":1,"a":2}]})", R"({"l":[{"a":2}]})"},
                                    {"null keeps the key", R"({"l":null})", R"({"l":[]})"},
                                });
  run<OrderedMap<List>>("yaml", {
                                    {"a key twice inside refused", "l:\n  - {a: 1, a: 2}\n", "error: under key \"l\" (line 2): "},
                                });
  OrderedMap<List> m;
  ASSERT_FALSE(m.UnmarshalJSON(R"({"l":[{"b":1}]})"));
  EXPECT_TRUE(m.Find("l")->at(0).Is<PlainMap>());
  // The template view converts the ordered maps a program put into such a list, and only those.
  auto inner = std::make_shared<OrderedMap<Any>>();
  inner->Set("z", Any("1"));
  OrderedMap<List> built;
  built.Set("l", List{Any(MapRef(inner)), Any("x")});
  const auto view = built.TemplateAlphabeticalMapDeep();
  ASSERT_EQ(view.at("l").size(), 2u);
  EXPECT_TRUE(view.at("l")[0].Is<PlainMap>());
  EXPECT_TRUE(built.Find("l")->at(0).Is<MapRef>());
  OrderedMap<ComponentInfo> infos;
  infos.Set("w", ComponentInfo{.InstanceID = "w"});
  EXPECT_EQ(infos.TemplateAlphabeticalMapDeep().at("w"), *infos.Find("w"));
}

TEST(OrderedMapCatalogue, ParamDeclDefaultIsAPlainMap) {
  run<OrderedMap<ParamDecl>>("json", {{"keys sorted", R"({"p":{"default":{"z":1,"a":2}}})",
                                       R"({"p":{"type":"","default":{"a":2,"z":1}}})"}});
  run<OrderedMap<ParamDecl>>("yaml", {{"keys sorted", "p: {default: {z: 1, a: 2}}\n", "p:\n  type: \"\"\n  default:\n    a: 2\n    z: 1\n"}});
}

TEST(OrderedMapCatalogue, TypedNestingIsNotBoundedByTheDepthCount) {
  constexpr int kLevels = 150;
  std::string json, yaml;
  for (int i = 0; i < kLevels; ++i) json += R"({"b":{"boundaries":)";
  json += "{}";
  for (int i = 0; i < kLevels; ++i) json += "}}";
  for (int i = 0; i < kLevels; ++i) yaml += "{b: {boundaries: ";
  yaml += "{}";
  for (int i = 0; i < kLevels; ++i) yaml += "}}";
  OrderedMap<Boundary> fromJSON, fromYAML;
  Error err = fromJSON.UnmarshalJSON(json);
  EXPECT_FALSE(err) << err.Text();
  err = record::UnmarshalYAML(yaml, fromYAML);
  EXPECT_FALSE(err) << err.Text();
  int depth = 0;
  for (const OrderedMap<Boundary>* m = &fromYAML; m->Has("b"); m = &m->Find("b")->Boundaries) ++depth;
  EXPECT_EQ(depth, kLevels);
}

}  // namespace
}  // namespace vorlane::types
