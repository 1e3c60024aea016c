#include "internal/compiler/constraint/documenttraversal.h"

#include <gtest/gtest.h>

#include "internal/compiler/constraint/constraint_internal.h"
#include "pkg/errors/errors.h"

namespace vorlane::compiler::constraint {
namespace {

const errors::Identity& documentProbe() {
  static const errors::Identity id =
      errors::Register("test-constraint-document-probe", "the document coordinate was probed", "E9605", "", 1, "");
  return id;
}

// An Aggregate document view.
class traversalAggregateView final : public AggregateDocumentBase {
 public:
  std::vector<std::string> DeclaredParameterKeys(const std::string&) const override { return {"replicas"}; }
  Bytes RawAggregateText(const std::string&) const override { return {}; }
};

// A catalog view with nothing in its catalog.
class traversalCatalogView final : public CatalogViewBase {
 public:
  bool CatalogFeaturePresent(const std::string&) const override { return false; }
  Flagged<types::PlainMap> CompiledFeatureSchema(const std::string&) const override { return {}; }
  Flagged<std::string> MappedRecipeImplements(const std::string&, const std::string&) const override { return {}; }
  Flagged<std::vector<std::string>> MappedTypeExtendsAncestry(const std::string&) const override { return {}; }
};

// A graph view over empty normalized and topology views, as the graph stage chains them.
#define VORLANE_TEST_EMPTY(name, args, result) \
  result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const override { return result{}; }
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, VORLANE_CF_LAYER, VORLANE_TEST_EMPTY, (name, args, result))

class traversalNormalizedView final : public NormalizedViewBase {
 public:
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class traversalTopologyView final : public TopologyViewForwardingBase {
 public:
  using TopologyViewForwardingBase::TopologyViewForwardingBase;
#define VORLANE_CF_LAYER Topology
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class traversalGraphView final : public GraphViewForwardingBase {
 public:
  using GraphViewForwardingBase::GraphViewForwardingBase;
#define VORLANE_CF_LAYER Graph
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

#undef FACT
#undef VORLANE_TEST_EMPTY

// What a rule saw of one subject.
struct seen {
  std::string file, locator, coordinates;
  friend bool operator==(const seen&, const seen&) = default;
};

// A rule that records every subject and objects to each, its coordinates as the detail.
template <class V, class S>
Check<V, S> recordingRule(std::vector<seen>& log, std::function<std::string(const S&)> coordinates) {
  return Check<V, S>{documentProbe(), kSeverityFatal, "", [&log, coordinates](const V&, std::shared_ptr<const S> s) {
                       log.push_back(seen{s->SourceFile(), s->Locator(), coordinates(*s)});
                       return std::vector<Objection>{s->Raise(documentProbe(), {coordinates(*s)})};
                     }};
}

std::vector<std::string> locators(const std::vector<Objection>& found) {
  std::vector<std::string> out;
  for (const Objection& o : found) out.push_back(o.Locator());
  return out;
}

TEST(DocumentTraversalTest, LocatesEachCoordinateInTheFile) {
  traversalAggregateView view;
  std::vector<seen> log;
  const std::string f = "F.yaml";

  auto whole = RunOnDocument<DocumentView>(
      f, view, recordingRule<DocumentView, DocumentSubject>(log, [](const DocumentSubject&) { return ""; }));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].SourceFile(), f);
  EXPECT_EQ(whole[0].Locator(), "");
  EXPECT_EQ(whole[0].AuthoringDocument(), "") << "document objections name no authoring document";

  struct locatorCase {
    std::string name;
    std::vector<Objection> found;
    std::vector<std::string> want;
  };
  std::vector<locatorCase> cases = {
      {"parameter",
       RunOnDocumentParameters<DocumentView>(
           f, {"replicas", "a.b"}, view,
           recordingRule<DocumentView, DocumentParameterSubject>(
               log, [](const DocumentParameterSubject& s) { return s.ParameterName(); })),
       {".spec.parameters.replicas", ".spec.parameters"}},
      {"assertion",
       RunOnDocumentAssertions<DocumentView>(
           f, {"ready"}, view,
           recordingRule<DocumentView, DocumentAssertionSubject>(
               log, [](const DocumentAssertionSubject& s) { return s.AssertionName(); })),
       {".spec.assertions.ready"}},
      {"schema pillar",
       RunOnDocumentSchemaPillars<DocumentView>(
           f, {"values"}, view,
           recordingRule<DocumentView, DocumentSchemaPillarSubject>(
               log, [](const DocumentSchemaPillarSubject& s) { return s.SchemaPillarKey(); })),
       {".spec.schema.values"}},
      {"output labels, a plain and a dotted key",
       RunOnDocumentOutputLabels<DocumentView>(
           f, "outputLabels", {"tier", "example.com/team"}, view,
           recordingRule<DocumentView, DocumentOutputLabelSubject>(
               log, [](const DocumentOutputLabelSubject& s) { return s.OutputLabelBlock() + "/" + s.OutputLabelKey(); })),
       {".spec.outputLabels.tier", ".spec.outputLabels"}},
      {"output component labels",
       RunOnDocumentOutputLabels<DocumentView>(
           f, "outputComponentLabels", {"app"}, view,
           recordingRule<DocumentView, DocumentOutputLabelSubject>(
               log, [](const DocumentOutputLabelSubject& s) { return s.OutputLabelKey(); })),
       {".spec.outputComponentLabels.app"}},
      {"mapping entry",
       RunOnDocumentMappingEntries<DocumentView>(
           f, {{"components", "type", "web"}}, view,
           recordingRule<DocumentView, DocumentMappingEntrySubject>(
               log, [](const DocumentMappingEntrySubject& s) { return s.MappingTier(); })),
       {".spec.mappings.components.type.web"}},
      {"annotation binding",
       RunOnDocumentAnnotationBindings<DocumentView>(
           f, {"owner"}, view,
           recordingRule<DocumentView, DocumentAnnotationBindingSubject>(
               log, [](const DocumentAnnotationBindingSubject& s) { return s.AnnotationBindingKey(); })),
       {".spec.mappings.features.annotations.owner"}},
      {"recipe source field",
       RunOnDocumentRecipeSourceField<DocumentView>(
           f, view,
           recordingRule<DocumentView, DocumentRecipeSourceFieldSubject>(
               log, [](const DocumentRecipeSourceFieldSubject& s) { return s.RecipeSourceField(); })),
       {".spec.source"}},
  };
  for (const locatorCase& c : cases) {
    EXPECT_EQ(locators(c.found), c.want) << c.name;
    for (const Objection& o : c.found) EXPECT_EQ(o.SourceFile(), f) << c.name;
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), (seen{f, ".spec.source", "source"})) << "the source field's subject names the field";
  EXPECT_EQ(cases[3].found[1].Detail(), std::vector<std::string>{"outputLabels/example.com/team"})
      << "each label subject carries its block";
}

TEST(DocumentTraversalTest, RunsInListOrderWithoutDeduplication) {
  traversalAggregateView view;
  std::vector<seen> log;
  auto rule = recordingRule<DocumentView, DocumentParameterSubject>(
      log, [](const DocumentParameterSubject& s) { return s.ParameterName(); });

  auto found = RunOnDocumentParameters<DocumentView>("agg.yaml", {"a", "b", "a"}, view, rule);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Detail(), std::vector<std::string>{"a"});
  EXPECT_EQ(found[1].Detail(), std::vector<std::string>{"b"});
  EXPECT_EQ(found[2].Detail(), std::vector<std::string>{"a"}) << "a repeated name runs the rule again";

