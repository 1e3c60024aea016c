#include "pkg/types/walk.h"

#include <gtest/gtest.h>

#include "pkg/types/attachment.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

template <class T>
T walkReadYAML(std::string_view text) {
  T v{};
  Error err = record::UnmarshalYAML(text, v);
  EXPECT_FALSE(err) << err.Text();
  return v;
}

using Trace = std::vector<std::string>;
using Visitor = InstanceTreeVisitor<Subsystem, ComponentInstance, int>;

Visitor tracing(Trace& trace, std::string failAt = "") {
  Visitor v;
  v.Path = JoinSubsystemPath;
  v.Enter = [&trace](const Subsystem&, std::string_view name, std::string_view path, const int& depth) {
    trace.push_back("enter " + std::string(name) + " (" + std::string(path) + ")");
    return depth + 1;
  };
  v.Visit = [&trace, failAt](const ComponentInstance&, std::string_view name, std::string_view path, bool,
                             const int&) -> Error {
    trace.push_back("visit " + std::string(name) + " (" + std::string(path) + ")");
    if (name == failAt) return New("stop at " + failAt);
    return nullptr;
  };
  v.Leave = [&trace](const Subsystem&, std::string_view name, std::string_view, const int&) {
    trace.push_back("leave " + std::string(name));
  };
  return v;
}

const char* kTree = "a: {components: {x: {type: t}}, subsystems: {b: {components: {y: {type: t}}}}}\n"
                    "c: {components: {z: {type: t}}}\n";

TEST(WalkInstanceTree, PreOrderWithLeaveBeforeChildren) {
  auto roots = walkReadYAML<OrderedMap<Subsystem>>(kTree);
  Trace trace;
  EXPECT_FALSE(WalkInstanceTree(roots, SubsystemTree(), "", 0, tracing(trace)));
  EXPECT_EQ(trace, (Trace{"enter a (a)", "visit x (a)", "leave a", "enter b (a.b)", "visit y (a.b)", "leave b",
                          "enter c (c)", "visit z (c)", "leave c"}));
}

