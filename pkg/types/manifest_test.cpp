#include "pkg/types/manifest.h"

#include <gtest/gtest.h>

#include "pkg/types/conditions.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

const std::string kManifestHead =
    "apiVersion: vorlane.dev/v1beta1\nkind: Manifest\nmetadata: {name: prod, version: 1.0.0}\nspec:\n";

TEST(ManifestMappings, ReadsTiersAndWritesOnlyThePresentOnes) {
  Manifest m;
  Error err = record::UnmarshalYAML(kManifestHead +
                                        "  mappings:\n    features:\n      type: {acme/tls: tls-cert}\n"
                                        "      annotations:\n        acme.io/tls: {feature: acme/tls, maps: {infra: [host]}}\n",
                                    m);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_FALSE(m.Spec.Mappings.Components.has_value());
  ASSERT_TRUE(m.Spec.Mappings.Features.has_value());
  ASSERT_NE(m.Spec.Mappings.Features->Annotations, nullptr);
  EXPECT_EQ(m.Spec.Mappings.Features->Annotations->Find("acme.io/tls")->Feature, "acme/tls");
  EXPECT_EQ(*record::MarshalYAML(m.Spec),
            "mappings:\n    features:\n        type:\n            acme/tls: tls-cert\n        annotations:\n"
            "            acme.io/tls:\n                feature: acme/tls\n                maps:\n"
            "                    infra:\n                        - host\n");
  EXPECT_EQ(*record::MarshalJSON(m.Spec.Mappings),
            R"({"features":{"type":{"acme/tls":"tls-cert"},"annotations":{"acme.io/tls":{"feature":"acme/tls","maps":{"infra":["host"]}}}}})");

  // An empty tier is present; no tier at all writes mappings as null.
  Manifest empty;
  ASSERT_FALSE(record::UnmarshalYAML(kManifestHead + "  mappings: {components: {}}\n", empty));
  ASSERT_TRUE(empty.Spec.Mappings.Components.has_value());
  EXPECT_EQ(empty.Spec.Mappings.Components->Annotations, nullptr);
  EXPECT_EQ(*record::MarshalYAML(ManifestSpec{}), "mappings: null\n");
}

TEST(ManifestMappings, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"  mappings:\n    - a\n", "Manifest mappings: expected map, got kind 2 at line 6"},
      {"  mappings: text\n", "Manifest mappings: expected map, got kind 8 at line 5"},
      {"  mappings:\n    component: {}\n",
       "Manifest mappings: unexpected key \"component\" at line 6; mappings accepts only components and features. "
       "Declare component mappings under components: and feature mappings under features:"},
      {"  mappings:\n    components:\n      type: {a: [x]}\n",
       "Manifest mappings.components: under key \"a\" (line 7): line 7: a list is written where text is expected"},
      {"  mappings:\n    features:\n      name:\n        a: x\n        a: y\n",
       "Manifest mappings.features: line 9: duplicate key \"a\": a key is written once in a map"},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    Manifest m;
    Error err = record::UnmarshalYAML(kManifestHead + text, m);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), want);
  }
}

TEST(MappingTier, TiersInLookupOrder) {
  EXPECT_TRUE(Tiers(nullptr).empty());
  MappingTier empty;
  auto two = empty.Tiers();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].Key, "name");
  EXPECT_TRUE(two[0].ByInstanceName);
  EXPECT_EQ(two[1].Key, "type");
  EXPECT_FALSE(two[1].ByInstanceName);
  EXPECT_FALSE(two[0].Entries.Has("web"));

  MappingTier t;
  t.Type.Set("core/api", "api-helm");
  t.Name.Set("web", "web-helm");
  auto tiers = Tiers(&t);
  EXPECT_EQ(*tiers[0].Entries.Find("web"), "web-helm");
  EXPECT_EQ(*tiers[1].Entries.Find("core/api"), "api-helm");
}

TEST(AnnotationBindingMaps, LenAndLookup) {
  AnnotationBindingMaps m{{"a"}, {"b", "c"}};
  EXPECT_EQ(m.Len(), 3u);
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"a", "infra", true}, {"c", "values", true}, {"a.b", "", false}, {"", "", false}};
  for (const auto& [path, pillar, found] : cases) {
    EXPECT_EQ(m.Lookup(path), std::make_pair(pillar, found)) << path;
  }
  AnnotationBindingMaps both{{"x"}, {"x"}};
  EXPECT_EQ(both.Lookup("x").first, "infra");
}

