#include "internal/pluginfetchverify/pluginfetchverify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "internal/wasm/host.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/remote.h"
#include "platform/crypto/key.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/testing/authority.h"
#include "pkg/egress/egress.h"
#include "platform/ocidist/remote.h"
#include "platform/os/fs.h"
#include "platform/os/io.h"
#include "platform/testsupport/peer.h"

namespace vorlane::pluginfetchverify {
namespace {

// Assembles a module from text with Debian's wat2wasm.
Bytes wat(const std::string& text) {
  auto dir = os::MkdirTemp("", "pfv-wat-*");
  if (!dir) return {};
  const std::string in = *dir + "/m.wat", out = *dir + "/m.wasm";
  std::ofstream(in) << text;
  auto r = testsupport::RunWithInput("wat2wasm '" + in + "' -o '" + out + "'", "");
  auto bytes = os::ReadFile(out);
  (void)os::RemoveAll(*dir);
  if (!r || !bytes) return {};
  return *bytes;
}

const char* kImportsTwo = R"((module
  (import "extism:host/user" "vorlane_read_source" (func (param i64) (result i64)))
  (import "extism:host/user" "vorlane_emit" (func (param i64) (result i64)))
  (import "extism:host/env" "alloc" (func (param i64) (result i64)))))";
const char* kImportsNone = R"((module (import "extism:host/env" "alloc" (func (param i64) (result i64)))))";

types::Plugin stamped(std::optional<std::vector<std::string>> hostFunctions) {
  types::Plugin p;
  if (hostFunctions) {
    p.Spec.Runtime = types::PluginRuntime{};
    p.Spec.Runtime->HostFunctions = *hostFunctions;
  }
  return p;
}

TEST(PluginFetchVerify, StampsCompareAsSets) {
  Bytes two = wat(kImportsTwo), none = wat(kImportsNone);
  ASSERT_FALSE(two.empty());
  ASSERT_FALSE(none.empty());
  struct Case {
    std::string name;
    std::optional<std::vector<std::string>> stamp;
    const Bytes* module;
    bool match;
  } cases[] = {
      {"same", std::vector<std::string>{"vorlane_emit", "vorlane_read_source"}, &two, true},
      {"other order and a repeat", std::vector<std::string>{"vorlane_read_source", "vorlane_emit", "vorlane_emit"}, &two, true},
      {"one missing", std::vector<std::string>{"vorlane_emit"}, &two, false},
      {"no runtime block, no imports", std::nullopt, &none, true},
      {"empty list, no imports", std::vector<std::string>{}, &none, true},
      {"no runtime block, imports", std::nullopt, &two, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    os::StringWriter w(out);
    types::Plugin p = stamped(c.stamp);
    Error e = VerifyHostFunctionStamp(&p, "oci://r.test/p:1", "r.test/p.wasm", *c.module, w);
    EXPECT_EQ(!e, c.match) << (e ? e.Text() : "");
    if (c.match) {
      EXPECT_EQ(out, "  verify: plugin oci://r.test/p:1 host functions match the published .wasm\n");
    } else {
      EXPECT_TRUE(Is(e, wasm::ErrWasmHostFunctionsStampMismatch()));
    }
  }
}

TEST(PluginFetchVerify, MismatchNamesBothLists) {
  Bytes two = wat(kImportsTwo);
  ASSERT_FALSE(two.empty());
  std::string out;
  os::StringWriter w(out);
  types::Plugin p = stamped(std::vector<std::string>{"vorlane_emit", "vorlane_emit"});
  Error e = VerifyHostFunctionStamp(&p, "oci://r.test/p:1", "r.test/p.wasm", two, w);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e.Text().starts_with(
      "plugin \"oci://r.test/p:1\": stamped spec.runtime.hostFunctions [vorlane_emit vorlane_emit] does not match "
      "[vorlane_emit vorlane_read_source] derived from the verified .wasm r.test/p.wasm: "))
      << e.Text();
  Error bad = VerifyHostFunctionStamp(&p, "p", "broken.wasm", Bytes{1, 2, 3}, w);
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad.Text().starts_with("derive host functions from .wasm broken.wasm: ")) << bad.Text();
}

TEST(PluginFetchVerify, AFetchWithoutARegistryAsksForNoSignature) {
  Bytes two = wat(kImportsTwo);
  ASSERT_FALSE(two.empty());
  for (auto [host, digest] : std::vector<std::pair<std::string, std::string>>{
           {"", "sha256:" + std::string(64, 'a')}, {"not a host", "sha256:" + std::string(64, 'a')}, {"r.test", ""}}) {
    Fetched f;
    f.Entity = {"oci://r.test/p:1", digest, host, "", "plugin"};
    f.Plugin = stamped(std::vector<std::string>{"vorlane_read_source"});
    f.PluginName = "p";
    f.WasmSource = "p.wasm";
    f.Wasm = two;
    EXPECT_FALSE(f.AsksRegistryForSignature());
    std::string out;
    os::StringWriter w(out);
    bool asked = false;
    auto target = [&](const pullverify::Entity&) -> Result<pullverify::Target> {
      asked = true;
      return std::unexpected(New("not asked"));
    };
    auto got = Verify(os::Background(), target, w, f);
    ASSERT_FALSE(got);  // the stamp is still held to the module
    EXPECT_TRUE(Is(got.error(), wasm::ErrWasmHostFunctionsStampMismatch()));
    EXPECT_FALSE(asked);
    EXPECT_EQ(out, "");
  }
}

