#include "internal/wasm/embedded/embedded.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "internal/wasm/entityvalidation.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/describe.h"
#include "pkg/digest/digest.h"
#include "pkg/resolver/entityclaims.h"
#include "pkg/types/plugin.h"
#include "platform/archive/gzip.h"
#include "platform/os/context.h"
#include "platform/record/yaml.h"

namespace vorlane::wasm::embedded {
namespace {

class mapFileSet final : public FileSet {
 public:
  std::map<std::string, Bytes, std::less<>> files;
  void put(const std::string& path, std::string_view text) { files[path] = Bytes(text.begin(), text.end()); }
  std::optional<std::span<const uint8_t>> Read(std::string_view path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  }
};

std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A module, its describe record, entity and digest under plugins/.
void putEmbedded(mapFileSet& fs, const std::string& name, std::string_view module, bool withEntity = true) {
  auto gz = archive::Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(module.data()), module.size()));
  ASSERT_TRUE(gz.has_value());
  fs.files["plugins/" + name + ".wasm.gz"] = *gz;
  fs.put("plugins/" + name + ".describe.json", "{\"describe\":\"" + name + "\"}");
  if (withEntity) fs.put("plugins/" + name + ".plugin.yaml", "name: " + name + "\n");
  fs.put("plugins/" + name + ".digest", digest::ContentDigest(module) + "\n");
}

TEST(EmbeddedReadCoreList, RowsCommentsAndTheEmbedField) {
  struct row {
    std::string line;
    std::vector<std::string> embedded, published;
  };
  const std::vector<row> cases = {
      {"provider\thelm\r\n", {"provider/helm"}, {}},
      {"provider\thelm\r\r\n", {"provider/helm"}, {}},
      {"importer\tmcp\tguests/importer/mcp\twasm32-wasi\t\t no \n", {}, {"importer/mcp"}},
      {"parser\tjson\tanything\tat all\there\n", {"parser/json"}, {}},
      {"parser\tjson\t\t\t\t\n", {"parser/json"}, {}},
      {"  parser \t yaml \n", {"parser/yaml"}, {}},
      {"#provider\thelm\n   \n\t\n", {}, {}},
      {"   # provider\thelm\n", {}, {}},
  };
  for (const row& c : cases) {
    auto list = readCoreList(c.line);
    ASSERT_TRUE(list.has_value()) << c.line << ": " << list.error().Text();
    std::vector<std::string> embedded, published;
    for (const auto& a : list->embedded) embedded.push_back(a.uri);
    for (const auto& a : list->published) published.push_back(a.uri);
    EXPECT_EQ(embedded, c.embedded) << c.line;
    EXPECT_EQ(published, c.published) << c.line;
  }
  auto both = readCoreList("parser\tjson\nimporter\tmcp\t\t\t\tno\n");
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->embedded[0], (embeddedArtifact{"parser/json", "plugins/json.wasm.gz", "plugins/json.describe.json",
                                                 "plugins/json.plugin.yaml", "plugins/json.digest"}));
  EXPECT_EQ(both->published[0], (publishedArtifact{"importer/mcp", "published-selection/mcp.plugin.yaml",
                                                   "published-selection/mcp.digest"}));
}

TEST(EmbeddedReadCoreList, MalformedRowsStopWithTheirLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"provider helm\n", "plugin/embedded: malformed core-plugin list row: provider helm"},
      {"provider\t \n", "plugin/embedded: core-plugin list row missing socket or name: provider\t "},
      {"\thelm\n", "plugin/embedded: core-plugin list row missing socket or name: \thelm"},
      {"provider\thelm\t\t\t\tyes\r\n",
       "plugin/embedded: core-plugin list row has an embed field other than empty or no: provider\thelm\t\t\t\tyes"},
  };
  for (const auto& [text, message] : cases) {
    auto list = readCoreList(text);
    ASSERT_FALSE(list.has_value()) << text;
    EXPECT_EQ(list.error().Text(), message);
  }
}

