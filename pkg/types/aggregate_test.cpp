#include "pkg/types/aggregate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pkg/types/release.h"
#include "pkg/types/walk.h"
#include "platform/base/strings.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

std::string readFixture(std::string_view name) {
  std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/pkg/types/testdata/" + std::string(name));
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// YAML → record → YAML keeps key order and short forms; aliases come back expanded. JSON →
// record → JSON gives the same bytes again.
template <class T>
void roundTrip(std::string_view fixture) {
  const std::string text = readFixture(fixture);
  ASSERT_FALSE(text.empty()) << fixture;
  T v{};
  Error err = record::UnmarshalYAML(text, v);
  ASSERT_FALSE(err) << err.Text();
  auto yaml = record::MarshalYAML(v, 2);
  ASSERT_TRUE(yaml) << yaml.error().Text();
  std::string want = strings::ReplaceAll(text, "&region ", "");
  want = strings::ReplaceAll(want, "*region", "eu-west");
  EXPECT_EQ(*yaml, want) << fixture;

  // A parameters block has no JSON form of its own: it is written as {} and reads back empty.
  if constexpr (std::is_same_v<T, Release>) v.Spec.Parameters = {};
  auto json = record::MarshalJSON(v);
  ASSERT_TRUE(json) << json.error().Text();
  T back{};
  err = record::UnmarshalJSON(*json, back);
  ASSERT_FALSE(err) << err.Text();
  auto again = record::MarshalJSON(back);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *json) << fixture;
}

TEST(AggregateRecord, RoundTrips) { roundTrip<Aggregate>("aggregate-full.yaml"); }
TEST(ReleaseRecord, RoundTrips) { roundTrip<Release>("release-full.yaml"); }

TEST(AggregateRecord, FieldsFromTheDocument) {
  Aggregate a;
  ASSERT_FALSE(record::UnmarshalYAML(readFixture("aggregate-full.yaml"), a));
  const ComponentInstance& fe = *a.Spec.Subsystems.Find("platform")->Components.Find("frontend");
  EXPECT_EQ(fe.Active->Text, "false");
  EXPECT_EQ(fe.Uses.Find("api")->Compact, std::vector<std::string>{"gw"});
  EXPECT_EQ(fe.Uses.Find("db")->Verbose.Find("primary")->Target, "data.main-db");
  EXPECT_EQ(fe.Values.Keys(), (std::vector<std::string>{"region", "zeta", "alpha"}));
  EXPECT_TRUE(fe.Inject->Env.Is<List>());
  EXPECT_EQ(fe.Inject->Additional.Keys(), std::vector<std::string>{"audit"});
  EXPECT_EQ(a.Spec.Aggregates.Find("data")->Active->Text, "{{ .parameters.withData }}");
}

// Tree records nest through maps of themselves; each map's reader restarts the free-form depth
// count, and the tree bound keeps the recursion off the end of the stack.
// A root map holding one chain of subsystems `levels` deep, the last holding the instance leaf.
std::string nestedSubsystems(int levels) {
  std::string s = "{s: ";
  for (int i = 1; i < levels; ++i) s += "{subsystems: {s: ";
  s += "{components: {leaf: {type: t}}}";
  for (int i = 1; i < levels; ++i) s += "}}";
  return s + "}";
}

std::string nestedBoundaries(int levels) {
  std::string s = "{spec: {boundaries: {b: ";
  for (int i = 1; i < levels; ++i) s += "{boundaries: {b: ";
  s += "{aggregates: {m: {components: {c: {}}}}}";
  for (int i = 0; i < levels; ++i) s += "}}";
  return s + "}";
}

std::string nestedRouting(int levels) {
  std::string s = "{aggregates: {m: ";
  for (int i = 1; i < levels; ++i) s += "{aggregates: {m: ";
  s += "{components: {c: {}}}";
  for (int i = 0; i < levels; ++i) s += "}}";
  return s + "}";
}

