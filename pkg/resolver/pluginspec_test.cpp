#include "pkg/resolver/pluginspec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/wasm/provindex/provindex.h"
#include "pkg/digest/digest.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::resolver {
namespace {

// A provenance index of the test's own that records every update instead of writing.
struct upserts {
  struct call {
    std::string path, digest, uri, version;
    int64_t size;
  };
  upserts() {
    sink.IndexPath = [] { return std::optional<std::string>("/index/provenance-index.json"); };
    sink.Upsert = [this](const os::Context&, const std::string& p, std::string_view d, std::string_view u,
                         std::string_view v, int64_t size, const os::Time&) {
      calls.push_back({p, std::string(d), std::string(u), std::string(v), size});
      return Error();
    };
  }
  upserts(const upserts&) = delete;
  Provenance sink;
  std::vector<call> calls;
};

pluginpath::ResolvedPlugin resolved(std::string uri, std::string version = "1.0.0") {
  pluginpath::ResolvedPlugin r;
  r.Bytes = {0x00, 0x61, 0x73, 0x6d};
  r.Tier = pluginpath::Tier("cache");
  r.URI = std::move(uri);
  r.Version = std::move(version);
  return r;
}

TEST(PluginSpec, CopiesTheLimitsAndTheMirror) {
  upserts recorded;
  pluginpath::ResolvedPlugin bare = resolved("registry.vorlane.dev/acme/bare");
  wasm::PluginSpec spec = PluginSpec(os::Background(), "bare", bare, recorded.sink);
  EXPECT_EQ(spec.Name, "bare");
  EXPECT_EQ(spec.Bytes, bare.Bytes);
  EXPECT_EQ(spec.MaxMemoryPages, 0u);
  EXPECT_EQ(spec.TimeoutMs, 0u);
  EXPECT_FALSE(spec.CommandsMirrored);
  EXPECT_TRUE(spec.Commands.empty());
  EXPECT_FALSE(spec.Contract.has_value());
  EXPECT_EQ(spec.PluginType, "");
  EXPECT_EQ(spec.Path, "");
  EXPECT_TRUE(spec.ConfigKV.empty());

  pluginpath::ResolvedPlugin limited = bare;
  limited.Limits = pluginpath::PluginRuntimeLimits{4096, 250};
  limited.Commands = std::vector<pluginpath::PluginCommandMirror>{};
  spec = PluginSpec(os::Background(), "limited", limited, recorded.sink);
  EXPECT_EQ(spec.MaxMemoryPages, 4096u);
  EXPECT_EQ(spec.TimeoutMs, 250u);
  EXPECT_TRUE(spec.CommandsMirrored);  // present, though empty
  EXPECT_TRUE(spec.Commands.empty());

  limited.Commands = std::vector<pluginpath::PluginCommandMirror>{
      {"deploy", "Deploy it", {{"env", "e", "target", "string", "prod"}}}, {"undo", "", {}}};
  spec = PluginSpec(os::Background(), "limited", limited, recorded.sink);
  EXPECT_TRUE(spec.CommandsMirrored);
  EXPECT_EQ(spec.Commands, (std::vector<wasm::PluginCLICommand>{
                               {"deploy", "Deploy it", {{"env", "e", "target", "string", "prod"}}}, {"undo", "", {}}}));
}

TEST(WasmContractClaim, ConvertsFieldByField) {
  EXPECT_FALSE(WasmContractClaim(std::nullopt).has_value());
  EXPECT_FALSE(wasmContract(std::nullopt).has_value());

  pluginpath::PluginContractClaim claim;
  claim.Exports = {{"step", "patch", "own"}, {"lint_x", "", ""}};
  pluginpath::ProviderContractClaim contract;
  contract.InputKinds = {true, false, true};
  contract.BoundaryAssembly = "merge";
  contract.ArtifactDelimiters = pluginpath::PluginArtifactDelimitersClaim{"<<", ">>"};
  contract.AssemblyNameAnnotation = pluginpath::PluginAssemblyNameAnnotationClaim{"vorlane.dev/name", true};
  contract.ReusableInstance = true;
  contract.Omits = true;
  contract.NestSegment = "charts";
  contract.SourceIgnore = types::PluginSourceIgnore{{"*.md"}, {".helmignore"}};
  claim.Contract = contract;
  claim.Detect = std::vector<types::PluginDetectSignature>{
      {"yaml", {"compose.yaml"}, {{"services", "object", "", ""}, {"version", "string", "", "3"}}}};

  wasm::EntityContractClaim want;
  want.Exports = {{"step", "patch", "own"}, {"lint_x", "", ""}};
  wasm::ProviderContract c;
  c.InputKinds = {true, false, true};
  c.BoundaryAssembly = "merge";
  c.ArtifactDelimiters = wasm::ArtifactDelimiters{"<<", ">>"};
  c.AssemblyNameAnnotation = wasm::AssemblyNameAnnotation{"vorlane.dev/name", true};
  c.ReusableInstance = true;
  c.Omits = true;
  c.NestSegment = "charts";
  c.SourceIgnore = wasm::SourceIgnore{{"*.md"}, {".helmignore"}};
  want.Contract = c;
  want.Detect = std::vector<wasm::DetectSignature>{
      {"yaml", {"compose.yaml"}, {{"services", "object", "", ""}, {"version", "string", "", "3"}}}};
  EXPECT_EQ(WasmContractClaim(claim), want);

  // Present but empty detect lists stay present; an absent one stays absent.
  claim.Detect = std::vector<types::PluginDetectSignature>{};
  claim.Contract.reset();
  auto empty = WasmContractClaim(claim);
  ASSERT_TRUE(empty.has_value());
  ASSERT_TRUE(empty->Detect.has_value());
  EXPECT_TRUE(empty->Detect->empty());
  EXPECT_FALSE(empty->Contract.has_value());
  claim.Detect.reset();
  EXPECT_FALSE(WasmContractClaim(claim)->Detect.has_value());
}

TEST(PluginSpec, RecordsProvenanceOncePerIdentity) {
  upserts recorded;
  const pluginpath::ResolvedPlugin a = resolved("registry.vorlane.dev/acme/once", "1.0.0");
  (void)PluginSpec(os::Background(), "a", a, recorded.sink);
  (void)PluginSpec(os::Background(), "a again", a, recorded.sink);
  ASSERT_EQ(recorded.calls.size(), 1u);
  EXPECT_EQ(recorded.calls[0].path, "/index/provenance-index.json");
  EXPECT_EQ(recorded.calls[0].digest, digest::ContentDigest(a.Bytes));
  EXPECT_EQ(recorded.calls[0].uri, "registry.vorlane.dev/acme/once");
  EXPECT_EQ(recorded.calls[0].version, "1.0.0");
  EXPECT_EQ(recorded.calls[0].size, 4);

  (void)PluginSpec(os::Background(), "a", resolved("registry.vorlane.dev/acme/once", "1.1.0"), recorded.sink);
  EXPECT_EQ(recorded.calls.size(), 2u);

  (void)PluginSpec(os::Background(), "no uri", resolved(""), recorded.sink);
  pluginpath::ResolvedPlugin noBytes = resolved("registry.vorlane.dev/acme/nobytes");
  noBytes.Bytes.clear();
  (void)PluginSpec(os::Background(), "no bytes", noBytes, recorded.sink);
  EXPECT_EQ(recorded.calls.size(), 2u);
}

TEST(PluginSpec, AFailedOrUnplacedUpdateIsNotTriedAgain) {
  upserts recorded;
  recorded.sink.Upsert = [&](const os::Context&, const std::string&, std::string_view, std::string_view,
                             std::string_view, int64_t, const os::Time&) {
    recorded.calls.push_back({});
    return New("index unwritable");
  };
  const pluginpath::ResolvedPlugin a = resolved("registry.vorlane.dev/acme/failing");
  EXPECT_EQ(PluginSpec(os::Background(), "a", a, recorded.sink).Name, "a");
  (void)PluginSpec(os::Background(), "a", a, recorded.sink);
  EXPECT_EQ(recorded.calls.size(), 1u);

  recorded.sink.IndexPath = [] { return std::optional<std::string>(); };
  (void)PluginSpec(os::Background(), "b", resolved("registry.vorlane.dev/acme/unplaced"), recorded.sink);
  EXPECT_EQ(recorded.calls.size(), 1u);
}

TEST(PluginSpec, WritesTheProvenanceIndex) {
  auto dir = os::MkdirTemp("", "vorlane-provenance-*");
  ASSERT_TRUE(dir.has_value());
  const std::string path = os::filepath::Join({*dir, "provenance-index.json"});
  Provenance index = ProcessProvenance();
  index.IndexPath = [path] { return std::optional<std::string>(path); };
  index.Offered = std::make_shared<offeredIdentities>();
  const pluginpath::ResolvedPlugin a = resolved("registry.vorlane.dev/acme/indexed", "2.0.0");
  (void)PluginSpec(os::Background(), "a", a, index);
  auto written = wasm::provindex::Load(os::Background(), path);
  ASSERT_TRUE(written.has_value()) << written.error().Text();
  const auto entries = written->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Digest, digest::BareHex(digest::ContentDigest(a.Bytes)));
  EXPECT_EQ(entries[0].SizeGuestBytes, 4);
  EXPECT_EQ(entries[0].Identities,
            (std::vector<wasm::provindex::Identity>{{"registry.vorlane.dev/acme/indexed", "2.0.0"}}));
  (void)os::RemoveAll(*dir);
}

}  // namespace
}  // namespace vorlane::resolver