TEST(EmbeddedRegistry, LookupsCopyAndAnswerNotFoundOutsideTheRegistries) {
  mapFileSet plugins, published;
  putEmbedded(plugins, "helm", "helm module");
  putEmbedded(plugins, "cel", "cel module");
  putEmbedded(plugins, "terraform", "terraform module", /*withEntity=*/false);
  published.put("published-selection/mcp.plugin.yaml", "name: mcp\n");
  published.put("published-selection/mcp.digest", " sha256:abc \n");
  published.put("published-selection/dify.plugin.yaml", "name: dify\n");
  published.put("published-selection/dify.digest", "  \n");
  published.put("published-selection/n8n.digest", "sha256:def\n");
  auto r = Registry::Build(
      "# core\nprovider\thelm\ngovernance\tcel\nprovider\tterraform\nimporter\tmcp\t\t\t\tno\n"
      "importer\tdify\t\t\t\tno\nimporter\tn8n\t\t\t\tno\n",
      plugins, published);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  const Registry& reg = **r;

  auto helm = reg.Lookup("provider/helm");
  ASSERT_TRUE(helm.has_value());
  EXPECT_EQ(textOf(*helm), "helm module");
  (*helm)[0] = 'X';
  EXPECT_EQ(textOf(*reg.Lookup("provider/helm")), "helm module");
  EXPECT_FALSE(reg.Lookup("importer/mcp").has_value());
  EXPECT_FALSE(reg.Lookup("provider/nothing").has_value());
  EXPECT_EQ(textOf(*reg.LookupDescriptor("governance/cel")), "{\"describe\":\"cel\"}");
  EXPECT_FALSE(reg.LookupDescriptor("importer/mcp").has_value());

  EXPECT_EQ(reg.URIs(), (std::vector<std::string>{"governance/cel", "provider/helm", "provider/terraform"}));
  EXPECT_EQ(reg.EntityURIs(), (std::vector<std::string>{"governance/cel", "provider/helm"}));
  EXPECT_FALSE(reg.LookupEntity("provider/terraform").has_value());
  EXPECT_EQ(reg.ContentDigests(), (std::vector<std::string>{digest::ContentDigest("cel module"),
                                                            digest::ContentDigest("helm module"),
                                                            digest::ContentDigest("terraform module")}));
  // Only the published row with both files and a digest that is not blank.
  const std::vector<PublishedPlugin> list = reg.PublishedPlugins();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].URI, "importer/mcp");
  EXPECT_EQ(list[0].Digest, "sha256:abc");
  EXPECT_EQ(textOf(list[0].Entity), "name: mcp\n");
}

TEST(EmbeddedRegistry, ALaterRowReplacesAnEarlierOne) {
  mapFileSet plugins, none;
  putEmbedded(plugins, "helm", "first");
  plugins.put("plugins/other.wasm.gz", "");
  auto r = Registry::Build("provider\thelm\nprovider\thelm\t\t\t\t\n", plugins, none);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)->URIs(), std::vector<std::string>{"provider/helm"});
}

TEST(EmbeddedRegistry, StartUpStopsOnAListWithoutModulesOrAModuleItCannotRead) {
  mapFileSet plugins, none;
  putEmbedded(plugins, "helm", "helm module");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"# nothing\n", "plugin/embedded: core-plugin list declares no plugin the binary embeds"},
      {"importer\tmcp\t\t\t\tno\n", "plugin/embedded: core-plugin list declares no plugin the binary embeds"},
      {"provider\thelm\nprovider\tcompose\n",
       "plugin/embedded: read embedded plugin plugins/compose.wasm.gz: file does not exist"},
      {"provider\thelm\t\t\t\tmaybe\n",
       "plugin/embedded: core-plugin list row has an embed field other than empty or no: provider\thelm\t\t\t\tmaybe"},
  };
  for (const auto& [list, message] : cases) {
    auto r = Registry::Build(list, plugins, none);
    ASSERT_FALSE(r.has_value()) << list;
    EXPECT_EQ(r.error().Text(), message);
  }
}

TEST(EmbeddedRegistryDeathTest, AModuleThatDoesNotDecompressStopsTheProgramAtItsFirstLookup) {
  mapFileSet plugins, none;
  putEmbedded(plugins, "helm", "helm module");
  plugins.put("plugins/helm.wasm.gz", "this is not a gzip stream at all");
  auto r = Registry::Build("provider\thelm\n", plugins, none);
  ASSERT_TRUE(r.has_value());
  EXPECT_DEATH((void)(*r)->Lookup("provider/helm"), "plugin/embedded: open gzip for embedded plugin plugins/helm.wasm.gz");
  auto gz = archive::Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("helm module"), 11));
  ASSERT_TRUE(gz.has_value());
  gz->resize(gz->size() - 6);  // cut inside its trailer
  plugins.files["plugins/helm.wasm.gz"] = *gz;
  auto cut = Registry::Build("provider\thelm\n", plugins, none);
  ASSERT_TRUE(cut.has_value());
  EXPECT_DEATH((void)(*cut)->Lookup("provider/helm"), "plugin/embedded: decompress embedded plugin plugins/helm.wasm.gz");
}

// ---- What the program carries ----