TEST(WalkInstanceTree, FailingVisitStopsEverything) {
  auto roots = walkReadYAML<OrderedMap<Subsystem>>(kTree);
  Trace trace;
  Error err = WalkInstanceTree(roots, SubsystemTree(), "", 0, tracing(trace, "x"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "stop at x");
  EXPECT_EQ(trace, (Trace{"enter a (a)", "visit x (a)"}));
}

TEST(WalkInstanceTree, PathsAndState) {
  auto roots = walkReadYAML<OrderedMap<Subsystem>>(kTree);
  struct Seen {
    std::string path;
    int state;
  };
  std::map<std::string, Seen> seen;
  auto run = [&](std::string_view base, bool withPath) {
    seen.clear();
    InstanceTreeVisitor<Subsystem, ComponentInstance, int> v;
    if (withPath) v.Path = JoinSubsystemPath;
    v.Enter = [](const Subsystem&, std::string_view name, std::string_view, const int& s) {
      return name == "a" ? s + 10 : s + 1;
    };
    v.Visit = [&](const ComponentInstance&, std::string_view name, std::string_view path, bool, const int& s) {
      seen[std::string(name)] = {std::string(path), s};
      return Error();
    };
    EXPECT_FALSE(WalkInstanceTree(roots, SubsystemTree(), base, 0, v));
  };
  run("app.spec", true);
  EXPECT_EQ(seen["x"].path, "app.spec.a");
  EXPECT_EQ(seen["y"].path, "app.spec.a.b");
  // The state a's Enter returned reaches its descendants, not its sibling.
  EXPECT_EQ(seen["x"].state, 10);
  EXPECT_EQ(seen["y"].state, 11);
  EXPECT_EQ(seen["z"].state, 1);
  run("base", false);
  for (const auto& [name, s] : seen) EXPECT_EQ(s.path, "base") << name;
}

TEST(WalkInstanceTree, EmptyRootsAndNoVisitStep) {
  Trace trace;
  EXPECT_FALSE(WalkInstanceTree(OrderedMap<Subsystem>{}, SubsystemTree(), "", 0, tracing(trace)));
  EXPECT_TRUE(trace.empty());
  // Instances are asked for only when there is a visit step.
  int asked = 0;
  auto shape = SubsystemTree();
  shape.Instances = [&asked](const Subsystem& s) {
    ++asked;
    return s.Components;
  };
  auto roots = walkReadYAML<OrderedMap<Subsystem>>(kTree);
  Visitor noVisit;
  noVisit.Leave = [](const Subsystem&, std::string_view, std::string_view, const int&) {};
  EXPECT_FALSE(WalkInstanceTree(roots, shape, "", 0, noVisit));
  EXPECT_EQ(asked, 0);
}

TEST(WalkInstanceTree, BoundaryTreeListsRoutedComponents) {
  auto roots = walkReadYAML<OrderedMap<Boundary>>(
      "prod: {components: {api: {}}, aggregates: {data: {components: {db: {}}}}, boundaries: {edge: {components: "
      "{cdn: {}}}}}\n");
  Trace trace;
  InstanceTreeVisitor<Boundary, BoundaryComponent, std::monostate> v;
  v.Path = [](std::string_view parent, std::string_view name, bool) {
    return parent.empty() ? std::string(name) : std::string(parent) + "/" + std::string(name);
  };
  v.Visit = [&](const BoundaryComponent&, std::string_view id, std::string_view path, bool, const std::monostate&) {
    trace.push_back(std::string(path) + " " + std::string(id));
    return Error();
  };
  EXPECT_FALSE(WalkInstanceTree(roots, BoundaryTree(), "", std::monostate{}, v));
  EXPECT_EQ(trace, (Trace{"prod api", "prod data.db", "prod/edge cdn"}));
}

struct RefRow {
  std::string name;
  std::string yaml;
  std::vector<std::string> want;  // "name path synthesized"
};

TEST(ComponentInstances, OfTheAggregateShapes) {
  const RefRow rows[] = {
      {"top-level components", "spec: {components: {api: {type: t}, worker: {type: t}}}",
       {"api default 1", "worker default 1"}},
      {"declared default", "spec: {subsystems: {default: {components: {api: {type: t}}}}}", {"api default 0"}},
      {"neither", "spec: {}", {}},
      {"nested", "spec: {subsystems: {platform: {components: {db: {type: t}}, subsystems: {api: {components: {gw: "
                 "{type: t}}}}}, edge: {components: {cdn: {type: t}}}}}",
       {"db platform 0", "gw platform.api 0", "cdn edge 0"}},
  };
  for (const auto& r : rows) {
    auto agg = walkReadYAML<Aggregate>(r.yaml);
    std::vector<std::string> got;
    for (const auto& ref : Normalize(agg).ComponentInstances()) {
      got.push_back(ref.Name + " " + ref.SubsystemPath + " " + (ref.Synthesized ? "1" : "0"));
    }
    EXPECT_EQ(got, r.want) << r.name;
  }
  EXPECT_TRUE(Normalize(nullptr).ComponentInstances().empty());
}

TEST(Normalize, FoldsTopLevelComponentsWithoutTouchingTheInput) {
  const auto agg = walkReadYAML<Aggregate>("spec: {components: {api: {type: a}, worker: {type: w}}}");
  const Aggregate before = agg;
  NormalizedAggregate n = Normalize(agg);
  ASSERT_NE(n.Aggregate(), nullptr);
  EXPECT_TRUE(n.Aggregate()->Spec.Components.IsZero());
  ASSERT_EQ(n.Aggregate()->Spec.Subsystems.Keys(), std::vector<std::string>{"default"});
  const Subsystem& d = *n.Aggregate()->Spec.Subsystems.Find("default");
  EXPECT_TRUE(d.Synthesized);
  EXPECT_EQ(d.Components.Keys(), (std::vector<std::string>{"api", "worker"}));
  EXPECT_EQ(agg, before);
  // The synthesized flag is in neither written form.
  EXPECT_EQ(*record::MarshalJSON(*n.Aggregate()),
            R"({"apiVersion":"","kind":"","metadata":{"name":"","version":""},"spec":{"subsystems":{"default":{"components":{"api":{"type":"a"},"worker":{"type":"w"}}}}}})");
  EXPECT_EQ(Normalize(nullptr).Aggregate(), nullptr);
  // Declared subsystems, or both forms written, are left as they are.
  for (std::string_view text : {"spec: {subsystems: {default: {components: {api: {type: t}}}}}",
                                "spec: {subsystems: {s: {}}, components: {api: {type: t}}}", "spec: {}"}) {
    const auto a = walkReadYAML<Aggregate>(text);
    NormalizedAggregate m = Normalize(a);
    EXPECT_EQ(*m.Aggregate(), a) << text;
  }
}

TEST(NormalizeRelease, FoldsFlatReleases) {
  const auto flat = walkReadYAML<Release>("spec: {components: {api: {}, db: {description: d}}}");
  const Release before = flat;
  Release n = NormalizeRelease(flat);
  EXPECT_EQ(flat, before);
  EXPECT_TRUE(n.Spec.Components.IsZero());
  ASSERT_EQ(n.Spec.Boundaries.Keys(), std::vector<std::string>{"default"});
  EXPECT_TRUE(n.Spec.Boundaries.Find("default")->Synthesized);
  EXPECT_EQ(n.Spec.Boundaries.Find("default")->Components.Keys(), (std::vector<std::string>{"api", "db"}));
  EXPECT_EQ(NormalizeRelease(n), n);
  for (std::string_view text : {"spec: {boundaries: {b: {}}}", "spec: {}"}) {
    const auto r = walkReadYAML<Release>(text);
    EXPECT_EQ(NormalizeRelease(r), r) << text;
  }
  EXPECT_FALSE(NormalizeRelease(nullptr).has_value());
}

const char* kRouted = R"(components:
  api: {description: own}
  data.main-db: {}
aggregates:
  data:
    components: {cache: {}}
    aggregates:
      queue:
        components: {broker: {description: old}}
  web:
    components: {ui: {}}
)";