TEST(TreeDepth, DeepTreesReadWriteAndWalk) {
  for (int levels : {150, kMaxTreeDepth}) {
    OrderedMap<Subsystem> roots;
    Error err = record::UnmarshalYAML(nestedSubsystems(levels), roots);
    ASSERT_FALSE(err) << levels << ": " << err.Text();
    auto json = roots.MarshalJSON();
    ASSERT_TRUE(json);
    OrderedMap<Subsystem> back;
    err = back.UnmarshalJSON(*json);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(back, roots);
    ASSERT_TRUE(record::MarshalYAML(roots));
    InstanceTreeVisitor<Subsystem, ComponentInstance, std::monostate> v;
    v.Path = JoinSubsystemPath;
    size_t pathLength = 0;
    v.Visit = [&](const ComponentInstance&, std::string_view, std::string_view path, bool, const std::monostate&) {
      pathLength = path.size();
      return Error();
    };
    EXPECT_FALSE(WalkInstanceTree(roots, SubsystemTree(), "", std::monostate{}, v));
    EXPECT_EQ(pathLength, size_t(2 * levels - 1));
  }
  Release r;
  Error err = record::UnmarshalYAML(nestedBoundaries(kMaxTreeDepth / 2), r);
  EXPECT_FALSE(err) << err.Text();
  Boundary b;
  err = record::UnmarshalYAML(nestedRouting(kMaxTreeDepth), b);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(BoundaryRoutedModules(b).size(), size_t(kMaxTreeDepth));
}

TEST(TreeDepth, DeeperTreesAreRefusedByTheTreeBound) {
  struct Row {
    std::string name;
    std::function<Error()> read;
  };
  const int over = kMaxTreeDepth + 1;
  // The YAML reader's own cap: 10 000 levels of nodes, two per tree level.
  const int atReaderCap = 4999;
  auto yamlSubsystems = [](int n) {
    return [n] {
      OrderedMap<Subsystem> m;
      return record::UnmarshalYAML(nestedSubsystems(n), m);
    };
  };
  auto jsonSubsystems = [](int n) {
    return [n] {
      std::string text = strings::ReplaceAll(nestedSubsystems(n), "subsystems:", "\"subsystems\":");
      text = strings::ReplaceAll(text, "{s:", "{\"s\":");
      text = strings::ReplaceAll(text, "{components: {leaf: {type: t}}}", "{}");
      OrderedMap<Subsystem> m;
      return m.UnmarshalJSON(text);
    };
  };
  const Row rows[] = {
      {"subsystems", yamlSubsystems(over)},
      {"subsystems at the reader's cap", yamlSubsystems(atReaderCap)},
      {"subsystems in JSON", jsonSubsystems(over)},
      {"boundaries",
       [] {
         Release r;
         return record::UnmarshalYAML(nestedBoundaries(kMaxTreeDepth + 1), r);
       }},
      {"routing entries",
       [] {
         Boundary b;
         return record::UnmarshalYAML(nestedRouting(kMaxTreeDepth + 1), b);
       }},
  };
  for (const auto& r : rows) {
    Error err = r.read();
    ASSERT_TRUE(err) << r.name;
    EXPECT_TRUE(Is(err, ErrOrderedMapDecodeDepthExceeded())) << r.name << ": " << err.Text();
    EXPECT_NE(err.Text().find("subsystems, boundaries and routing entries nest at most 1000 levels deep"),
              std::string::npos)
        << r.name;
  }
}

TEST(ActiveFlag, Readers) {
  struct Row {
    std::string json;
    std::string want;
  };
  const Row rows[] = {
      {"true", "true"},     {" false ", "false"}, {"\"{{ .parameters.on }}\"", "{{ .parameters.on }}"},
      {"1", "error: active must be a boolean or a string, got 1"},
      {"{}", "error: active must be a boolean or a string, got {}"},
      {"tru", "error"},
  };
  for (const auto& r : rows) {
    ActiveFlag f{"unchanged"};
    Error err = f.UnmarshalJSON(r.json);
    std::string got = err ? "error" + (r.want == "error" ? "" : ": " + err.Text()) : f.Text;
    EXPECT_EQ(got, r.want) << r.json;
  }
  ActiveFlag f{"kept"};
  EXPECT_FALSE(f.UnmarshalJSON(" null "));
  EXPECT_EQ(f.Text, "kept");
}

}  // namespace
}  // namespace vorlane::types