  log.clear();
  EXPECT_TRUE(RunOnDocumentParameters<DocumentView>("agg.yaml", {}, view, rule).empty());
  EXPECT_TRUE(RunOnDocumentMappingEntries<DocumentView>(
                  "m.yaml", {}, view,
                  recordingRule<DocumentView, DocumentMappingEntrySubject>(
                      log, [](const DocumentMappingEntrySubject& s) { return s.MappingKey(); }))
                  .empty());
  EXPECT_TRUE(log.empty()) << "an empty list never calls the rule";
}

TEST(DocumentTraversalTest, MappingEntriesAlikeThroughEveryViewInstance) {
  const std::vector<ManifestRecipeMapping> entries = {{"components", "type", "web"}, {"features", "name", "cache"}};
  auto describe = [](const DocumentMappingEntrySubject& s) {
    return s.MappingTier() + "|" + s.MappingAxis() + "|" + s.MappingKey();
  };
  traversalAggregateView document;
  traversalCatalogView catalog;
  auto topology = std::make_shared<traversalTopologyView>(std::make_shared<traversalNormalizedView>());
  traversalGraphView graph(topology);

  std::vector<seen> byDocument, byCatalog, byGraph;
  auto a = RunOnDocumentMappingEntries<DocumentView>(
      "m.yaml", entries, document, recordingRule<DocumentView, DocumentMappingEntrySubject>(byDocument, describe));
  auto b = RunOnDocumentMappingEntries<CatalogView>(
      "m.yaml", entries, catalog, recordingRule<CatalogView, DocumentMappingEntrySubject>(byCatalog, describe));
  auto c = RunOnDocumentMappingEntries<GraphView>(
      "m.yaml", entries, graph, recordingRule<GraphView, DocumentMappingEntrySubject>(byGraph, describe));
  const std::vector<seen> want = {{"m.yaml", ".spec.mappings.components.type.web", "components|type|web"},
                                  {"m.yaml", ".spec.mappings.features.name.cache", "features|name|cache"}};
  EXPECT_EQ(byDocument, want);
  EXPECT_EQ(byCatalog, want);
  EXPECT_EQ(byGraph, want);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, c);

  std::vector<seen> bindings;
  auto d = RunOnDocumentAnnotationBindings<CatalogView>(
      "m.yaml", {"owner"}, catalog,
      recordingRule<CatalogView, DocumentAnnotationBindingSubject>(
          bindings, [](const DocumentAnnotationBindingSubject& s) { return s.AnnotationBindingKey(); }));
  EXPECT_EQ(bindings, (std::vector<seen>{{"m.yaml", ".spec.mappings.features.annotations.owner", "owner"}}));
}