TEST(EmbeddedCarried, TheListsRowsWithTheirFiles) {
  EXPECT_EQ(URIs(),
            (std::vector<std::string>{"parser/hcl", "parser/json", "parser/jsonc", "parser/toml", "parser/yaml"}));
  EXPECT_EQ(EntityURIs(), URIs());
  EXPECT_TRUE(PublishedPlugins().empty());
  EXPECT_FALSE(Lookup("importer/mcp").has_value());
  auto list = readCoreList(manifestTSV());
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->embedded.size(), 5u);
  // In the list's order: hcl, toml, yaml, json, jsonc.
  std::vector<std::string> order;
  for (const auto& row : list->embedded) order.push_back(row.uri);
  EXPECT_EQ(order, (std::vector<std::string>{"parser/hcl", "parser/toml", "parser/yaml", "parser/json", "parser/jsonc"}));
}

TEST(EmbeddedCarried, StartUpDecompressesNothingAndALookupDecompressesOnceForEveryThread) {
  auto r = Registry::Build(manifestTSV(), CarriedFiles(), CarriedFiles());
  ASSERT_TRUE(r.has_value());
  const Registry& reg = **r;
  EXPECT_EQ(reg.Decompressions(), 0);
  std::vector<std::optional<Bytes>> got(8);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = reg.Lookup("parser/yaml"); });
  }
  EXPECT_EQ(reg.Decompressions(), 1);
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  (void)reg.ContentDigests();
  (void)reg.LookupDescriptor("parser/json");
  EXPECT_EQ(reg.Decompressions(), 1);
}

TEST(EmbeddedCarried, EveryModuleDecompressesToItsCarriedDigest) {
  const std::vector<std::string> uris = URIs();
  const std::vector<std::string> digests = ContentDigests();
  ASSERT_EQ(uris.size(), digests.size());
  for (size_t i = 0; i < uris.size(); ++i) {
    auto module = Lookup(uris[i]);
    ASSERT_TRUE(module.has_value()) << uris[i];
    EXPECT_EQ(digest::ContentDigest(*module), digests[i]) << uris[i];
    EXPECT_TRUE(module->size() > 4 && (*module)[1] == 'a' && (*module)[2] == 's' && (*module)[3] == 'm') << uris[i];
  }
}

TEST(EmbeddedCarried, DescribeRecordsAreTheModulesOwnAnswersInTheCompactForm) {
  for (const std::string& uri : URIs()) {
    auto carried = LookupDescriptor(uri);
    ASSERT_TRUE(carried.has_value()) << uri;
    const std::string text = textOf(*carried);
    abi::PluginDescriptor record;
    ASSERT_FALSE(abi::UnmarshalJSONStrict(text, record)) << uri;
    auto rewritten = abi::MarshalJSON(record);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_EQ(*rewritten, text) << uri << ": not written compactly in the writer's key order";

    auto module = Lookup(uri);
    auto described = DescribePluginBytes(os::Context(), uri, *module, 0, "parser");
    ASSERT_TRUE(described.has_value()) << uri << ": " << described.error().Text();
    EXPECT_EQ(*described, record) << uri;
    EXPECT_EQ(record.Capabilities, std::vector<std::string>{"parse:" + uri.substr(uri.find('/') + 1)});
    ASSERT_TRUE(record.Metadata.has_value());
    EXPECT_EQ(record.Metadata->Version, VORLANE_VERSION);
  }
}

TEST(EmbeddedCarried, EveryPluginPassesValidationAgainstItsEntityWithoutNotices) {
  for (const std::string& uri : URIs()) {
    auto text = LookupEntity(uri);
    ASSERT_TRUE(text.has_value()) << uri;
    types::Plugin entity;
    ASSERT_FALSE(record::UnmarshalYAML(textOf(*text), entity)) << uri;
    EXPECT_EQ(entity.Coordinate(), uri);
    EXPECT_EQ(entity.Metadata.Version, VORLANE_VERSION);
    ASSERT_TRUE(entity.Spec.Runtime.has_value());
    EXPECT_EQ(entity.Spec.Runtime->MaxMemoryPages, uri == "parser/json" ? 16384u : 4096u);
    EXPECT_EQ(entity.Spec.Runtime->TimeoutMs, 300000u);
    auto module = Lookup(uri);
    auto validated = ValidatePlugin(os::Context(), *module, "parser", entity.Spec.Runtime->MaxMemoryPages,
                                    entity.Metadata.Name + ":" + entity.Metadata.Version,
                                    resolver::PluginEntityInputs(entity), /*refuseUncommitted=*/true);
    ASSERT_TRUE(validated.has_value()) << uri << ": " << validated.error().Text();
    EXPECT_TRUE(validated->Notices.empty()) << uri << ": " << validated->Notices[0];
  }
}

}  // namespace
}  // namespace vorlane::wasm::embedded
