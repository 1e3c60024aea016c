#include "pkg/types/workload.h"

#include <gtest/gtest.h>

#include "pkg/types/conditions.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::types {
namespace {

struct Ports {
  OrderedMap<PortSpec> ports;
};

}  // namespace
}  // namespace vorlane::types

namespace vorlane::record {
template <>
struct Fields<types::Ports> {
  static constexpr auto list = fields(field("ports", &types::Ports::ports));
};
}  // namespace vorlane::record

namespace vorlane::types {
namespace {

constexpr std::string_view kWorkloadHead = "apiVersion: vorlane.dev/v1beta1\nkind: Workload\n";

TEST(PortSpec, ReadsBothFormsAndWritesTheShortestForm) {
  struct Case {
    std::string yaml;
    PortSpec want;
    std::string json, yamlOut;
  };
  const Case cases[] = {
      {"ports: {http: 8080}", {8080, ""}, R"({"ports":{"http":8080}})", "ports:\n    http: 8080\n"},
      {"ports: {http: {port: 8080}}", {8080, ""}, R"({"ports":{"http":8080}})", "ports:\n    http: 8080\n"},
      {"ports: {dns: {protocol: UDP, port: 53}}", {53, "UDP"}, R"({"ports":{"dns":{"port":53,"protocol":"UDP"}}})",
       "ports:\n    dns:\n        port: 53\n        protocol: UDP\n"},
      {"ports: {http: 80.9}", {80, ""}, R"({"ports":{"http":80}})", "ports:\n    http: 80\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    Ports p;
    Error err = record::UnmarshalYAML(c.yaml, p);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(*p.ports.Find(p.ports.KeyList()[0]), c.want);
    EXPECT_EQ(*record::MarshalJSON(p), c.json);
    EXPECT_EQ(*record::MarshalYAML(p), c.yamlOut);
    Ports back;
    ASSERT_FALSE(record::UnmarshalJSON(c.json, back));
    EXPECT_EQ(back.ports, p.ports);
  }
}

TEST(PortSpec, RefusesWrongShapesWithLineAndAdvice) {
  const std::pair<std::string, std::string> cases[] = {
      {"ports:\n  http: {port: 80, name: web}",
       "under key \"http\" (line 2): line 2: unexpected key \"name\"; a port is a number, or a map of port and protocol"},
      {"ports:\n  http: [80]",
       "under key \"http\" (line 2): line 2: a list is written where a number or a map is expected; a port is a "
       "number, or a map of port and protocol"},
      {"ports:\n  http: '80'",
       "under key \"http\" (line 2): line 2: text `80` is written where a number is expected; a port is a number, or "
       "a map of port and protocol"},
      {"ports:\n  http:\n    port: web",
       "under key \"http\" (line 3): under key \"port\" (line 3): line 3: text `web` is written where a number is "
       "expected"},
  };
  for (const auto& [text, want] : cases) {
    Ports p;
    Error err = record::UnmarshalYAML(text, p);
    ASSERT_TRUE(err) << text;
    EXPECT_EQ(err.Text(), want);
  }
}

TEST(PortSpec, JSONReader) {
  const std::pair<std::string, std::string> bad[] = {
      {"", "PortSpec: empty JSON value"},
      {"\"80\"", "PortSpec: decoding port number: "},
      {"80.0", "PortSpec: decoding port number: "},
      {"true", "PortSpec: decoding port number: "},
      {R"({"port":80,"name":"x"})",
       "PortSpec: unexpected key \"name\"; a port is a number, or an object of port and protocol"},
      {R"({"port":"80"})", "PortSpec.port: "},
      {R"({"protocol":5})", "PortSpec.protocol: "},
  };
  for (const auto& [text, prefix] : bad) {
    PortSpec p;
    Error err = p.UnmarshalJSON(text);
    ASSERT_TRUE(err) << text;
    EXPECT_TRUE(err.Text().starts_with(prefix)) << err.Text();
  }
  PortSpec p{9, "TCP"};
  ASSERT_FALSE(p.UnmarshalJSON(" null "));
  EXPECT_EQ(p, (PortSpec{0, ""}));
  ASSERT_FALSE(p.UnmarshalJSON(R"({"port":1,"port":2,"protocol":"SCTP"})"));
  EXPECT_EQ(p, (PortSpec{2, "SCTP"}));
}

TEST(ResourceList, ReadsQuantitiesAsTextAndKeepsExtendedKeysAfterCPUAndMemory) {
  ResourceList r;
  auto doc = yaml::Parse("nvidia.com/gpu: 1\nmemory: 1Gi\ncpu: 2\nexample.com/fpga: '0.5'\nnvidia.com/gpu: 2\n");
  ASSERT_TRUE(doc);
  ASSERT_FALSE(r.UnmarshalYAML(*(*doc)->content[0]));
  EXPECT_EQ(r.CPU, "2");
  EXPECT_EQ(r.Memory, "1Gi");
  EXPECT_EQ(r.Extended.Keys(), (std::vector<std::string>{"nvidia.com/gpu", "example.com/fpga"}));
  EXPECT_EQ(*r.Extended.Find("nvidia.com/gpu"), "2");
  EXPECT_EQ(*r.MarshalJSON(), R"({"cpu":"2","memory":"1Gi","nvidia.com/gpu":"2","example.com/fpga":"0.5"})");
  EXPECT_EQ(*record::MarshalYAML(r), "cpu: \"2\"\nmemory: 1Gi\nnvidia.com/gpu: \"2\"\nexample.com/fpga: \"0.5\"\n");

  ResourceList back;
  ASSERT_FALSE(back.UnmarshalJSON(*r.MarshalJSON()));
  EXPECT_EQ(back, r);

  ResourceList empty;
  EXPECT_EQ(*empty.MarshalJSON(), "{}");
  EXPECT_EQ(*record::MarshalYAML(empty), "{}\n");
  EXPECT_FALSE(empty.UnmarshalJSON("null"));
}

TEST(ResourceList, Refusals) {
  ResourceList r;
  Error err = r.UnmarshalJSON(R"({"cpu":2})");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Text().starts_with("ResourceList.cpu: ")) << err.Text();
  err = r.UnmarshalJSON("[1]");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "ResourceList: expected JSON object, got token [");

