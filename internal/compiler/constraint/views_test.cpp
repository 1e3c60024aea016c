#include "internal/compiler/constraint/views.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>

#include "internal/compiler/constraint/views_internal.h"

namespace vorlane::compiler::constraint {
namespace {

// One FACT row of views.def as written.
struct factRow {
  std::string layer, name, result, kind, readFrom, meaning;
  std::vector<std::pair<std::string, std::string>> arguments;
};

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string withoutSpace(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
  }
  return out;
}

// The text without its // comments; string literals (which hold "oci://") are kept whole.
std::string uncommented(const std::string& text) {
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (inString) {
      out += ch;
      if (ch == '\\') {
        out += text[++i];
      } else if (ch == '"') {
        inString = false;
      }
      continue;
    }
    if (ch == '"') inString = true;
    if (ch == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
      continue;
    }
    out += ch;
  }
  return out;
}

// The text split at the commas outside parentheses and string literals.
std::vector<std::string> columns(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (inString) {
      cur += ch;
      if (ch == '\\') cur += text[++i];
      if (ch == '"') inString = false;
      continue;
    }
    if (ch == '"') inString = true;
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ',' && depth == 0) {
      parts.push_back(trimmed(cur));
      cur.clear();
      continue;
    }
    cur += ch;
  }
  if (!trimmed(cur).empty() || !parts.empty()) parts.push_back(trimmed(cur));
  return parts;
}

// Adjacent string literals as the one text they make.
std::string literal(const std::string& text) {
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (!inString) {
      if (ch == '"') inString = true;
      continue;
    }
    if (ch == '\\') {
      out += text[++i];
    } else if (ch == '"') {
      inString = false;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string unparenthesized(const std::string& text) {
  std::string t = trimmed(text);
  EXPECT_TRUE(t.size() >= 2 && t.front() == '(' && t.back() == ')') << t;
  return t.substr(1, t.size() - 2);
}

const std::vector<factRow>& listedFacts() {
  static const std::vector<factRow> rows = [] {
    std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/internal/compiler/constraint/views.def");
    EXPECT_TRUE(in) << "views.def is readable";
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = uncommented(buffer.str());
    std::vector<factRow> out;
    const std::string opener = "FACT(";
    for (size_t at = text.find(opener); at != std::string::npos; at = text.find(opener, at)) {
      size_t start = at + opener.size(), end = start;
      bool inString = false;
      for (int depth = 1; depth > 0; ++end) {
        char ch = text[end];
        if (inString) {
          if (ch == '\\') ++end;
          if (ch == '"') inString = false;
          continue;
        }
        if (ch == '"') inString = true;
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
      }
      std::vector<std::string> cols = columns(text.substr(start, end - 1 - start));
      at = end;
      EXPECT_EQ(cols.size(), 7u) << text.substr(start, end - start);
      if (cols.size() != 7) continue;
      factRow row{cols[0], cols[1], withoutSpace(cols[3]), cols[4], literal(cols[5]), literal(cols[6]), {}};
      for (const std::string& pair : columns(unparenthesized(cols[2]))) {
        if (pair.empty()) continue;
        std::vector<std::string> p = columns(unparenthesized(pair));
        EXPECT_EQ(p.size(), 2u) << pair;
        if (p.size() == 2) row.arguments.emplace_back(p[0], p[1]);
      }
      out.push_back(std::move(row));
    }
    return out;
  }();
  return rows;
}

const std::vector<factEntry>& registry() {
  static const std::vector<factEntry> entries = factRegistry();
  return entries;
}

const factEntry& entryOf(const std::string& fact) {
  for (const factEntry& e : registry()) {
    if (e.fact == fact) return e;
  }
  ADD_FAILURE() << "no registry entry for " << fact;
  static const factEntry none{};
  return none;
}

// The kebab form as the refusal writes it, composed here independently of the framework.
std::string kebab(const std::string& fact) {
  std::string out;
  for (size_t i = 0; i < fact.size(); ++i) {
    if (i > 0 && fact[i] >= 'A' && fact[i] <= 'Z') out += '-';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(fact[i])));
  }
  return out;
}

std::string expectedRefusal(const factRow& row) {
  if (row.layer == "Catalog") return "this view does not carry " + kebab(row.name) + ", which is read from " + row.readFrom;
  std::string article = row.kind == "Aggregate" ? "an " : "a ";
  return "this view does not carry " + kebab(row.name) + ", which " + article + row.kind + " document carries";
}

