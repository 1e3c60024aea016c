#pragma once

// IR graphs for the codec's tests, fuzz seeds and benchmark: the empty graph, one with every
// field set, and graphs of any size generated from a fixed seed. Texts stay valid UTF-8 (the
// Python peers refuse anything else) and numbers in payloads are held as their text, as they
// come back from CBOR or JSON.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pkg/types/ir.h"
#include "platform/json/writer.h"

namespace vorlane::abi::testgraphs {

inline types::Any num(std::string text) { return types::Any(types::NumberText{std::move(text)}); }

inline types::Any object(std::vector<std::pair<std::string, types::Any>> members) {
  auto m = std::make_shared<types::OrderedMap<types::Any>>();
  for (auto& [k, v] : members) m->Set(k, std::move(v));
  return types::Any(types::MapRef(std::move(m)));
}

inline types::OrderedMap<types::Any> payload(std::vector<std::pair<std::string, types::Any>> members) {
  types::OrderedMap<types::Any> m;
  for (auto& [k, v] : members) m.Set(k, std::move(v));
  return m;
}

inline types::OrderedMap<std::string> texts(std::vector<std::pair<std::string, std::string>> members) {
  types::OrderedMap<std::string> m;
  for (auto& [k, v] : members) m.Set(k, std::move(v));
  return m;
}

inline types::InjectRouting routing(std::string mechanism, std::vector<std::pair<std::string, std::string>> keys) {
  types::InjectRouting r;
  r.Set(std::move(mechanism), texts(std::move(keys)));
  return r;
}

// A delivery list as a document's reading holds it: a list of plain maps of text.
inline types::Any deliveries(std::vector<std::pair<std::string, std::string>> inFrom) {
  types::List list;
  for (auto& [in, from] : inFrom) list.push_back(types::Any(types::PlainMap{{"from", from}, {"in", in}}));
  return types::Any(std::move(list));
}

inline types::IRGraph emptyGraph() {
  types::IRGraph g;
  g.Kind = "IR";
  return g;
}

inline types::IRProvenance provenance() {
  return {"vorlane.dev/v1beta1", "0.1.0", "1.2.3", "2.0.0", "3.1.4"};
}

// A text as a JSON string, HTML-safe: stored JSON is held as the builder writes it.
inline std::string jsonString(std::string_view s) {
  std::string out;
  json::AppendString(out, s, true);
  return out;
}

// Every field of every record set at least once.
inline types::IRGraph fullGraph() {
  types::IRGraph g;
  g.APIVersion = "vorlane.dev/v1beta1";
  g.Kind = "IR";
  g.Metadata.AggregateName = "shop";
  g.Spec.Provenance = provenance();

  types::IRNode web;
  web.Description = "storefront <web> & api";
  web.Labels = texts({{"app", "web"}, {"tier", "front"}});
  web.Component = "core/web-server";
  web.ResolvedVersion = "1.4.0";
  web.SyncWave = -2;
  web.BoundaryPath = "prod/eu";
  web.SubsystemPath = "default";
  web.SynthesizedSubsystem = true;
  web.SynthesizedBoundary = true;
  types::CatalogMetadata cm;
  cm.Maintainers = {{"Ada", "ada@example.com", "https://example.com/ada"}, {"Bob", "", ""}};
  cm.License = "Apache-2.0";
  cm.Repository = "https://git.example.com/web";
  cm.Home = "https://example.com";
  cm.Keywords = {"http", "shop"};
  web.CatalogMetadata = cm;
  web.CatalogAnnotations = texts({{"owner", "team-a"}});
  web.ReleaseAnnotations = texts({{"region", "eu"}});
  web.AggregateAnnotations = texts({{"cost-center", "42"}});
  types::InjectBlock self;
  self.Env = deliveries({{"PORT", "port"}});
  self.Additional.Set("audit", deliveries({{"trail", "log"}}));
  web.SelfInject = self;
  web.SourceFile = "aggregates/shop.yaml";
  types::UsesSocketValue compact;
  compact.Compact = {"cache"};
  web.Uses.Set("kv", compact);
  types::UsesSocketValue verbose;
  types::VerboseUsesEntry entry;
  entry.Target = "db";
  entry.Values = payload({{"pool", num("10")}});
  types::InjectBlock perConnection;
  perConnection.Env = deliveries({{"DB_URL", "url"}});
  entry.Inject = perConnection;
  types::ConnectionAttachment credential;
  credential.Type = "core/referenced-secret:1.0.0";
  credential.Description = "db login";
  credential.Values = payload({{"path", types::Any("secret/db")}});
  entry.Features.Set("credential", credential);
  verbose.Verbose.Set("primary", entry);
  web.Uses.Set("db", verbose);
  web.SensitivePayloadLeaves = {"values.password", "infra.token"};
  g.Spec.Nodes.Set("shop.web", web);

  types::IRNode db;
  db.Labels = texts({});
  db.Component = "core/postgres";
  db.ResolvedVersion = "16.0.0";
  db.SyncWave = 3;
  g.Spec.Nodes.Set("shop.db", db);

  types::IREdge e;
  e.Source = "shop.web";
  e.Target = "shop.db";
  e.Socket = "db";
  e.Alias = "primary";
  e.SocketDeclaration = "declared";
  e.OriginFeature = "core/tracing";
  e.OriginFeatureInstance = "trace";
  e.OriginRelease = true;
  e.Values = payload({{"pool", num("10")}, {"ratio", num("1.50")}, {"tags", types::Any(types::List{"a", "b"})}});
  e.Infra = payload({{"size", types::Any("small")}, {"nested", object({{"x", num("-3e2")}, {"y", types::Any(true)}})}});
  e.Inject = routing("env", {{"DB_URL", "url"}});
  e.SensitivePayloadLeaves = {"values.pool"};
  g.Spec.Edges.push_back(e);
  types::IREdge plain;
  plain.Source = "shop.web";
  plain.Target = "shop.db";
  plain.SocketDeclaration = "ad-hoc";
  g.Spec.Edges.push_back(plain);

  g.Spec.ValuesMapping.Set("shop.web", types::RawJSON{R"({"replicas":2,"name":"web"})"});
  g.Spec.ValuesMapping.Set("shop.db", types::RawJSON{"{}"});
  g.Spec.InfraMapping.Set("shop.web", types::RawJSON{R"({"cpu":"500m"})"});

  types::IRFeatureEntry f;
  f.Type = "core/referenced-secret";
  f.ResolvedVersion = "1.0.0";
  f.Labels = texts({{"feature.vorlane.dev/kind", "secret"}});
  f.CatalogAnnotations = texts({{"docs", "https://example.com/secret"}});
  f.Binding = "credential";
  f.Values = payload({{"path", types::Any("secret/db")}, {"rotate", types::Any(true)}});
  f.Infra = payload({{"ttl", num("3600")}});
  f.Inject = routing("file", {{"/etc/db/pass", "password"}});
  f.Origin = "mixed";
  f.AnnotationKey = "vorlane.dev/secret";
  f.AnnotationSource = "releases/prod.yaml:spec.annotations";
  types::FieldProvenance replaced{"annotation", "release", "vorlane.dev/secret", "releases/prod.yaml:a.b", nullptr};
  types::FieldProvenance explicitLeaf{"explicit", "", "", "", std::make_shared<types::FieldProvenance>(replaced)};
  f.ValuesProvenance.Set("path", explicitLeaf);
  f.InfraProvenance.Set("ttl", replaced);
  f.Sensitive = true;
  f.SensitiveInject = routing("file", {{"/etc/db/pass", "password"}});
  f.SensitivePayloadLeaves = {"values.path"};
  f.Connection = types::AttachmentConnection{"db", "primary", ""};
  f.Realization = "secret-recipe:1.0.0";
  types::OrderedMap<types::IRFeatureEntry> webFeatures;
  webFeatures.Set("primary.credential", f);
  types::IRFeatureEntry own;
  own.Type = "core/tracing";
  own.ResolvedVersion = "0.3.0";
  own.Binding = "free";
  own.Origin = "explicit";
  webFeatures.Set("trace", own);
  g.Spec.FeatureValuesMapping.Set("shop.web", webFeatures);
  g.Spec.FeatureValuesMapping.Set("shop.db", {});

  types::IRBoundaryFeature bf;
  bf.Type = "core/network-policy";
  bf.Infra = payload({{"deny", types::Any(types::List{"all"})}});
  bf.SensitivePayloadLeaves = {"infra.key"};
  bf.Realization = "netpol:2.0.0";
  types::OrderedMap<types::IRBoundaryFeature> boundary;
  boundary.Set("netpol", bf);
  g.Spec.BoundaryFeatures.Set("prod/eu", boundary);
  return g;
}

// Texts that need escaping inside payloads, and non-ASCII letters.
inline types::IRGraph escapesGraph() {
  types::IRGraph g = emptyGraph();
  g.APIVersion = "vorlane.dev/v1beta1";
  types::IRNode n;
  n.Component = "c\xc3\xa9";
  n.ResolvedVersion = "1.0.0";
  n.Labels = texts({{"\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac"}});
  g.Spec.Nodes.Set("n", n);
  types::IREdge e;
  e.Source = "n";
  e.Target = "n";
  e.SocketDeclaration = "declared";
  e.Values = payload({{"html", types::Any("<b>&amp;</b>")},
                      {"sep", types::Any("a\xe2\x80\xa8" "b\xe2\x80\xa9" "c")},
                      {"ctl", types::Any("tab\there\nnl \"q\" back\\slash \x01")},
                      {"\xc3\xbc" "ber", types::Any("gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80")}});
  g.Spec.Edges.push_back(e);
  g.Spec.ValuesMapping.Set("n", types::RawJSON{"{\"a\":" + jsonString("<&>\xe2\x80\xa8") + "}"});
  return g;
}

// Texts of lengths around every head boundary.
inline types::IRGraph headsGraph() {
  types::IRGraph g = emptyGraph();
  types::IRProvenance& p = g.Spec.Provenance;
  p.SchemaVersion = std::string(23, 'a');
  p.CompilerVersion = std::string(24, 'b');
  p.AggregateVersion = std::string(255, 'c');
  p.ManifestVersion = std::string(256, 'd');
  p.ReleaseVersion = std::string(65535, 'e');
  g.Metadata.AggregateName = std::string(65536, 'f');
  types::IRNode n;
  n.Component = std::string(24, 'x');
  n.ResolvedVersion = "1";
  n.SyncWave = 65536;
  g.Spec.Nodes.Set(std::string(255, 'n'), n);
  return g;
}

// A graph of n nodes from a fixed seed: every node with labels and a payload, one edge or two per
// node, one or two attachments per node, and a boundary attachment per ten nodes.
inline types::IRGraph generatedGraph(int n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto below = [&](uint64_t k) { return rng() % k; };
  static const char* const kWords[] = {"alpha", "beta", "gamma", "d\xc3\xa9lta", "<tag>", "a&b", "x", "long-ish word"};
  auto word = [&] { return std::string(kWords[below(std::size(kWords))]); };
  types::IRGraph g;
  g.APIVersion = "vorlane.dev/v1beta1";
  g.Kind = "IR";
  g.Metadata.AggregateName = "generated";
  g.Spec.Provenance = provenance();
  auto id = [](int i) { return "sys.sub.component-" + std::to_string(i); };
  for (int i = 0; i < n; ++i) {
    types::IRNode node;
    node.Labels = texts({{"app", "c" + std::to_string(i)}, {"tier", word()}});
    node.Component = "core/component-" + std::to_string(i % 17);
    node.ResolvedVersion = "1." + std::to_string(i % 5) + ".0";
    node.SyncWave = static_cast<int64_t>(below(5)) - 2;
    node.BoundaryPath = i % 3 ? "prod/eu" : "";
    node.SubsystemPath = "sub";
    if (i % 4 == 0) node.CatalogAnnotations = texts({{"owner", "team-" + word()}});
    if (i % 7 == 0) {
      types::CatalogMetadata cm;
      cm.Maintainers = {{"Maintainer " + std::to_string(i), "m@example.com", ""}};
      cm.License = "MIT";
      node.CatalogMetadata = cm;
    }
    if (i % 5 == 0) {
      types::UsesSocketValue u;
      u.Compact = {id((i + 1) % n)};
      node.Uses.Set("next", u);
    }
    node.SourceFile = "aggregates/generated.yaml";
    g.Spec.Nodes.Set(id(i), node);
    g.Spec.ValuesMapping.Set(id(i), types::RawJSON{"{\"replicas\":" + std::to_string(1 + below(5)) + ",\"name\":" +
                                                    jsonString(word()) + "}"});
    g.Spec.InfraMapping.Set(id(i), types::RawJSON{"{\"cpu\":\"" + std::to_string(100 * (1 + below(9))) + "m\"}"});
    for (int k = 0, edges = 1 + static_cast<int>(below(2)); k < edges && n > 1; ++k) {
      types::IREdge e;
      e.Source = id(i);
      e.Target = id(static_cast<int>(below(static_cast<uint64_t>(n))));
      e.Socket = "s" + std::to_string(k);
      e.Alias = "a" + std::to_string(k);
      e.SocketDeclaration = k ? "ad-hoc" : "declared";
      e.Values = payload({{"port", num(std::to_string(1000 + below(9000)))}, {"mode", types::Any(word())}});
      if (k == 0) e.Inject = routing("env", {{"TARGET_URL", "url"}});
      g.Spec.Edges.push_back(std::move(e));
    }
    types::OrderedMap<types::IRFeatureEntry> features;
    for (int k = 0, count = 1 + static_cast<int>(below(2)); k < count; ++k) {
      types::IRFeatureEntry f;
      f.Type = "core/feature-" + std::to_string(k);
      f.ResolvedVersion = "0.1.0";
      f.Binding = k ? "free" : "slot";
      f.Values = payload({{"level", num(std::to_string(below(10)))}, {"name", types::Any(word())}});
      f.Origin = "explicit";
      f.ValuesProvenance.Set("level", types::FieldProvenance{"explicit", "", "", "", nullptr});
      features.Set("f" + std::to_string(k), std::move(f));
    }
    g.Spec.FeatureValuesMapping.Set(id(i), std::move(features));
    if (i % 10 == 0) {
      types::IRBoundaryFeature bf;
      bf.Type = "core/boundary-" + std::to_string(i);
      bf.Infra = payload({{"zone", types::Any(word())}});
      types::OrderedMap<types::IRBoundaryFeature> b;
      b.Set("bf", std::move(bf));
      g.Spec.BoundaryFeatures.Set("boundary-" + std::to_string(i), std::move(b));
    }
  }
  return g;
}

}  // namespace vorlane::abi::testgraphs