TEST(DocumentTraversalTest, ARuleOverTheDocumentViewRunsOnAGraphView) {
  // The graph's normalized view answers the Aggregate's parameter contract itself.
  class parameterView final : public NormalizedViewBase {
   public:
#define VORLANE_TEST_EMPTY(name, args, result) \
  result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const override { return result{}; }
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, Normalized, VORLANE_TEST_EMPTY, (name, args, result))
#include "internal/compiler/constraint/views.def"
#undef FACT
#undef VORLANE_TEST_EMPTY
    std::vector<std::string> DeclaredParameterKeys(const std::string&) const override { return {"replicas"}; }
  };
  auto topology = std::make_shared<traversalTopologyView>(std::make_shared<parameterView>());
  traversalGraphView graph(topology);

  // Objects to every authored parameter the contract does not declare.
  Check<DocumentView, DocumentParameterSubject> undeclared{
      documentProbe(), kSeverityFatal, "",
      [](const DocumentView& view, std::shared_ptr<const DocumentParameterSubject> s) {
        std::vector<std::string> keys = view.DeclaredParameterKeys(s->SourceFile());
        std::vector<Objection> out;
        if (std::find(keys.begin(), keys.end(), s->ParameterName()) == keys.end()) {
          out.push_back(s->Raise(documentProbe(), {s->ParameterName()}));
        }
        return out;
      }};
  auto found = RunOnDocumentParameters<DocumentView>("agg.yaml", {"replicas", "zone"}, graph, undeclared);
  EXPECT_EQ(locators(found), std::vector<std::string>{".spec.parameters.zone"});
}

}  // namespace
}  // namespace vorlane::compiler::constraint
