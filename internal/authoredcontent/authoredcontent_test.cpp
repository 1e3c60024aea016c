#include "internal/authoredcontent/authoredcontent.h"

#include <gtest/gtest.h>

#include "platform/base/fmt.h"
#include "platform/testsupport/probe.h"

namespace vorlane::authoredcontent {
namespace {

class stringWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    if (fail) return New("disk full");
    text += data;
    return nullptr;
  }
  std::string text;
  bool fail = false;
};

std::string report(const std::vector<Document>& docs) {
  stringWriter w;
  Error err = Report(w, docs);
  EXPECT_FALSE(err) << err.Text();
  return w.text;
}

TEST(AuthoredcontentTest, ReportIsTwoSpaceYAMLAndDecodesBack) {
  std::vector<Document> docs = {
      {"components/web/component.yaml", "apiVersion: vorlane.dev/v1beta1\nkind: Component\nspec:\n  a: 1\n"},
      {"x.yaml", "true"},
      {"weird: path.yaml", ""},
      {"tab.yaml", "line one\n\tindented\nno final break"},
  };
  std::string text = report(docs);
  EXPECT_EQ(text.rfind("documents:\n  - path: components/web/component.yaml\n    content: |\n", 0), 0u) << text;
  auto back = Decode(text);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(*back, docs);
}

TEST(AuthoredcontentTest, NoDocumentsIsAnEmptyList) {
  std::string text = report({});
  EXPECT_EQ(text, "documents: []\n");
  auto back = Decode(text);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
}

TEST(AuthoredcontentTest, WriteFailureIsAnEncodeFailure) {
  stringWriter w;
  w.fail = true;
  EXPECT_EQ(Report(w, {{"a", "b"}}).Text(), "authoredcontent: encode reported documents: disk full");
}

TEST(AuthoredcontentTest, DecodeIgnoresOtherKeysAndReadsScalarsAsText) {
  // A null item holds no document: the typed reading leaves it out, as the reference reader does.
  auto got = Decode("note: ignored\ndocuments:\n  - path: a.yaml\n    content: 12\n    extra: [1]\n  - ~\n");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, (std::vector<Document>{{"a.yaml", "12"}}));

  for (std::string_view empty : {"", "# nothing\n", "documents:\n", "documents: null\n"}) {
    auto none = Decode(empty);
    ASSERT_TRUE(none) << empty;
    EXPECT_TRUE(none->empty()) << empty;
  }
}

TEST(AuthoredcontentTest, DecodeFailuresGiveNoDocuments) {
  struct {
    std::string input;
    std::string want;
  } cases[] = {
      {"documents: [a, {path: b}]\n",
       "authoredcontent: decode reported documents: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!str `a` into authoredcontent.Document"},
      {"documents: 5\n",
       "authoredcontent: decode reported documents: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!int `5` into []authoredcontent.Document"},
      {"- a\n",
       "authoredcontent: decode reported documents: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!seq into authoredcontent.report"},
      {"documents:\n  - path: [x]\n    content: {a: b}\n",
       "authoredcontent: decode reported documents: yaml: unmarshal errors:\n"
       "  line 2: cannot unmarshal !!seq into string\n  line 3: cannot unmarshal !!map into string"},
      {"documents:\n  - path: a\n    path: b\n",
       "authoredcontent: decode reported documents: yaml: unmarshal errors:\n"
       "  line 3: mapping key \"path\" already defined at line 2"},
      {"documents: [\n", ""},
  };
  for (const auto& c : cases) {
    auto got = Decode(c.input);
    ASSERT_FALSE(got) << c.input;
    if (c.want.empty()) {
      EXPECT_EQ(got.error().Text().rfind("authoredcontent: decode reported documents: yaml: ", 0), 0u)
          << got.error().Text();
    } else {
      EXPECT_EQ(got.error().Text(), c.want);
    }
  }
}

TEST(AuthoredcontentTest, AliasedContentIsBudgeted) {
  // One content of 1 MiB named by many aliases took 1.5 GB before aliased bytes were charged.
  const std::string big(size_t(1) << 20, 'x');
  auto reportOf = [&](int aliases) {
    std::string doc = "documents:\n- {path: a, content: &b " + big + "}\n";
    for (int i = 0; i < aliases; ++i) doc += Sprintf("- {path: p%d, content: *b}\n", i);
    return doc;
  };
  if (auto name = testsupport::ProbeCase()) {
    if (*name == "refused") {
      auto got = Decode(reportOf(1500));
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Text(),
                "authoredcontent: decode reported documents: yaml: document contains excessive aliasing: aliases "
                "expand to more than 67108864 bytes");
    } else {
      auto got = Decode(reportOf(20));
      ASSERT_TRUE(got) << got.error().Text();
      ASSERT_EQ(got->size(), 21u);
      EXPECT_EQ(got->back().Content, big);
    }
    return;
  }
  EXPECT_PROBE_PASSES(testsupport::RunProbe("refused", 1024));
  EXPECT_PROBE_PASSES(testsupport::RunProbe("a few", 1024));
}

TEST(AuthoredcontentTest, DeliveryFollowsTheDryRunFlag) {
  EXPECT_TRUE(Reports(DeliveryFor(true)));
  EXPECT_FALSE(Reports(DeliveryFor(false)));
  EXPECT_EQ(static_cast<int>(DeliveryFor(true)), 1);
  EXPECT_FALSE(Reports(static_cast<Delivery>(2)));
}

}  // namespace
}  // namespace vorlane::authoredcontent