TEST(PluginFetchVerify, ASignedPluginIsVerifiedThenHeldToItsStamp) {
  Bytes two = wat(kImportsTwo);
  ASSERT_FALSE(two.empty());
  const os::Context ctx;
  auto store = std::make_shared<ocidist::MemoryStore>();
  std::string doc = "kind: Plugin\n";
  auto digest = oci::Push(ctx, *store, "1.0.0", "application/vnd.vorlane.plugin.v1beta1+yaml", {},
                          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
  ASSERT_TRUE(digest) << digest.error().Text();
  auto key = crypto::GenerateECDSAP256Key().value();
  std::string bundle = sigstore::MarshalBundle(sigstore::testing::SignKeyed(*digest, key).value());
  ASSERT_TRUE(oci::AttachReferrer(ctx, *store, *digest, signing::kBundleMediaType,
                                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bundle.data()), bundle.size())));
  Fetched f;
  f.Entity = {"oci://r.test/plugins/p:1.0.0", *digest, "r.test", "", "plugin"};
  f.Plugin = stamped(std::vector<std::string>{"vorlane_emit", "vorlane_read_source"});
  f.PluginName = "oci://r.test/plugins/p:1.0.0";
  f.WasmSource = "r.test/plugins/p";
  f.Wasm = two;
  f.Config.Registries = {workspaceconfig::RegistryConfig{.Host = "r.test", .PublicKey = crypto::MarshalPublicKeyPEM(*key.Public()).value()}};
  auto target = [store](const pullverify::Entity& e) -> Result<pullverify::Target> {
    return pullverify::Target{store, e.ManifestDigest};
  };
  std::string out;
  os::StringWriter w(out);
  auto got = Verify(ctx, target, w, f);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->Mode, "keyed");
  EXPECT_EQ(SignatureFact(**got).BundleDigest, pullverify::blobDigest(std::span<const uint8_t>(
                                                    reinterpret_cast<const uint8_t*>(bundle.data()), bundle.size())));
  EXPECT_EQ(out, "  verify: plugin oci://r.test/plugins/p:1.0.0 host functions match the published .wasm\n");
  // The same signature with a stamp that lies is refused.
  f.Plugin = stamped(std::vector<std::string>{"vorlane_emit"});
  auto lying = Verify(ctx, target, w, f);
  ASSERT_FALSE(lying);
  EXPECT_TRUE(Is(lying.error(), wasm::ErrWasmHostFunctionsStampMismatch()));
}

TEST(PluginFetchVerify, SignatureFailuresComeBeforeTheStamp) {
  Fetched f;
  f.Entity = {"oci://r.test/p:1", "sha256:" + std::string(64, 'a'), "r.test", "", "plugin"};
  f.Plugin = stamped(std::vector<std::string>{"not imported"});
  f.PluginName = "p";
  f.WasmSource = "p.wasm";
  f.Wasm = wat(kImportsNone);
  ASSERT_TRUE(f.AsksRegistryForSignature());
  std::string out;
  os::StringWriter w(out);
  auto offline = RemoteTargetFor(nullptr);
  auto got = Verify(os::Background(), offline, w, f);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("verifying the signature of oci://r.test/p:1: resolve target: ")) << got.error().Text();
  EXPECT_TRUE(Is(got.error(), egress::ErrOfflineEgress()));
  EXPECT_FALSE(Is(got.error(), wasm::ErrWasmHostFunctionsStampMismatch()));
  // An advisory registry lets the check go on to the stamp, with the warning written first.
  f.Config.Registries = {workspaceconfig::RegistryConfig{.Host = "r.test", .Advisory = true}};
  auto advisory = Verify(os::Background(), offline, w, f);
  ASSERT_FALSE(advisory);
  EXPECT_TRUE(Is(advisory.error(), wasm::ErrWasmHostFunctionsStampMismatch()));
  EXPECT_TRUE(out.starts_with("  verify: signature verification failed for oci://r.test/p:1 (advisory; continuing): ")) << out;
}

TEST(PluginFetchVerify, RemoteTargetOpensTheRepositoryTheEntityNames) {
  auto client = std::make_shared<http::Client>();
  std::string digest = "sha256:" + std::string(64, 'b');
  struct Case {
    std::string uri, location, registry, repository;
  } cases[] = {
      {"oci://r.test:5000/team/app:1.0", "", "r.test:5000", "team/app"},
      {"oci://r.test/team/app@" + digest, "", "r.test", "team/app"},
      {"oci://ignored.test/x:1", "r.test/other/repo", "r.test", "other/repo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto t = RemoteTargetFor(client)({c.uri, digest, "", c.location, ""});
    ASSERT_TRUE(t) << t.error().Text();
    EXPECT_EQ(t->Digest, digest);
    auto repo = std::dynamic_pointer_cast<ocidist::Repository>(t->Repository);
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->Ref.Registry, c.registry);
    EXPECT_EQ(repo->Ref.Repository, c.repository);
  }
  auto offline = RemoteTargetFor(nullptr)({"oci://r.test/a:1", digest, "", "", ""});
  ASSERT_FALSE(offline);
  EXPECT_TRUE(Is(offline.error(), egress::ErrOfflineEgress()));
}

TEST(PluginFetchVerify, SignatureFactCopiesTheVerifiedSignature) {
  pullverify::Result r;
  r.URI = "oci://r.test/a:1";
  r.Mode = "keyless";
  r.Identity = "dev@example.test";
  r.Issuer = "https://issuer.test";
  r.BundleDigest = "sha256:" + std::string(64, 'c');
  EXPECT_EQ(SignatureFact(r), (lockfile::VerifiedSignature{r.BundleDigest, r.Identity, r.Issuer, r.Mode}));
}

}  // namespace
}  // namespace vorlane::pluginfetchverify
