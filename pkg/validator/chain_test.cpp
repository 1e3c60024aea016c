#include "pkg/validator/chain.h"

#include <gtest/gtest.h>

#include <map>

#include "pkg/types/conditions.h"
#include "platform/base/fmt.h"

namespace vorlane::validator {
namespace {

struct chainLink {
  std::string name;
  std::string extends;
};

struct chainCatalog {
  std::map<std::string, chainLink> links;
  int lookups = 0;
};

ExtendsChainSpec<chainLink> chainSpecOver(chainCatalog& catalog) {
  ExtendsChainSpec<chainLink> spec;
  spec.Key = [](const chainLink& l) { return l.name; };
  spec.ParentLink = [](const chainLink& l) { return l.extends; };
  spec.Lookup = [&catalog](const std::string& ref) -> std::pair<chainLink, bool> {
    ++catalog.lookups;
    auto it = catalog.links.find(ref);
    if (it == catalog.links.end()) return {{}, false};
    return {it->second, true};
  };
  return spec;
}

// e0 extends e1 ... e<n-1>, which extends `last` (empty: the root).
chainCatalog chainOfLength(int n, const std::string& last = "") {
  chainCatalog catalog;
  for (int i = 0; i < n; ++i) {
    std::string next = i + 1 < n ? Sprintf("e%d", i + 1) : last;
    catalog.links[Sprintf("e%d", i)] = {Sprintf("e%d", i), next};
  }
  return catalog;
}

TEST(ExtendsChain, AcceptedChains) {
  for (int n : {1, 2, 10}) {
    chainCatalog catalog = chainOfLength(n);
    auto chain = ResolveExtendsChain("Component", catalog.links["e0"], chainSpecOver(catalog));
    ASSERT_TRUE(chain) << n << ": " << chain.error()->Text();
    ASSERT_EQ(chain->size(), static_cast<size_t>(n));
    EXPECT_EQ(chain->front().name, "e0");
    EXPECT_EQ(chain->back().name, Sprintf("e%d", n - 1));
    EXPECT_EQ(catalog.lookups, n - 1) << "each link is looked up once";
  }
}

TEST(ExtendsChain, ShapeFailures) {
  struct shapeCase {
    const char* name;
    const char* kind;
    chainCatalog catalog;
    Error condition;
    std::string want;
  };
  chainCatalog self;
  self.links["web"] = {"web", "web"};
  chainCatalog farCycle = chainOfLength(12, "e11");  // e11 extends itself, far beyond the bound
  std::vector<shapeCase> cases = {
      {"self extension", "Component", self, ErrCyclicExtension(),
       "cyclic extends chain (Component web, rule extends). web extends web, which is already in the chain; remove "
       "the extends on web, or point it at an entity outside the chain"},
      {"eleven entities", "Component", chainOfLength(11), ErrExtendsChainTooDeep(),
       "extends chain exceeds maximum depth (Component e0, rule extends). the bound is 10 and this chain reaches 11; "
       "shorten the chain, or extend a base that sits closer to its root"},
      {"a cycle beyond the bound reports only the cycle", "Feature", farCycle, ErrCyclicExtension(),
       "cyclic extends chain (Feature e0, rule extends). e11 extends e11, which is already in the chain; remove the "
       "extends on e11, or point it at an entity outside the chain"},
      {"Release depth", "Release", chainOfLength(11), ErrExtendsChainTooDeep(),
       "extends chain exceeds maximum depth (Release e0, rule extends). the bound is 10 and this chain reaches 11; "
       "shorten the chain, or extend a base that sits closer to its root"},
      {"Manifest cycle", "Manifest", self, ErrCyclicExtension(),
       "cyclic extends chain (Manifest web, rule extends). web extends web, which is already in the chain; remove "
       "the extends on web, or point it at an entity outside the chain"},
  };
  for (shapeCase& c : cases) {
    const chainLink start = c.catalog.links.count("e0") ? c.catalog.links["e0"] : c.catalog.links["web"];
    auto chain = ResolveExtendsChain(c.kind, start, chainSpecOver(c.catalog));
    ASSERT_FALSE(chain) << c.name;
    EXPECT_TRUE(Is(chain.error()->AsError(), c.condition)) << c.name;
    EXPECT_EQ(chain.error()->Text(), c.want) << c.name;
    EXPECT_EQ(chain.error()->Detail().FieldPath, "") << c.name;
  }
}

TEST(ExtendsChain, UnresolvableParents) {
  struct parentCase {
    const char* link;
    Error condition;
    std::string want;
  };
  const parentCase cases[] = {
      {"base", ErrInheritanceMerge(),
       "inheritance merge failed (Component web, at .spec.extends, web extends base, which no catalog entity "
       "provides). Verify the extends reference names an entity present in the catalog"},
      {"base:1.0", types::ErrMalformedVersionPin(),
       "reference carries a malformed version pin (Component web, at .spec.extends, web extends reference "
       "\"base:1.0\", pin \"1.0\", an exact pin must be a semantic version). write the reference as <name>, as "
       "<name>:<version> with a semantic version such as 1.0.0, or as <name>:^<version> for the highest version "
       "compatible with it"},
      {"base:^x", types::ErrMalformedVersionPin(), "the text after ^ is not a version range"},
      // The text after the last ":" holds a "/": a registry port, not a pin.
      {"registry.example:5000/base", ErrInheritanceMerge(), "which no catalog entity provides"},
  };
  for (const parentCase& c : cases) {
    chainCatalog catalog;
    auto chain = ResolveExtendsChain("Component", chainLink{"web", c.link}, chainSpecOver(catalog));
    ASSERT_FALSE(chain) << c.link;
    EXPECT_TRUE(Is(chain.error()->AsError(), c.condition)) << c.link;
    EXPECT_NE(chain.error()->Text().find(c.want), std::string::npos) << chain.error()->Text();
    EXPECT_EQ(chain.error()->Detail().FieldPath, ".spec.extends");
  }
}

TEST(ExtendsChain, MissingParentReplacesTheDefaultAndThePinCheck) {
  chainCatalog catalog;
  ExtendsChainSpec<chainLink> spec = chainSpecOver(catalog);
  spec.Name = [](const chainLink& l) { return "release " + l.name; };
  spec.MissingParent = [](const std::string& from, const std::string& link) {
    return std::pair<std::string, std::string>{from + " names " + link, "pull it"};
  };
  auto chain = ResolveExtendsChain("Release", chainLink{"prod", "base:1.0"}, spec);
  ASSERT_FALSE(chain);
  EXPECT_TRUE(Is(chain.error()->AsError(), ErrInheritanceMerge()));
  EXPECT_EQ(chain.error()->Text(),
            "inheritance merge failed (Release release prod, at .spec.extends, release prod names base:1.0). pull it");
}

TEST(ExtendsChain, PublishedBaseRemedy) {
  chainCatalog catalog;
  ValidationErrorRef missing =
      ResolveExtendsChain("Component", chainLink{"web", "base"}, chainSpecOver(catalog)).error();
  ValidationErrorRef other = NewValidationError(
      "Component", "web", {".spec.extends", "", "", "", "something else", ErrInheritanceMerge()});
  ValidationErrorRef otherCondition =
      NewValidationError("Component", "web", {"", "", "", "", kVerifyExtendsAdvice, ErrCyclicExtension()});
  std::vector<ValidationErrorRef> got = WithPublishedBaseRemedy({missing, other, nullptr, otherCondition});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0]->Detail().Suggestion,
            "Verify the extends reference names an entity present in the catalog; a base published to a registry is "
            "fetched by `vorlane pull --release <release>`");
  EXPECT_EQ(got[0]->Detail().Constraint, missing->Detail().Constraint);
  EXPECT_EQ(got[1], other);
  EXPECT_EQ(got[2], nullptr);
  EXPECT_EQ(got[3], otherCondition);
  EXPECT_TRUE(WithPublishedBaseRemedy({}).empty());
  EXPECT_EQ(missing->Detail().Suggestion, kVerifyExtendsAdvice) << "the input is left as it was";
}

TEST(ExtendsChainDeathTest, KindsWithoutChainFacts) {
  chainCatalog catalog;
  EXPECT_DEATH((void)ResolveExtendsChain("Recipe", chainLink{"r", ""}, chainSpecOver(catalog)),
               "validator: entity kind \"Recipe\" declares no extends-chain facts");
}

}  // namespace
}  // namespace vorlane::validator