TEST(BoundaryRouting, DeclarationsAndModules) {
  auto b = walkReadYAML<Boundary>(kRouted);
  std::vector<std::string> got;
  for (const auto& d : BoundaryComponentDeclarations(b)) {
    std::string row = d.ID + ":";
    for (const auto& l : d.Locator) row += " " + l;
    got.push_back(row);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"api: components api", "data.main-db: components data.main-db",
                                           "data.cache: aggregates data components cache",
                                           "data.queue.broker: aggregates data aggregates queue components broker",
                                           "web.ui: aggregates web components ui"}));
  EXPECT_EQ(BoundaryRoutedModules(b), (std::vector<std::string>{"data", "data.queue", "web"}));
  EXPECT_EQ(BoundaryComponents(b).Keys(),
            (std::vector<std::string>{"api", "data.main-db", "data.cache", "data.queue.broker", "web.ui"}));
  EXPECT_EQ(BoundaryComponentLocator("data.queue.broker", b),
            (std::vector<std::string>{"aggregates", "data", "aggregates", "queue", "components", "broker"}));
  EXPECT_EQ(BoundaryComponentLocator("nowhere", b), (std::vector<std::string>{"components", "nowhere"}));

  auto empty = walkReadYAML<Boundary>("aggregates: {data: {}}");
  EXPECT_TRUE(BoundaryComponentDeclarations(empty).empty());
  EXPECT_EQ(BoundaryRoutedModules(empty), std::vector<std::string>{"data"});

  auto plain = walkReadYAML<Boundary>("components: {api: {description: a}}");
  EXPECT_EQ(BoundaryComponents(plain), plain.Components);
  EXPECT_TRUE(BoundaryRoutedModules(plain).empty());
  EXPECT_EQ(BoundaryComponentLocator("api", plain), (std::vector<std::string>{"components", "api"}));
  EXPECT_EQ(BoundaryComponentLocator("x.y", plain), (std::vector<std::string>{"components", "x.y"}));
}

TEST(BoundaryRouting, DuplicateIdentifier) {
  auto b = walkReadYAML<Boundary>("components: {data.cache: {description: direct}}\n"
                              "aggregates: {data: {components: {cache: {description: routed}}}}\n");
  auto decls = BoundaryComponentDeclarations(b);
  ASSERT_EQ(decls.size(), 2u);
  EXPECT_EQ(decls[0].ID, "data.cache");
  EXPECT_EQ(decls[1].ID, "data.cache");
  auto flat = BoundaryComponents(b);
  EXPECT_EQ(flat.Keys(), std::vector<std::string>{"data.cache"});
  EXPECT_EQ(flat.Find("data.cache")->Description, "routed");
  EXPECT_EQ(BoundaryComponentLocator("data.cache", b), (std::vector<std::string>{"components", "data.cache"}));
  BoundaryComponent c;
  c.Description = "set";
  SetBoundaryComponent(&b, "data.cache", c);
  EXPECT_EQ(b.Components.Find("data.cache")->Description, "set");
  EXPECT_EQ(b.Aggregates.Find("data")->Components.Find("cache")->Description, "routed");
}