const std::vector<std::string> kLayers = {"Document",  "Catalog",  "Normalized", "Topology",   "Graph",
                                          "Described", "Hydrated", "Emitted",    "Dispatched", "Rendered"};
const std::vector<std::string> kKinds = {"Aggregate", "Component", "Feature", "FeatureRecipe",
                                         "Manifest",  "Recipe",    "Release"};

TEST(ViewsTest, RegistryFollowsTheList) {
  const std::vector<factRow>& rows = listedFacts();
  ASSERT_EQ(registry().size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const factRow& row = rows[i];
    const factEntry& entry = registry()[i];
    EXPECT_EQ(entry.fact, row.name) << "row " << i;
    EXPECT_EQ(entry.layer, row.layer) << row.name;
    EXPECT_EQ(entry.view, row.layer + "View") << row.name;
    EXPECT_EQ(withoutSpace(std::string(entry.result)), row.result) << row.name;
    EXPECT_EQ(entry.kind, row.kind) << row.name;
    EXPECT_EQ(entry.readFrom, row.readFrom) << row.name;
    EXPECT_EQ(entry.meaning, row.meaning) << row.name;
    EXPECT_FALSE(row.meaning.empty()) << row.name;
    ASSERT_EQ(entry.arguments.size(), row.arguments.size()) << row.name;
    for (size_t a = 0; a < row.arguments.size(); ++a) {
      EXPECT_EQ(entry.arguments[a].name, row.arguments[a].first) << row.name;
      EXPECT_EQ(entry.arguments[a].type, row.arguments[a].second) << row.name;
    }
    EXPECT_EQ(entry.kebab, kebab(row.name));
    if (row.layer == "Document" || row.layer == "Catalog") {
      EXPECT_EQ(entry.refusal, expectedRefusal(row));
    } else {
      EXPECT_EQ(entry.refusal, "") << row.name << " is never refused";
    }
  }
}

TEST(ViewsTest, LayersFormOneChainInSlotOrder) {
  const std::vector<factRow>& rows = listedFacts();
  std::map<std::string, size_t> sizes;
  std::set<std::string> names;
  size_t layer = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const factRow& row = rows[i];
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " is listed twice";
    while (layer < kLayers.size() && kLayers[layer] != row.layer) ++layer;
    ASSERT_LT(layer, kLayers.size()) << row.name << ": layer " << row.layer << " out of chain order";
    if (i > 0 && rows[i - 1].layer == row.layer) {
      EXPECT_LT(rows[i - 1].name, row.name) << "slot order within " << row.layer;
    }
    ++sizes[row.layer];
    bool document = row.layer == "Document";
    EXPECT_EQ(!row.kind.empty(), document) << row.name << ": only document facts name a carrying kind";
    if (document) {
      EXPECT_NE(std::find(kKinds.begin(), kKinds.end(), row.kind), kKinds.end()) << row.name;
    }
    EXPECT_EQ(!row.readFrom.empty(), row.layer == "Catalog") << row.name;
  }
  const std::vector<size_t> want = {50, 4, 62, 24, 14, 50, 23, 3, 10, 5};
  size_t total = 0;
  for (size_t l = 0; l < kLayers.size(); ++l) {
    EXPECT_EQ(sizes[kLayers[l]], want[l]) << kLayers[l];
    total += want[l];
  }
  EXPECT_EQ(rows.size(), total);
}

// The facts a base refuses, from the list.
std::vector<factRow> refusedBy(const std::string& base) {
  std::vector<factRow> out;
  for (const factRow& row : listedFacts()) {
    bool refused = false;
    if (base == "Catalog") refused = row.layer == "Document";
    else if (base == "Normalized") refused = row.layer == "Document" || row.layer == "Catalog";
    else refused = row.layer == "Document" && row.kind != base;
    if (refused) out.push_back(row);
  }
  return out;
}

TEST(ViewsTest, RefusalSplitOfTheBases) {
  const std::map<std::string, size_t> left = {{"Aggregate", 2}, {"Component", 7},     {"Feature", 5}, {"FeatureRecipe", 8},
                                              {"Manifest", 9},  {"Recipe", 13},       {"Release", 6}};
  size_t kept = 0;
  for (const auto& [kind, n] : left) {
    EXPECT_EQ(refusedBy(kind).size(), 50 - n) << kind << "DocumentBase";
    kept += n;
  }
  EXPECT_EQ(kept, 50u);
  EXPECT_EQ(refusedBy("Catalog").size(), 50u);
  EXPECT_EQ(refusedBy("Normalized").size(), 54u);
}