  const std::pair<std::string, std::string> yamlCases[] = {
      {"[1]", "line 1: a list is written where a map is expected"},
      {"cpu: [1]", "under key \"cpu\" (line 1): line 1: a list is written where text is expected"},
  };
  for (const auto& [text, want] : yamlCases) {
    auto doc = yaml::Parse(text);
    ASSERT_TRUE(doc);
    Error e = r.UnmarshalYAML(*(*doc)->content[0]);
    ASSERT_TRUE(e) << text;
    EXPECT_EQ(e.Text(), want);
  }
}

TEST(Workload, OptionalsAndSpellingsInTheWrittenForm) {
  Workload w;
  std::string text = std::string(kWorkloadHead) +
                     "replicas: 0\nsuspend: false\ncontainers:\n  web:\n    image: nginx\n    volumeMounts:\n"
                     "      - {name: data, path: /d, readonly: true}\n"
                     "    resources: {limits: {cpu: 500m}}\n"
                     "volumes:\n  cfg: {configmap: {source: app}}\n"
                     "scheduling:\n  nodeSelector: {zone: b, arch: amd64}\n  affinity: {z: 1, a: 2}\n"
                     "undeclared: dropped\n";
  Error err = record::UnmarshalYAML(text, w);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(w.Replicas.has_value());
  EXPECT_EQ(*w.Replicas, 0);
  EXPECT_EQ(*record::MarshalJSON(w),
            R"({"apiVersion":"vorlane.dev/v1beta1","kind":"Workload","replicas":0,)"
            R"("containers":{"web":{"image":"nginx","resources":{"limits":{"cpu":"500m"}},)"
            R"("volumeMounts":[{"name":"data","path":"/d","readonly":true}]}},)"
            R"("volumes":{"cfg":{"configmap":{"source":"app"}}},)"
            R"("scheduling":{"nodeSelector":{"arch":"amd64","zone":"b"},"affinity":{"a":2,"z":1}}})");
  Workload none;
  ASSERT_FALSE(record::UnmarshalYAML(std::string(kWorkloadHead) + "containers: {web: {image: x}}\n", none));
  EXPECT_FALSE(none.Replicas.has_value());
  EXPECT_EQ(record::MarshalJSON(none)->find("replicas"), std::string::npos);

  // A volume read from {} has none of its kinds; configmap without source writes source.
  VolumeSpec v;
  ASSERT_FALSE(record::UnmarshalJSON("{}", v));
  EXPECT_EQ(v, VolumeSpec{});
  EXPECT_EQ(*record::MarshalJSON(v), "{}");
  v.ConfigMap.emplace();
  EXPECT_EQ(*record::MarshalJSON(v), R"({"configmap":{"source":""}})");
}

TEST(Workload, ContainerPortsByNamePrefersTheInitContainer) {
  Workload w;
  ASSERT_FALSE(record::UnmarshalYAML(std::string(kWorkloadHead) +
                                         "containers:\n  a: {image: x, ports: {http: 80, admin: 9000}}\n"
                                         "  b: {image: y, ports: {http: 81}}\n"
                                         "initContainers:\n  - {image: z, ports: {http: {port: 82, protocol: TCP}}}\n",
                                     w));
  auto ports = w.ContainerPortsByName();
  EXPECT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports["http"], (PortSpec{82, "TCP"}));
  EXPECT_EQ(ports["admin"], (PortSpec{9000, ""}));
  EXPECT_TRUE(ContainerPortsByName(nullptr).empty());
}

