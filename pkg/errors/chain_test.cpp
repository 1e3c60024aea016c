#include "pkg/errors/chain.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"

namespace vorlane::errors {
namespace {

const Identity& circular() {
  static const Identity id =
      Register("test-chain-circular", "circular reference expansion", "E9401", "", 1, "");
  return id;
}
const Identity& chartMissing() {
  static const Identity id = Register("test-chain-chart-missing", "the chart is missing", "E9402", "", 2,
                                      "decided inside the provider plug-in");
  return id;
}
const Identity& missingCondition() {
  static const Identity id = Register("test-chain-missing-entry", "no such entry", "E9403", "", 1, "");
  return id;
}

class layer final : public ErrorNode {
 public:
  layer(std::string text, Error cause) : text_(std::move(text)), cause_(std::move(cause)) {}
  std::string Text() const override { return text_; }
  Unwrapped Unwrap() const override { return cause_ ? Unwrapped::One(cause_) : Unwrapped::None(); }

 private:
  std::string text_;
  Error cause_;
};

Error wrap(std::string text, Error cause) { return Error::Make<layer>(std::move(text), std::move(cause)); }

// A plug-in host's record: raised inside a named plug-in, wrapping the condition.
class pluginFailure final : public PluginRaisedError {
 public:
  pluginFailure(std::string plugin, std::string text, Error cause)
      : plugin_(std::move(plugin)), text_(std::move(text)), cause_(std::move(cause)) {}
  std::string Text() const override { return text_; }
  Unwrapped Unwrap() const override { return cause_ ? Unwrapped::One(cause_) : Unwrapped::None(); }
  std::string ErrorRaisingPlugin() const override { return plugin_; }

