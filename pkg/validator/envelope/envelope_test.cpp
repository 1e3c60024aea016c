#include "pkg/validator/envelope/envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pkg/types/orderedmap.h"

namespace vorlane::validator::envelope {
namespace {

const Error* reportOf(const Validated& v) { return As<Error>(v.Err); }

TEST(Envelope, KindsAreTheEighteenRows) {
  const std::vector<Kind> want = {"Aggregate", "ArtifactLibrary", "Component", "EntityLock",  "Feature",
                                  "FeatureRecipe", "IR",           "Lockfile",  "Manifest",    "MappingLibrary",
                                  "Plugin",    "PluginsTrust",     "Recipe",    "Release",     "SchemaLibrary",
                                  "VorlaneConfig", "Workload",     "WorkloadLibrary"};
  EXPECT_EQ(Kinds(), want);
  // Every kind's schema builds, and validates a document of its own.
  for (const Kind& k : Kinds()) {
    auto got = ValidateBytes(k, "just: text\n", "d.yaml");
    EXPECT_NE(reportOf(got), nullptr) << k << ": " << got.Err.Text();
  }
}

TEST(Envelope, EmptyDocuments) {
  for (std::string_view doc : {"", "# only a comment\n", "~\n", "null\n", "---\n", "--- !!null\n"}) {
    auto got = ValidateBytes("Release", doc, "r.yaml");
    EXPECT_TRUE(got.Value.IsAbsent()) << doc;
    const Error* report = reportOf(got);
    ASSERT_NE(report, nullptr) << doc << ": " << got.Err.Text();
    ASSERT_EQ(report->Findings.size(), 1u);
    EXPECT_EQ(report->Findings[0], (Finding{"", "", "document is empty"}));
    EXPECT_EQ(report->Kind, "Release");
    EXPECT_EQ(report->Path, "r.yaml");
    EXPECT_EQ(got.Err.Text(),
              "document envelope validation failed (Release, at r.yaml); (root): document is empty. correct the "
              "document to match its kind's schema");
  }
  EXPECT_EQ(ValidateBytes("Release", "", "").Err.Text(),
            "document envelope validation failed (Release); (root): document is empty. correct the document to "
            "match its kind's schema");
  EXPECT_EQ(ValidateBytes("", "", "").Err.Text(),
            "document envelope validation failed; (root): document is empty. correct the document to match its "
            "kind's schema");
}

TEST(Envelope, DocumentsThatDoNotRead) {
  struct Case {
    std::string doc, wantPart;
  };
  const std::vector<Case> cases = {
      {"offline: true\noffline: false\n", "mapping key \"offline\" already defined at line 1"},
      {"a: [1, 2\n", "envelope: parse c.yaml: yaml:"},
      {"a: &x [1, *x]\n",
       "envelope: parse c.yaml: anchor &x is aliased by *x inside its own content, so the document expands without "
       "end; point that alias at content declared outside &x, or write the content out in full"},
      {"a: &x {b: *x}\n", "anchor &x is aliased by *x"},
  };
  for (const auto& c : cases) {
    auto got = ValidateBytes("VorlaneConfig", c.doc, "c.yaml");
    ASSERT_TRUE(got.Err) << c.doc;
    EXPECT_EQ(reportOf(got), nullptr) << c.doc;
    EXPECT_TRUE(got.Value.IsAbsent());
    EXPECT_NE(got.Err.Text().find(c.wantPart), std::string::npos) << got.Err.Text();
  }
  // The parsed tree comes back whenever the bytes parsed, for the record decoder that follows.
  EXPECT_EQ(ValidateBytes("VorlaneConfig", "a: [1, 2\n", "c.yaml").Document, nullptr);
  auto parsed = ValidateBytes("VorlaneConfig", "a: &x [1, *x]\n", "c.yaml");
  ASSERT_NE(parsed.Document, nullptr);
  EXPECT_EQ(parsed.Document->kind, yaml::Kind::kDocument);
  auto unknown = ValidateBytes("Nope", "a: 1\n", "x.yaml");
  ASSERT_TRUE(unknown.Err);
  EXPECT_EQ(unknown.Err.Text(), "envelope: no embedded schema for kind \"Nope\"");
  EXPECT_FALSE(unknown.Value.IsAbsent());  // the value is still handed back
  ASSERT_NE(unknown.Document, nullptr);
  EXPECT_EQ(unknown.Document->content.at(0)->content.at(0)->value, "a");
}

TEST(Envelope, FindingsNameTheirFieldsInReportOrder) {
  auto got = ValidateBytes("VorlaneConfig",
                           "serve: {zeta: 1, alpha: 2}\n"
                           "registries: [{host: a.example.com}, {host: 5, name: 6}]\n"
                           "build: {yaml_indent: 1}\n"
                           "mcp: {deny_reach: [none, nowhere]}\n",
                           "c.yaml");
  const Error* report = reportOf(got);
  ASSERT_NE(report, nullptr) << got.Err.Text();
  std::vector<std::string> paths;
  for (const auto& f : report->Findings) paths.push_back(f.FieldPath);
  EXPECT_EQ(paths, (std::vector<std::string>{"build.yaml_indent", "mcp.deny_reach[1]", "registries[1].host",
                                             "registries[1].name", "serve.alpha", "serve.zeta"}));
  EXPECT_EQ(report->Findings[0].Keyword, "minimum");
  EXPECT_EQ(report->Findings[4].Keyword, "additionalProperties");
  // Four are printed, the rest counted.
  EXPECT_NE(got.Err.Text().find("; (+2 more). correct the document"), std::string::npos) << got.Err.Text();
  // The value comes back with the report.
  const auto* top = got.Value.As<types::PlainMap>();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->size(), 4u);
  EXPECT_TRUE(top->count("registries"));