TEST(BoundaryRouting, SetBoundaryComponent) {
  BoundaryComponent c;
  c.Description = "new";
  auto b = walkReadYAML<Boundary>(kRouted);
  SetBoundaryComponent(&b, "data.queue.broker", c);
  const auto& queue = *b.Aggregates.Find("data")->Aggregates.Find("queue");
  EXPECT_EQ(queue.Components.Find("broker")->Description, "new");
  EXPECT_EQ(b.Aggregates.Keys(), (std::vector<std::string>{"data", "web"}));
  EXPECT_EQ(b.Components.Keys(), (std::vector<std::string>{"api", "data.main-db"}));

  SetBoundaryComponent(&b, "api", c);
  EXPECT_EQ(b.Components.Find("api")->Description, "new");
  EXPECT_EQ(b.Components.Keys(), (std::vector<std::string>{"api", "data.main-db"}));

  SetBoundaryComponent(&b, "web.api", c);
  EXPECT_EQ(b.Components.Keys(), (std::vector<std::string>{"api", "data.main-db", "web.api"}));
  EXPECT_TRUE(b.Aggregates.Find("web")->Components.Find("api") == nullptr);

  SetBoundaryComponent(nullptr, "x", c);
}

TEST(QualifiedID, JoinAndCut) {
  EXPECT_EQ(JoinQualifiedID("", "x"), "x");
  EXPECT_EQ(JoinQualifiedID("data.cache", "redis"), "data.cache.redis");
  EXPECT_EQ(CutQualifiedID("data.cache.redis"), (QualifiedIDCut{"data", "cache.redis", true}));
  EXPECT_EQ(CutQualifiedID("redis"), (QualifiedIDCut{"redis", "", false}));
  EXPECT_EQ(CutQualifiedID(""), (QualifiedIDCut{"", "", false}));
}

using Pairs = std::vector<std::string>;

template <class Seq>
Pairs runAll(const Seq& seq, size_t stopAfter = 0) {
  Pairs out;
  seq([&](const AttachmentConnection& c, const auto& att) {
    out.push_back(c.Socket + " " + c.Alias + " " + c.Attachment + " " +
                  JoinConnectionAttachmentName(c.Alias, c.Attachment) + " [" + att.Type + "]");
    return stopAfter == 0 || out.size() < stopAfter;
  });
  return out;
}

TEST(ConnectionAttachments, OfAComponentInstance) {
  auto c = walkReadYAML<ComponentInstance>(R"(type: t
uses:
  short: [a, b]
  db:
    primary: {target: pg, features: {credential: {type: s/c}, tls: {type: s/t}}}
    replica: {target: pg-r, features: {credential: {type: s/c}}}
  cache:
    main: {target: redis, features: {credential: {}}}
  other:
    primary: {target: x, features: {credential: {type: s/o}}}
)");
  auto seq = ConnectionAttachments(c);
  const Pairs want = {"db primary credential primary.credential [s/c]", "db primary tls primary.tls [s/t]",
                      "db replica credential replica.credential [s/c]", "cache main credential main.credential []",
                      "other primary credential primary.credential [s/o]"};
  EXPECT_EQ(runAll(seq), want);
  EXPECT_EQ(runAll(seq), want) << "a sequence runs again from the start";
  EXPECT_EQ(runAll(seq, 2), (Pairs{want[0], want[1]}));
  // The sequence holds its own copy.
  c.Uses = {};
  EXPECT_EQ(runAll(seq), want);
  EXPECT_TRUE(runAll(ConnectionAttachments(walkReadYAML<ComponentInstance>("uses: {a: [x], b: {p: {target: y}}}")))
                  .empty());
  AttachmentConnection conn{"db", "primary", "credential"};
  EXPECT_EQ(*record::MarshalJSON(conn), R"({"socket":"db","alias":"primary"})");
}

TEST(ConnectionAttachments, OfABoundaryComponent) {
  auto c = walkReadYAML<BoundaryComponent>(
      "uses: {db: {primary: {features: {credential: {infra: {size: 1}}, tls: {type: s/t}}}}}\n");
  EXPECT_EQ(runAll(ConnectionAttachments(c)),
            (Pairs{"db primary credential primary.credential []", "db primary tls primary.tls [s/t]"}));
}

}  // namespace
}  // namespace vorlane::types
