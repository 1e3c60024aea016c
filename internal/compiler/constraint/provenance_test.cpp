#include <gtest/gtest.h>

#include "internal/compiler/constraint/constraint_internal.h"
#include "pkg/errors/errors.h"

namespace vorlane::compiler::constraint {
namespace {

const errors::Identity& danglingSocket() {
  static const errors::Identity id =
      errors::Register("test-constraint-dangling-socket", "the socket names no component", "E9602", "", 1, "");
  return id;
}

TEST(AuthoredLocatorTest, Segments) {
  struct Case {
    std::string name;
    std::vector<std::string> segments;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"keys", {"spec", "parameters", "replicas"}, ".spec.parameters.replicas"},
      {"empty segment skipped", {"spec", "components", "", "web"}, ".spec.components.web"},
      {"stops before a dotted key", {"spec", "outputLabels", "example.com/tier", "after"}, ".spec.outputLabels"},
      {"parameter named a.b", {"spec", "parameters", "a.b"}, ".spec.parameters"},
      {"first segment dotted", {"a.b", "spec"}, ""},
      {"only empty segments", {"", ""}, ""},
      {"none", {}, ""},
      {"keys used as written", {"spec", "labels", "a b", "\"q\""}, ".spec.labels.a b.\"q\""},
  };
  for (const Case& c : cases) EXPECT_EQ(authoredLocator(c.segments), c.want) << c.name;
}

TEST(RaiseTest, SocketOfAComponentInNestedSubsystems) {
  provenance p =
      newProvenance("F.yaml", {"spec", "subsystems", "shop", "subsystems", "front", "components", "web", "uses", "db"});
  Objection o = p.Raise(danglingSocket(), {"db"});
  EXPECT_EQ(o.Sentinel(), Error(danglingSocket()));
  EXPECT_EQ(o.SourceFile(), "F.yaml");
  EXPECT_EQ(o.Locator(), ".spec.subsystems.shop.subsystems.front.components.web.uses.db");
  EXPECT_EQ(o.Detail(), std::vector<std::string>{"db"});
  EXPECT_EQ(o.AuthoringDocument(), "");
  EXPECT_EQ(o.Advice(), "");
  EXPECT_EQ(ObjectionMessage(o), R"(the socket names no component ("db"))");

  Objection advised = p.RaiseWithAdvice(danglingSocket(), "connect it to a component", {});
  EXPECT_EQ(ObjectionMessage(advised), "the socket names no component. connect it to a component");
  EXPECT_TRUE(advised.Detail().empty());
}

TEST(RaiseTest, DocumentComesFromTheProvenance) {
  Objection o = newProvenanceIn("release", "rel.yaml", {"spec", "boundaries", "eu"}).Raise(danglingSocket(), {});
  EXPECT_EQ(o.AuthoringDocument(), "release");
  EXPECT_EQ(o.SourceFile(), "rel.yaml");
  EXPECT_TRUE(o.Detail().empty()) << "no values, no details";
}

TEST(RaiseAtTest, SubPaths) {
  struct Case {
    std::string name;
    std::vector<std::string> segments;
    std::string subPath;
    std::string wantLocator;
  };
  const std::vector<Case> cases = {
      {"below the component", {"spec", "components", "web"}, "template.image", ".spec.components.web.template.image"},
      {"a..b skips the empty part", {"spec", "components", "web"}, "a..b", ".spec.components.web.a.b"},
      {"empty sub-path", {"spec", "components", "web"}, "", ".spec.components.web"},
      {"one-part sub-path", {"spec", "components", "web"}, "x", ".spec.components.web.x"},
      {"whole-document subject keeps its empty locator", {}, "template.image", ""},
      {"already stopped at a dotted key",
       {"spec", "outputLabels", "example.com/tier"},
       "value.more",
       ".spec.outputLabels"},
  };
  for (const Case& c : cases) {
    provenance p = newProvenance("f.yaml", c.segments);
    Objection o = p.RaiseAt(danglingSocket(), c.subPath, {});
    EXPECT_EQ(o.Locator(), c.wantLocator) << c.name;
    EXPECT_EQ(o.Detail(), std::vector<std::string>{c.subPath}) << c.name << ": the sub-path is the first detail";
    EXPECT_EQ(p.locator(), authoredLocator(c.segments)) << c.name << ": the provenance is unchanged";
  }
}

TEST(RaiseAtTest, SubPathComesBeforeTheGivenDetails) {
  provenance p = newProvenanceIn("aggregate", "agg.yaml", {"spec", "components", "web"});
  Objection at = p.RaiseAt(danglingSocket(), "uses.db", {"db", "main"});
  EXPECT_EQ(at.Detail(), (std::vector<std::string>{"uses.db", "db", "main"}));
  EXPECT_EQ(at.AuthoringDocument(), "aggregate");
  Objection with = p.RaiseAtWith(danglingSocket(), "uses.db", {Captioned("alias", "main")});
  EXPECT_EQ(with.RenderedDetail(), (std::vector<std::string>{R"("uses.db")", R"(alias "main")"}));
  EXPECT_EQ(with.Locator(), ".spec.components.web.uses.db");
  EXPECT_EQ(with.Advice(), "");
}

TEST(RaiseWithTest, EmptyAdviceIsRaiseWith) {
  provenance p = newProvenance("f.yaml", {"spec", "parameters", "replicas"});
  std::vector<DetailValue> details = {Captioned("value", "-1")};
  EXPECT_EQ(p.RaiseWithAdvice(danglingSocket(), "", details), p.RaiseWith(danglingSocket(), details));
}

TEST(RaiseWithTest, TheCallersListIsNotKept) {
  provenance p = newProvenance("f.yaml", {"spec"});
  std::vector<DetailValue> details = {Captioned("a", "1")};
  Objection with = p.RaiseWith(danglingSocket(), details);
  Objection at = p.RaiseAtWith(danglingSocket(), "x", details);
  std::vector<std::string> values = {"v"};
  Objection raised = p.Raise(danglingSocket(), values);
  details[0] = Captioned("b", "2");
  details.push_back(Captioned("c", "3"));
  values[0] = "changed";
  EXPECT_EQ(with.RenderedDetail(), std::vector<std::string>{R"(a "1")"});
  EXPECT_EQ(at.RenderedDetail(), (std::vector<std::string>{R"("x")", R"(a "1")"}));
  EXPECT_EQ(raised.Detail(), std::vector<std::string>{"v"});
}

}  // namespace
}  // namespace vorlane::compiler::constraint
