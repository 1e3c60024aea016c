#include "internal/sourceref/sourceref.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/types/orderedmap.h"

namespace vorlane::sourceref {
namespace {

using pathscope::testing::Scratch;
using types::Any;

Any mapOf(std::initializer_list<std::pair<std::string, Any>> entries) {
  auto m = std::make_shared<types::OrderedMap<Any>>();
  for (const auto& [k, v] : entries) m->Set(k, v);
  return m;
}

std::string messageOf(const Error& err) {
  const auto* record = As<errors::CompilerError>(err);
  return record == nullptr ? err.Text() : record->Message();
}

TEST(SourceRefTest, LocalOrRemote) {
  for (std::string_view ref : {"./chart", "chart", "/abs/path", "file:///x", "HTTPS://h/x", "x.git/sub"}) {
    EXPECT_TRUE(IsLocalURL(ref)) << ref;
  }
  for (std::string_view ref : {"", "oci://r/x", "https://h/x", "http://h/x", "git+ssh://h/x", "git://h/x", "ssh://h/x",
                               "h/x.git"}) {
    EXPECT_FALSE(IsLocalURL(ref)) << ref;
  }
  EXPECT_FALSE(NeedsFetch(Any()));
  EXPECT_FALSE(NeedsFetch(Any("")));
  EXPECT_FALSE(NeedsFetch(Any("./x")));
  EXPECT_TRUE(NeedsFetch(Any("oci://r/x")));
  EXPECT_TRUE(NeedsFetch(mapOf({{"chart", "c"}})));
  EXPECT_TRUE(NeedsFetch(mapOf({{"url", 3}})));
  EXPECT_FALSE(NeedsFetch(mapOf({{"url", "./local"}})));
  EXPECT_TRUE(NeedsFetch(Any(int64_t(5))));  // declared, and names no local reference

  EXPECT_EQ(Reference(Any("x")), "x");
  EXPECT_EQ(Reference(mapOf({{"url", "u"}})), "u");
  EXPECT_EQ(Reference(types::PlainMap{{"url", Any("p")}}), "p");
  EXPECT_EQ(Reference(mapOf({{"url", true}})), "");
  EXPECT_EQ(Reference(Any(types::List{Any("x")})), std::nullopt);
  EXPECT_EQ(Reference(Any()), std::nullopt);
  EXPECT_FALSE(Declared(Any()));
  EXPECT_FALSE(Declared(Any("")));
  EXPECT_TRUE(Declared(Any(false)));
}

TEST(SourceRefTest, Templates) {
  EXPECT_TRUE(IsTemplated("{{ .dir }}/chart"));
  EXPECT_FALSE(IsTemplated("{ .dir }"));
  EXPECT_TRUE(IdentityTemplated(Any("oci://r/{{ .name }}")));
  EXPECT_TRUE(IdentityTemplated(mapOf({{"url", "oci://r/x"}, {"version", "{{ .v }}"}})));
  EXPECT_TRUE(IdentityTemplated(types::PlainMap{{"module_subdir", Any("{{x}}")}}));
  EXPECT_FALSE(IdentityTemplated(mapOf({{"url", "oci://r/x"}, {"values", "{{ .v }}"}})));
  EXPECT_FALSE(IdentityTemplated(mapOf({{"version", 1}})));
}

TEST(SourceRefTest, AnchorsContentToTheDocumentDirectory) {
  Scratch s;
  s.file("root/recipe.yaml");
  s.file("root/sub/values.yaml");
  s.dir("outside/shared");
  s.link(s.at("outside/shared"), "root/sub/link");
  const std::string doc = s.at("root/recipe.yaml");

  EXPECT_EQ(AnchorContent(doc, "sub/values.yaml"), s.at("root/sub/values.yaml"));
  EXPECT_EQ(AnchorContent(doc, "./sub/../new.yaml"), s.at("root/new.yaml"));
  EXPECT_EQ(AnchorContent(doc, ""), "");

  const std::string remedy =
      ". remediation: move the file into the directory holding the entity, or a directory beneath it, and name it "
      "with a path relative to that directory. An entity's content lives in the entity's own directory because every "
      "file a publication of it carries is taken from there; a path that leaves it points at a file that would not "
      "travel with the entity";
  for (std::string_view bad : {"../shared/values.yaml", "/etc/passwd", "sub/../../x"}) {
    auto r = AnchorContent(doc, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(Is(r.error(), ErrContentOutsideEntityDirectory()));
    EXPECT_EQ(errors::ShortCodeOf(r.error()), "E0304");
    EXPECT_EQ(messageOf(r.error()),
              "a path names content outside the entity's own directory (\"" + std::string(bad) + "\")" + remedy);
    const auto* record = As<errors::CompilerError>(r.error());
    EXPECT_EQ(record->Category().String(), "CATALOG_ERROR");
    EXPECT_EQ(record->Source(), (errors::SourceLocation{doc, "", 0, 0, ""}));
  }
  auto linked = AnchorContent(doc, "sub/link/values.yaml");
  ASSERT_FALSE(linked);
  EXPECT_EQ(messageOf(linked.error()),
            "a path names content outside the entity's own directory (\"sub/link/values.yaml\", the link " +
                s.at("root/sub/link") + " leads to " + s.at("outside/shared") +
                "). remediation: replace the link with a copy of what it leads to, placed inside the directory holding "
                "the entity. An entity's content lives in the entity's own directory because every file a publication "
                "of it carries is taken from there; a link leading out of it would carry the bytes it points at under "
                "a name inside the entity");

  // References: remote ones stay; local ones are anchored, or only checked without a document.
  EXPECT_EQ(AnchorToDocument(doc, "oci://r/x:1"), "oci://r/x:1");
  EXPECT_EQ(AnchorToDocument(doc, "sub"), s.at("root/sub"));
  EXPECT_EQ(AnchorToDocument("", "sub/chart"), "sub/chart");
  EXPECT_TRUE(Is(AnchorToDocument("", "../chart").error(), ErrContentOutsideEntityDirectory()));
}

TEST(SourceRefTest, AnchorSourceCopiesMapsAndLeavesTemplatesAlone) {
  Scratch s;
  s.file("root/recipe.yaml");
  const std::string doc = s.at("root/recipe.yaml");
  auto authored = std::make_shared<types::OrderedMap<Any>>();
  authored->Set("kind", Any("helm-https-chart"));
  authored->Set("url", Any("./chart"));
  auto anchored = AnchorSource(doc, Any(authored));
  ASSERT_TRUE(anchored);
  EXPECT_EQ(*authored->Find("url"), Any("./chart"));  // the authored map is untouched
  const auto* copy = anchored->As<types::MapRef>();
  ASSERT_TRUE(copy && *copy);
  EXPECT_EQ((*copy)->Keys(), (std::vector<std::string>{"kind", "url"}));
  EXPECT_EQ(*(*copy)->Find("url"), Any(s.at("root/chart")));

  EXPECT_EQ(AnchorSource(doc, Any("chart")), Any(s.at("root/chart")));
  EXPECT_EQ(AnchorSource(doc, types::PlainMap{{"url", Any("c")}}), Any(types::PlainMap{{"url", Any(s.at("root/c"))}}));
  // Templated, remote, absent or other shapes come back as they are, with no test on disk.
  for (const Any& v : {Any("{{ .dir }}/../../chart"), Any("oci://r/x"), Any(), Any(int64_t(1)), mapOf({{"chart", "c"}})}) {
    auto same = AnchorSource(doc, v);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, v);
  }
  EXPECT_TRUE(Is(AnchorSource(doc, Any("../x")).error(), ErrContentOutsideEntityDirectory()));
}

TEST(SourceRefTest, StringFields) {
  auto fields = StringFields(mapOf({{"version", 1.1},
                                    {"count", int64_t(3)},
                                    {"big", uint64_t(18446744073709551615u)},
                                    {"on", true},
                                    {"url", "oci://x"},
                                    {"gone", Any()},
                                    {"exp", 1e21},
                                    {"list", Any(types::List{Any(1), Any("a")})}}));
  EXPECT_EQ(fields, (std::map<std::string, std::string>{{"version", "1.1"},
                                                        {"count", "3"},
                                                        {"big", "18446744073709551615"},
                                                        {"on", "true"},
                                                        {"url", "oci://x"},
                                                        {"exp", "1e+21"},
                                                        {"list", "[1 a]"}}));
  EXPECT_TRUE(StringFields(Any("not a map")).empty());
}

}  // namespace
}  // namespace vorlane::sourceref