 private:
  std::string plugin_, text_;
  Error cause_;
};

Error raisedIn(std::string plugin, std::string text, Error cause) {
  return Error::Make<pluginFailure>(std::move(plugin), std::move(text), std::move(cause));
}

// One node that is both: it names its condition itself and the plug-in that raised it.
class codedPluginFailure final : public CodedError, public PluginRaisedError {
 public:
  std::string Text() const override { return "wasm: trap"; }
  std::string ErrorCode() const override { return "plugin-trap"; }
  std::string ErrorShortCode() const override { return "E9499"; }
  std::string ErrorRaisingPlugin() const override { return "kustomize"; }
};

TEST(ReadersTest, FindTheFirstCodedLink) {
  Error err = wrap("load: build", Raise(kCatalogError, circular(), "outer text", {"a.yaml", "", 1, 0, ""}));
  EXPECT_EQ(CodeOf(err), "test-chain-circular");
  EXPECT_EQ(ShortCodeOf(err), "E9401");
  EXPECT_EQ(MessageOf(err), "circular reference expansion") << "the registered message, not the outer text";
  EXPECT_EQ(RaisingPluginOf(err), std::nullopt);

  // Depth first: the first coded link wins, also across a list.
  Error twoCodes = wrap("b", Join({wrap("a", chartMissing()), circular()}));
  EXPECT_EQ(ShortCodeOf(twoCodes), "E9402");

  for (const Error& none : {Error(), New("plain"), wrap("outer", New("inner"))}) {
    EXPECT_EQ(CodeOf(none), std::nullopt);
    EXPECT_EQ(ShortCodeOf(none), std::nullopt);
    EXPECT_EQ(MessageOf(none), std::nullopt);
    EXPECT_EQ(RaisingPluginOf(none), std::nullopt);
  }
}

TEST(ReadersTest, SearchLooksInsideListsAndNodesThatAreBoth) {
  Error inList = wrap("outer", Join({New("first"), raisedIn("helm", "render", circular())}));
  EXPECT_EQ(ShortCodeOf(inList), "E9401");
  EXPECT_EQ(RaisingPluginOf(inList), "helm");

  Error both = wrap("vorlane build", Error::Make<codedPluginFailure>());
  EXPECT_EQ(CodeOf(both), "plugin-trap");
  EXPECT_EQ(RaisingPluginOf(both), "kustomize");
  EXPECT_EQ(QualifiedShortCodeOf(both), "kustomize/E9499");
}

TEST(OccurrenceTest, OwnTextButTestsAsItsCondition) {
  Error occ = Occurrence(circular(), "a -> b -> a");
  EXPECT_EQ(occ.Text(), "a -> b -> a");
  EXPECT_TRUE(Is(occ, circular()));
  EXPECT_TRUE(Is(wrap("expand", occ), circular()));
  EXPECT_FALSE(Is(occ, chartMissing()));
  EXPECT_FALSE(Is(occ, New("circular reference expansion")));
  EXPECT_FALSE(Unwrap(occ)) << "no unwrap link";

  EXPECT_EQ(CodeOf(occ), "test-chain-circular");
  EXPECT_EQ(ShortCodeOf(wrap("expand", occ)), "E9401");
  EXPECT_EQ(MessageOf(occ), "circular reference expansion");
  const CodedError* coded = As<CodedError>(occ);
  ASSERT_NE(coded, nullptr);
  EXPECT_EQ(coded, Error(circular()).Node()) << "the condition itself fills the target";

  EXPECT_EQ(CauseChain(wrap("expand", occ)), "expand: a -> b -> a") << "the walk stops at the occurrence";
}

TEST(ComposeMessageTest, Table) {
  struct Case {
    const char* name;
    Error err;
    std::vector<std::string> details;
    std::string remedy;
    std::string want;
  } cases[] = {
      {"all parts", circular(), {"a", "b"}, "Fix it", "circular reference expansion (a, b). Fix it"},
      {"no details", circular(), {}, "Fix it", "circular reference expansion. Fix it"},
      {"no remedy", circular(), {"a"}, "", "circular reference expansion (a)"},
      {"message only", circular(), {}, "", "circular reference expansion"},
      {"only a remedy", New("unnamed"), {}, "Run vorlane fix", "Run vorlane fix"},
      {"no condition, one detail", New("unnamed"), {"x"}, "", "(x)"},
      {"no condition, detail and remedy", Error(), {"x"}, "Fix it", "(x). Fix it"},
      {"nothing", Error(), {}, "", ""},
      {"empty details keep their places",
       circular(),
       {"", "b", ""},
       "",
       "circular reference expansion (, b, )"},
      {"nothing trimmed or terminated",
       circular(),
       {" a "},
       "fix it.",
       "circular reference expansion ( a ). fix it."},
      {"through an occurrence",
       Occurrence(circular(), "own text"),
       {"x"},
       "",
       "circular reference expansion (x)"},
      {"through layers",
       wrap("outer", Raise(kOpsError, chartMissing(), "m", {})),
       {},
       "Run vorlane pull",
       "the chart is missing. Run vorlane pull"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeMessage(c.err, c.details, c.remedy), c.want) << c.name;
}

TEST(QualifiedShortCodeTest, Table) {
  struct Case {
    const char* name;
    Error err;
    std::string want;
  } cases[] = {
      {"plug-in wrapping a condition", wrap("render", raisedIn("helm", "helm: chart", chartMissing())),
       "helm/E9402"},
      {"plug-in with no name", raisedIn("", "x", chartMissing()), "E9402"},
      {"no plug-in", wrap("outer", circular()), "E9401"},
      {"condition outside the plug-in link", Raise(kOpsError, circular(), "m", {}).WithExpression("e"),
       "E9401"},
      {"plug-in without a condition", raisedIn("helm", "x", New("y")), ""},
      {"no condition", wrap("a", New("b")), ""},
      {"empty", Error(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QualifiedShortCodeOf(c.err), c.want) << c.name;
}

TEST(CauseChainTest, Table) {
  struct Case {
    const char* name;
    Error err;
    std::string want;
  } cases[] = {
      {"inner repeated in outer", wrap("load: read a.yaml: missing", New("read a.yaml: missing")),
       "load: read a.yaml: missing"},
      {"inner adds something", wrap("load failed", New("missing")), "load failed: missing"},
      {"three levels", wrap("a", wrap("b: c", New("c"))), "a: b: c"},
      {"repeated anywhere earlier", wrap("x: inner", wrap("middle", New("inner"))), "x: inner: middle"},
      {"empty levels skipped", wrap("", wrap("top", wrap("", New("bottom")))), "top: bottom"},
      {"same text twice", wrap("same", New("same")), "same"},
      {"a list ends the walk", wrap("outer", Join({New("one"), New("two")})), "outer: one\ntwo"},
      {"no cause", New("alone"), "alone"},
      {"empty", Error(), ""},
      {"condition below a record", Raise(kOpsError, circular(), "load failed", {}),
       "[OPS_ERROR] load failed: circular reference expansion"},
  };
  for (const Case& c : cases) EXPECT_EQ(CauseChain(c.err), c.want) << c.name;
}

TEST(CauseChainTest, HeadedTable) {
  struct Case {
    const char* name;
    Error err;
    std::string want;
  } cases[] = {
      {"code into the category bracket",
       Raise(kCatalogError, missingCondition(), "no such entry", {"a.yaml", "", 3, 0, ""}),
       "[CATALOG_ERROR E9403] a.yaml:3: no such entry"},
      {"bracket of an inner record",
       wrap("vorlane build", Raise(kOpsError, circular(), "expansion failed", {})),
       "vorlane build: [OPS_ERROR E9401] expansion failed: circular reference expansion"},
      {"only the first bracket", Raise(kOpsError, circular(), "[OPS_ERROR] again", {}),
       "[OPS_ERROR E9401] [OPS_ERROR] again: circular reference expansion"},
      {"record without a category", Raise({}, circular(), "m", {}),
       "[E9401] m: circular reference expansion"},
      {"no record", wrap("load failed", circular()), "[E9401] load failed: circular reference expansion"},
      {"qualified by the plug-in",
       Wrap(raisedIn("helm", "helm: chart", chartMissing()), kTranslationError, "render failed", {}),
       "[TRANSLATION_ERROR helm/E9402] render failed: helm: chart: the chart is missing"},
      {"no code", Wrap(New("missing"), kOpsError, "load", {}), "[OPS_ERROR] load: missing"},
      {"empty", Error(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HeadedCauseChain(c.err), c.want) << c.name;
}

}  // namespace
}  // namespace vorlane::errors