// A canned answer that names who gave it, so a test can tell which view answered.
template <class R>
R cannedAnswer(const std::string& who) {
  if constexpr (std::is_same_v<R, std::string>) {
    return who;
  } else if constexpr (std::is_same_v<R, std::vector<std::string>>) {
    return {who};
  } else if constexpr (std::is_same_v<R, Flagged<std::string>>) {
    return {who, true};
  } else if constexpr (std::is_same_v<R, bool>) {
    return true;
  } else {
    return R{};
  }
}

#define VORLANE_TEST_ANSWER(name, args, result)                                          \
  result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const override {        \
    asked.push_back(#name);                                                              \
    return cannedAnswer<result>(who + ":" #name);                                        \
  }

// A view per document base that writes exactly its kind's facts.
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(kind, VORLANE_CF_KIND, VORLANE_TEST_ANSWER, (name, args, result))
#define VORLANE_TEST_DOCUMENT_VIEW(base)                     \
  class test##base##View final : public base##DocumentBase { \
   public:                                                   \
    std::string who = #base;                                 \
    mutable std::vector<std::string> asked;
#define VORLANE_TEST_END \
  }                      \
  ;

VORLANE_TEST_DOCUMENT_VIEW(Aggregate)
#define VORLANE_CF_KIND Aggregate
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
VORLANE_TEST_END
VORLANE_TEST_DOCUMENT_VIEW(Component)
#define VORLANE_CF_KIND Component
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
VORLANE_TEST_END
VORLANE_TEST_DOCUMENT_VIEW(Feature)
#define VORLANE_CF_KIND Feature
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
VORLANE_TEST_END
VORLANE_TEST_DOCUMENT_VIEW(FeatureRecipe)
#define VORLANE_CF_KIND FeatureRecipe
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
VORLANE_TEST_END
VORLANE_TEST_DOCUMENT_VIEW(Manifest)
#define VORLANE_CF_KIND Manifest
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
VORLANE_TEST_END
VORLANE_TEST_DOCUMENT_VIEW(Recipe)
#define VORLANE_CF_KIND Recipe
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
VORLANE_TEST_END
VORLANE_TEST_DOCUMENT_VIEW(Release)
#define VORLANE_CF_KIND Release
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_KIND
VORLANE_TEST_END
#undef FACT

// The later test views write exactly one layer's facts.
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, VORLANE_CF_LAYER, VORLANE_TEST_ANSWER, (name, args, result))