TEST(ValuesMapping, ImportableShapes) {
  struct Case {
    std::string text;
    ValuesMapping want;
    bool library = false, oci = false;
    std::string err;
  };
  const Case cases[] = {
      {"|\n  a: 1\n  b: 2\n", {"a: 1\nb: 2\n", ""}},
      {"42", {"42", ""}},
      {"{$import: ./values.tmpl}", {"", "./values.tmpl"}},
      {"{$import: 'Common#/mappings/Base'}", {"", "Common#/mappings/Base"}, true},
      {"{$import: 'Common:1.2.0#/mappings/Base'}", {"", "Common:1.2.0#/mappings/Base"}, true},
      {"{$import: '#/mappings/Base'}", {"", "#/mappings/Base"}},
      {"{$import: 'oci://r/Common#/mappings/Base'}", {"", "oci://r/Common#/mappings/Base"}, false, true},
      {"{$import: 'Common#/mappings/Ba se'}", {}, false, false,
       "library reference: a reference to a library entry carries no whitespace or line break: $import target "
       "\"Common#/mappings/Ba se\" at line 1"},
      {"{$import: [a]}", {}, false, false,
       "valuesmapping: shape must be a string scalar or {$import: <path-or-library-identity>}: $import value must be a "
       "string scalar at line 1"},
      {"{a: 1, b: 2}", {}, false, false,
       "valuesmapping: shape must be a string scalar or {$import: <path-or-library-identity>}: got 2 keys at line 1"},
      {"{file: x}", {}, false, false,
       "valuesmapping: shape must be a string scalar or {$import: <path-or-library-identity>}: got key \"file\" at "
       "line 1"},
      {"- a", {}, false, false,
       "valuesmapping: shape must be a string scalar or {$import: <path-or-library-identity>}: line 1: a list is "
       "written where text or a map is expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = yaml::Parse(c.text);
    ASSERT_TRUE(doc);
    ValuesMapping v;
    Error err = v.UnmarshalYAML(*(*doc)->content[0]);
    if (!c.err.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Text(), c.err);
      EXPECT_TRUE(Is(err, c.err.starts_with("library") ? ErrLibraryReferenceWhitespace() : ErrValuesMappingShape()));
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(v.IsLibraryImport(), c.library);
    EXPECT_EQ(v.HasOCIPrefix(), c.oci);
    EXPECT_FALSE(v.IsEmpty());
  }
  EXPECT_EQ(*record::MarshalYAML(ValuesMapping{"a: 1\nb: 2\n", ""}), "|\n    a: 1\n    b: 2\n");
  EXPECT_EQ(*record::MarshalYAML(ValuesMapping{"", "./v.tmpl"}), "$import: ./v.tmpl\n");
  EXPECT_EQ(*record::MarshalYAML(ValuesMapping{}), "null\n");
  EXPECT_TRUE(ValuesMapping{}.IsEmpty());
}

TEST(MappingLibrary, EntriesAreText) {
  const std::string head =
      "apiVersion: vorlane.dev/v1beta1\nkind: MappingLibrary\nmetadata: {name: Common, version: 1.0.0}\n";
  MappingLibrary lib;
  ASSERT_FALSE(record::UnmarshalYAML(head + "spec:\n  mappings:\n    Base: |\n      a: 1\n      b: 2\n    Num: 42\n    Empty:\n",
                                     lib));
  EXPECT_EQ(lib.Spec.Mappings.Find("Base")->Body, "a: 1\nb: 2\n");
  EXPECT_EQ(lib.Spec.Mappings.Find("Num")->Body, "42");
  EXPECT_EQ(*record::MarshalYAML(lib.Spec),
            "mappings:\n    Base: |\n        a: 1\n        b: 2\n    Num: \"42\"\n    Empty: null\n");
  EXPECT_EQ(*record::MarshalJSON(lib.Spec), R"({"mappings":{"Base":{},"Num":{},"Empty":{}}})");

  for (const auto& [body, shape] : {std::pair{"{a: 1}", "a map"}, std::pair{"[a]", "a list"}}) {
    Error err = record::UnmarshalYAML(head + "spec:\n  mappings:\n    Base: " + body + "\n", lib);
    ASSERT_TRUE(err);
    EXPECT_TRUE(Is(err, ErrMappingEntryNotScalar()));
    EXPECT_EQ(err.Text(), std::string("under key \"Base\" (line 6): mappinglibrary: entry body must be a string scalar: "
                                      "line 6: ") + shape + " is written where text is expected");
  }
  OrderedMap<MappingEntry> fromJSON;
  ASSERT_FALSE(fromJSON.UnmarshalJSON(R"({"a":{"x":1},"b":null})"));
  EXPECT_EQ(fromJSON.Find("a")->Body, "");
  EXPECT_TRUE(fromJSON.UnmarshalJSON(R"({"a":[1]})"));
}

}  // namespace
}  // namespace vorlane::types