  // A root that is not a mapping is judged at the root.
  auto list = ValidateBytes("VorlaneConfig", "[1, 2]\n", "c.yaml");
  ASSERT_NE(reportOf(list), nullptr);
  EXPECT_EQ(reportOf(list)->Findings[0].FieldPath, "");
  EXPECT_NE(list.Err.Text().find("(root): "), std::string::npos);
}

TEST(Envelope, NormaliseYAML) {
  auto got = ValidateBytes("VorlaneConfig", "build: {authoring_release: 2001-12-14t21:59:43.10-05:00}\n", "c.yaml");
  EXPECT_FALSE(got.Err) << got.Err.Text();
  std::string json;
  ASSERT_FALSE(types::encodeJSONValue(json, got.Value));
  EXPECT_EQ(json, R"({"build":{"authoring_release":"2001-12-14T21:59:43-05:00"}})");
  auto date = ValidateBytes("VorlaneConfig", "artifact_cache_dir: !!timestamp 2002-12-14\n", "c.yaml");
  EXPECT_FALSE(date.Err) << date.Err.Text();
  json.clear();
  ASSERT_FALSE(types::encodeJSONValue(json, date.Value));
  EXPECT_EQ(json, R"({"artifact_cache_dir":"2002-12-14T00:00:00Z"})");
  // Timestamps inside lists and plain maps too.
  types::PlainMap plain;
  plain["t"] = types::Any(types::Timestamp{2020, 1, 2, 3, 4, 5, 0, 3600, false});
  types::Any list(types::List{types::Any(std::move(plain))});
  const types::Any norm = NormaliseYAML(list);
  EXPECT_EQ(*norm.As<types::List>()->at(0).As<types::PlainMap>()->at("t").As<std::string>(),
            "2020-01-02T03:04:05+01:00");
}

TEST(Envelope, OutsizedDocumentsAreAnsweredNotCrashed) {
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "[";
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 0; i < 12; ++i) {
    const std::string prev(1, static_cast<char>('a' + i));
    const std::string next(1, static_cast<char>('b' + i));
    bomb += next + ": &" + next + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" +
            prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  std::string wide = "registries:\n";
  for (int i = 0; i < 20000; ++i) wide += "  - {host: h" + std::to_string(i) + ".example.com, bad: 1}\n";
  for (const std::string& doc : {deep, deep + std::string(500, ']'), bomb, wide}) {
    auto got = ValidateBytes("VorlaneConfig", doc, "c.yaml");
    EXPECT_TRUE(got.Err);
  }
}

TEST(Envelope, OneValidatorServesManyThreads) {
  std::vector<std::jthread> threads;
  std::vector<int> refused(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &refused] {
      for (int i = 0; i < 20; ++i) {
        auto got = ValidateBytes(t % 2 ? "VorlaneConfig" : "Lockfile",
                                 "registries: [{host: a.example.com, public_key: secret" + std::to_string(i) + "}]\n",
                                 "c.yaml");
        if (const Error* r = reportOf(got)) {
          ++refused[t];
          if (t % 2) {
            EXPECT_EQ(r->Findings[0].Message.find("secret"), std::string::npos);
          }
        }
      }
    });
  }
  threads.clear();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(refused[t], 20) << t;
}

}  // namespace
}  // namespace vorlane::validator::envelope