class testCatalogView final : public CatalogViewBase {
 public:
  std::string who = "catalog";
  mutable std::vector<std::string> asked;
#define VORLANE_CF_LAYER Catalog
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

// The resolve stage's shape: a normalized view that also answers one document fact itself.
class testNormalizedView final : public NormalizedViewBase {
 public:
  std::string who = "normalized";
  mutable std::vector<std::string> asked;
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
  std::vector<std::string> DeclaredParameterKeys(const std::string& path) const override {
    asked.push_back("DeclaredParameterKeys");
    return {"replicas@" + path};
  }
};

class testTopologyView final : public TopologyViewForwardingBase {
 public:
  using TopologyViewForwardingBase::TopologyViewForwardingBase;
  std::string who = "topology";
  mutable std::vector<std::string> asked;
#define VORLANE_CF_LAYER Topology
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

class testGraphView final : public GraphViewForwardingBase {
 public:
  using GraphViewForwardingBase::GraphViewForwardingBase;
  std::string who = "graph";
  mutable std::vector<std::string> asked;
#define VORLANE_CF_LAYER Graph
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

#undef FACT
#undef VORLANE_TEST_END
#undef VORLANE_TEST_DOCUMENT_VIEW
#undef VORLANE_TEST_ANSWER

TEST(ViewsTest, BasesLeaveExactlyTheirOwnFactsAbstract) {
  static_assert(std::is_abstract_v<AggregateDocumentBase> && !std::is_abstract_v<testAggregateView>);
  static_assert(std::is_abstract_v<ComponentDocumentBase> && !std::is_abstract_v<testComponentView>);
  static_assert(std::is_abstract_v<FeatureDocumentBase> && !std::is_abstract_v<testFeatureView>);
  static_assert(std::is_abstract_v<FeatureRecipeDocumentBase> && !std::is_abstract_v<testFeatureRecipeView>);
  static_assert(std::is_abstract_v<ManifestDocumentBase> && !std::is_abstract_v<testManifestView>);
  static_assert(std::is_abstract_v<RecipeDocumentBase> && !std::is_abstract_v<testRecipeView>);
  static_assert(std::is_abstract_v<ReleaseDocumentBase> && !std::is_abstract_v<testReleaseView>);
  static_assert(std::is_abstract_v<CatalogViewBase> && !std::is_abstract_v<testCatalogView>);
  static_assert(std::is_abstract_v<NormalizedViewBase> && !std::is_abstract_v<testNormalizedView>);
  static_assert(std::is_abstract_v<TopologyViewForwardingBase> && !std::is_abstract_v<testTopologyView>);
  static_assert(std::is_abstract_v<GraphViewForwardingBase> && !std::is_abstract_v<testGraphView>);
  // The chain is strict: each view is every view before it.
  static_assert(std::is_base_of_v<DocumentView, CatalogView> && std::is_base_of_v<CatalogView, NormalizedView> &&
                std::is_base_of_v<NormalizedView, TopologyView> && std::is_base_of_v<TopologyView, GraphView> &&
                std::is_base_of_v<GraphView, DescribedView> && std::is_base_of_v<DescribedView, HydratedView> &&
                std::is_base_of_v<HydratedView, EmittedView> && std::is_base_of_v<EmittedView, DispatchedView> &&
                std::is_base_of_v<DispatchedView, RenderedView>);
  static_assert(!std::is_base_of_v<CatalogViewBase, NormalizedViewBase>, "no second path to the interfaces");
  SUCCEED();
}

// Every fact the base refuses stops the program with the list entry's text; every fact it
// leaves to the view is answered by the view.
void expectRefusals(const std::string& base, const DocumentView& view, const std::vector<std::string>& asked) {
  std::vector<factRow> refused = refusedBy(base);
  ASSERT_FALSE(refused.empty());
  std::set<std::string> refusedNames;
  for (const factRow& row : refused) {
    refusedNames.insert(row.name);
    const factEntry& entry = entryOf(row.name);
    ASSERT_NE(entry.call, nullptr) << row.name;
    EXPECT_DEATH(entry.call(view), ::testing::HasSubstr(expectedRefusal(row) + "\n")) << base << ": " << row.name;
  }
  size_t answered = 0;
  for (const factRow& row : listedFacts()) {
    bool ownLayer = (base == "Catalog" && row.layer == "Catalog") || (base == "Normalized" && row.layer == "Normalized") ||
                    (row.layer == "Document" && row.kind == base);
    if (!ownLayer) continue;
    ASSERT_FALSE(refusedNames.contains(row.name));
    entryOf(row.name).call(view);
    ++answered;
    ASSERT_FALSE(asked.empty()) << row.name;
    EXPECT_EQ(asked.back(), row.name) << "the view itself answers " << row.name;
  }
  EXPECT_GT(answered, 0u);
}

TEST(ViewsDeathTest, DocumentBasesRefuseTheOtherKindsFacts) {
  GTEST_FLAG_SET(death_test_style, "fast");
  {
    testAggregateView v;
    expectRefusals("Aggregate", v, v.asked);
  }
  {
    testComponentView v;
    expectRefusals("Component", v, v.asked);
  }
  {
    testFeatureView v;
    expectRefusals("Feature", v, v.asked);
  }
  {
    testFeatureRecipeView v;
    expectRefusals("FeatureRecipe", v, v.asked);
  }
  {
    testManifestView v;
    expectRefusals("Manifest", v, v.asked);
  }
  {
    testRecipeView v;
    expectRefusals("Recipe", v, v.asked);
  }
  {
    testReleaseView v;
    expectRefusals("Release", v, v.asked);
  }
}

TEST(ViewsDeathTest, CatalogBasesRefuseEveryEarlierFact) {
  GTEST_FLAG_SET(death_test_style, "fast");
  {
    testCatalogView v;
    expectRefusals("Catalog", v, v.asked);
  }
  {
    testNormalizedView v;
    // DeclaredParameterKeys is written by the view, so it is not refused; every other earlier
    // fact is.
    std::vector<factRow> refused = refusedBy("Normalized");
    for (const factRow& row : refused) {
      if (row.name == "DeclaredParameterKeys") continue;
      EXPECT_DEATH(entryOf(row.name).call(v), ::testing::HasSubstr(expectedRefusal(row) + "\n")) << row.name;
    }
    for (const factRow& row : listedFacts()) {
      if (row.layer != "Normalized") continue;
      entryOf(row.name).call(v);
      EXPECT_EQ(v.asked.back(), row.name);
    }
  }
}

// The texts as written, so a fault shared by the framework and the test's own composition shows.
TEST(ViewsDeathTest, RefusalEdgeCases) {
  GTEST_FLAG_SET(death_test_style, "fast");
  testComponentView component;
  EXPECT_EQ(component.EntityAssertionNameSet("c.yaml"), std::vector<std::string>{"Component:EntityAssertionNameSet"})
      << "a Component base leaves its own facts to the view";
  EXPECT_DEATH(component.FeatureSlotSelectors("c.yaml"),
               "this view does not carry feature-slot-selectors, which a Feature document carries");
  testCatalogView catalog;
  EXPECT_DEATH(catalog.DeclaredParameterKeys(""),
               "this view does not carry declared-parameter-keys, which an Aggregate document carries");
  testNormalizedView normalized;
  const NormalizedView& asNormalized = normalized;
  EXPECT_DEATH(asNormalized.CatalogFeaturePresent(""),
               "this view does not carry catalog-feature-present, which is read from "
               "resolver\\.CatalogLookup\\.Feature\\(featureType\\)");
  EXPECT_DEATH(asNormalized.RecipePipelineStepIds("r.yaml"),
               "this view does not carry recipe-pipeline-step-ids, which a Recipe document carries");
  testReleaseView release;
  EXPECT_DEATH(release.RawAggregateText(""), "this view does not carry raw-aggregate-text, which an Aggregate document carries");
  testRecipeView recipe;
  EXPECT_DEATH(recipe.ReleaseBoundaryPlacements(),
               "this view does not carry release-boundary-placements, which a Release document carries");
  EXPECT_DEATH(recipe.FeatureRecipeSourceKindOciModule("oci"),
               "this view does not carry feature-recipe-source-kind-oci-module, which a FeatureRecipe document carries");
  testFeatureRecipeView featureRecipe;
  EXPECT_DEATH(featureRecipe.RecipeSourceDeclared("f.yaml"),
               "this view does not carry recipe-source-declared, which a Recipe document carries");
}

TEST(ViewsTest, ForwardingAnswersEarlierFactsThroughThePreviousView) {
  auto normalized = std::make_shared<testNormalizedView>();
  testTopologyView topology(normalized);
  EXPECT_EQ(topology.Previous(), normalized);

  EXPECT_EQ(topology.FlattenedNodes(), std::vector<std::string>{"topology:FlattenedNodes"}) << "its own fact";
  EXPECT_EQ(topology.AuthoredAttachmentNames("web"), std::vector<std::string>{"normalized:AuthoredAttachmentNames"});
  EXPECT_EQ(topology.DeclaredParameterKeys("agg.yaml"), std::vector<std::string>{"replicas@agg.yaml"})
      << "a document fact reaches the normalized view with its argument";
  EXPECT_EQ(topology.asked, std::vector<std::string>{"FlattenedNodes"});
  EXPECT_EQ(normalized->asked, (std::vector<std::string>{"AuthoredAttachmentNames", "DeclaredParameterKeys"}));

  // The previous view is shared: it outlives the handle the stage built it with.
  std::shared_ptr<const TopologyView> held = std::make_shared<testTopologyView>(normalized);
  normalized.reset();
  testGraphView graph(held);
  EXPECT_EQ(graph.NodeLabels("web").Len(), 0u);
  EXPECT_EQ(graph.MergedAttachmentNames("web"), std::vector<std::string>{"graph:MergedAttachmentNames"});
  EXPECT_EQ(graph.FlattenedNodes(), std::vector<std::string>{"topology:FlattenedNodes"});
  EXPECT_EQ(graph.InstanceComponentType("web"), (Flagged<std::string>{"normalized:InstanceComponentType", true}));
  EXPECT_EQ(graph.DeclaredParameterKeys("x.yaml"), std::vector<std::string>{"replicas@x.yaml"});
  Flagged<constraint::AttachmentConnection> rides = graph.AttachmentConnection("web", "queue");
  EXPECT_FALSE(rides.second);
}

TEST(ViewsDeathTest, ForwardedRefusalsAndMissingPreviousView) {
  GTEST_FLAG_SET(death_test_style, "fast");
  testTopologyView topology(std::make_shared<testNormalizedView>());
  EXPECT_DEATH(topology.RawAggregateText("agg.yaml"),
               "this view does not carry raw-aggregate-text, which an Aggregate document carries");
  EXPECT_DEATH(topology.MappedRecipeImplements("components", "acme/web"),
               "which is read from resolver\\.MappedRecipeImplements\\(catalog, tier, reference\\)");
  EXPECT_DEATH({ testTopologyView orphan(nullptr); }, "needs the NormalizedView before it");
}

}  // namespace
}  // namespace vorlane::compiler::constraint