TEST(Workload, ServicePortsAreIntegers) {
  struct Case {
    std::string text;
    bool json;
    std::string wantErr;  // prefix; empty: success
    int64_t want = 0;
  };
  const Case cases[] = {
      {R"({"type":"ClusterIP","ports":{"api":80}})", true, "", 80},
      {R"({"type":"ClusterIP","ports":{"api":null}})", true, "", 0},
      {R"({"type":"ClusterIP","ports":{"api":80.0}})", true, "under key \"api\": "},
      {R"({"type":"ClusterIP","ports":{"api":"80"}})", true, "under key \"api\": "},
      {R"({"type":"ClusterIP","ports":{"api":true}})", true, "under key \"api\": "},
      {R"({"type":"ClusterIP","ports":{"api":1,"api":2}})", true, "duplicate key \"api\""},
      {"type: ClusterIP\nports: {api: 80}", false, "", 80},
      {"type: ClusterIP\nports: {api: 80.9}", false, "", 80},
      {"type: ClusterIP\nports: {api: -2.5}", false, "", -2},
      {"type: ClusterIP\nports: {api: }", false, "", 0},
      {"type: ClusterIP\nports: {api: '80'}", false,
       "under key \"api\" (line 3): line 3: text `80` is written where a number is expected"},
      {"type: ClusterIP\nports: {api: true}", false,
       "under key \"api\" (line 3): line 3: a true/false value `true` is written where a number is expected"},
      {"type: ClusterIP\nports:\n  api: 1\n  api: 2", false, "line 5: duplicate key \"api\": a key is written once in a map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OrderedMap<ServiceSpec> services;
    const std::string wrapped = c.json ? "{\"web\":" + c.text + "}" : "web:\n" + [&] {
      std::string out;
      for (size_t at = 0, next; at < c.text.size(); at = next + 1) {
        next = c.text.find('\n', at);
        if (next == std::string::npos) next = c.text.size();
        out += "  " + c.text.substr(at, next - at) + "\n";
      }
      return out;
    }();
    Error err;
    if (c.json) {
      err = services.UnmarshalJSON(wrapped);
    } else {
      auto doc = yaml::Parse(wrapped);
      ASSERT_TRUE(doc);
      err = services.UnmarshalYAML(*(*doc)->content[0]);
    }
    if (c.wantErr.empty()) {
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(services.Find("web")->Ports.Find("api") ? *services.Find("web")->Ports.Find("api") : -1, c.want);
    } else {
      ASSERT_TRUE(err);
      // One prefix, the service's; the repeated key is reported by the map it stands in.
      const std::string want = (c.json ? "under key \"web\": " : "under key \"web\" (line 2): ") + c.wantErr;
      EXPECT_TRUE(err.Text().starts_with(want)) << err.Text();
    }
  }
}

TEST(WorkloadTemplate, ImportableShapes) {
  struct Case {
    std::string text;
    WorkloadTemplate want;
    std::string err;  // exact
    bool library = false;
  };
  const Case cases[] = {
      {"|\n  kind: Workload\n", {"kind: Workload\n", ""}, ""},
      {"{$import: ./w.tmpl}", {"", "./w.tmpl"}, ""},
      {"{$import: 'Shared#/workloads/Web'}", {"", "Shared#/workloads/Web"}, "", true},
      {"[a]", {}, "workload: shape must be a string scalar or {$import: <path-or-library-identity>}: line 1: a list is "
                  "written where text or a map is expected"},
      {"{$import: 'Shared#/workloads/We b'}", {},
       "library reference: a reference to a library entry carries no whitespace or line break: $import target "
       "\"Shared#/workloads/We b\" at line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = yaml::Parse(c.text);
    ASSERT_TRUE(doc);
    WorkloadTemplate t;
    Error err = t.UnmarshalYAML(*(*doc)->content[0]);
    if (!c.err.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Text(), c.err);
      EXPECT_TRUE(Is(err, c.err.starts_with("workload") ? ErrWorkloadTemplateShape() : ErrLibraryReferenceWhitespace()));
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(t, c.want);
    EXPECT_EQ(t.IsLibraryImport(), c.library);
    EXPECT_FALSE(t.HasOCIPrefix());
    EXPECT_EQ(*record::MarshalJSON(t), "{}");
  }
  WorkloadTemplate inlined{"a\nb\n", ""};
  EXPECT_EQ(*record::MarshalYAML(inlined), "|\n    a\n    b\n");
  EXPECT_TRUE((WorkloadTemplate{"", "oci://r/x"}).HasOCIPrefix());
}

TEST(WorkloadLibrary, EntriesAreText) {
  WorkloadLibrary lib;
  const std::string head = "apiVersion: vorlane.dev/v1beta1\nkind: WorkloadLibrary\nmetadata: {name: Web, version: 1.0.0}\n";
  ASSERT_FALSE(record::UnmarshalYAML(head + "spec:\n  workloads:\n    Web: |\n      kind: Workload\n    Num: 42\n    None:\n",
                                     lib));
  EXPECT_EQ(lib.Spec.Workloads.Keys(), (std::vector<std::string>{"Web", "Num", "None"}));
  EXPECT_EQ(lib.Spec.Workloads.Find("Num")->Body, "42");
  EXPECT_EQ(*record::MarshalYAML(lib.Spec),
            "workloads:\n    Web: |\n        kind: Workload\n    Num: \"42\"\n    None: null\n");
  EXPECT_EQ(*record::MarshalJSON(lib.Spec), R"({"workloads":{"Web":{},"Num":{},"None":{}}})");

  Error err = record::UnmarshalYAML(head + "spec:\n  workloads:\n    Web:\n      kind: Workload\n", lib);
  ASSERT_TRUE(err);
  EXPECT_TRUE(Is(err, ErrWorkloadEntryNotScalar()));
  EXPECT_EQ(err.Text(),
            "under key \"Web\" (line 7): workloadlibrary: entry body must be a string scalar: line 7: a map is written "
            "where text is expected");

  OrderedMap<WorkloadEntry> fromJSON;
  ASSERT_FALSE(fromJSON.UnmarshalJSON(R"({"web":{"anything":1}})"));
  EXPECT_EQ(fromJSON.Find("web")->Body, "");
  EXPECT_TRUE(fromJSON.UnmarshalJSON(R"({"web":"text"})"));
}

}  // namespace
}  // namespace vorlane::types
