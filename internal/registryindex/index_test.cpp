#include "internal/registryindex/index.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "pkg/oci/cache_slots.h"
#include "pkg/readscope/readscope.h"
#include "platform/os/fs.h"

namespace vorlane::registryindex {
namespace {

struct TempRoot {
  std::string root;
  TempRoot() {
    auto d = os::MkdirTemp("", "registryindex-*");
    root = d ? *d : "";
  }
  ~TempRoot() { (void)os::RemoveAll(root); }
  std::string hostDir(std::string_view host) const { return oci::IndexBasePath(root, ".vorlane/cache", host); }
};

Record sampleRecord() {
  Record r;
  r.URI = "oci://reg.example/vorlane/web";
  r.Name = "vorlane/web";
  r.Version = "1.2.0";
  r.Versions = {"1.0.0", "1.2.0"};
  r.Kind = "component";
  r.Description = "a <web> & tier";
  r.Labels = std::make_shared<types::OrderedMap<std::string>>();
  r.Labels->Set("tier", "web");
  r.Labels->Set("app", "shop");
  r.Capabilities = {"http"};
  r.ManifestDigest = "sha256:" + std::string(64, 'a');
  VersionDeprecation d;
  d.Version = "1.0.0";
  d.Marker.Severity = "retracted";
  d.Marker.Reason = "broken build";
  d.Signer = std::make_shared<lockfile::VerifiedSignature>(
      lockfile::VerifiedSignature{"sha256:" + std::string(64, 'b'), "dev@example.com", "https://issuer", "keyless"});
  r.Deprecations = {d};
  PublishedVersion p1{"1.0.0", "sha256:" + std::string(64, 'c'), nullptr, "", ""};
  PublishedVersion p2{"1.2.0", "sha256:" + std::string(64, 'a'), nullptr, "2026-01-02T03:04:05Z", "publisher"};
  r.Published = {p1, p2};
  return r;
}

TEST(RecordFileTest, GoldenWithoutAndWithRevalidation) {
  RecordFile file;
  static_cast<Record&>(file) = sampleRecord();
  auto bytes = EncodeRecordFile(file);
  ASSERT_TRUE(bytes) << bytes.error().Text();
  const std::string a64(64, 'a'), b64(64, 'b'), c64(64, 'c');
  const std::string body = "{\n"
                           "  \"uri\": \"oci://reg.example/vorlane/web\",\n"
                           "  \"name\": \"vorlane/web\",\n"
                           "  \"version\": \"1.2.0\",\n"
                           "  \"versions\": [\n    \"1.0.0\",\n    \"1.2.0\"\n  ],\n"
                           "  \"kind\": \"component\",\n"
                           "  \"description\": \"a \\u003cweb\\u003e \\u0026 tier\",\n"
                           "  \"labels\": {\n    \"tier\": \"web\",\n    \"app\": \"shop\"\n  },\n"
                           "  \"capabilities\": [\n    \"http\"\n  ],\n"
                           "  \"manifestDigest\": \"sha256:" + a64 + "\",\n"
                           "  \"deprecations\": [\n    {\n      \"version\": \"1.0.0\",\n"
                           "      \"marker\": {\n        \"severity\": \"retracted\",\n"
                           "        \"reason\": \"broken build\"\n      },\n"
                           "      \"signer\": {\n        \"bundleDigest\": \"sha256:" + b64 + "\",\n"
                           "        \"identity\": \"dev@example.com\",\n        \"issuer\": \"https://issuer\",\n"
                           "        \"mode\": \"keyless\"\n      }\n    }\n  ],\n"
                           "  \"published\": [\n"
                           "    {\n      \"version\": \"1.0.0\",\n      \"manifestDigest\": \"sha256:" + c64 + "\"\n    },\n"
                           "    {\n      \"version\": \"1.2.0\",\n      \"manifestDigest\": \"sha256:" + a64 + "\",\n"
                           "      \"publishedAt\": \"2026-01-02T03:04:05Z\",\n      \"publishedAtSource\": \"publisher\"\n"
                           "    }\n  ]";
  EXPECT_EQ(*bytes, body + "\n}\n");

  file.Revalidation = Revalidation{"sha256:" + a64, {{"1.2.0", "W/\"r\"", "", ""}}};
  bytes = EncodeRecordFile(file);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, body +
                        ",\n  \"revalidation\": {\n    \"trustPolicy\": \"sha256:" + a64 +
                        "\",\n    \"versions\": [\n      {\n        \"version\": \"1.2.0\",\n"
                        "        \"referrers\": \"W/\\\"r\\\"\"\n      }\n    ]\n  }\n}\n");

  // And it reads back to the same record.
  RecordFile back;
  ASSERT_FALSE(record::UnmarshalJSON(*bytes, back));
  EXPECT_EQ(back.URI, file.URI);
  EXPECT_EQ(back.Labels->Keys(), (std::vector<std::string>{"tier", "app"}));
  EXPECT_EQ(back.Deprecations, file.Deprecations);
  EXPECT_EQ(back.Published, file.Published);
  EXPECT_EQ(back.Revalidation, file.Revalidation);
}

TEST(LoadHostTest, ReadsOnlyRecordFilesAndSorts) {
  TempRoot t;
  const std::string dir = t.hostDir("reg.example");
  ASSERT_FALSE(os::MkdirAll(dir + "/x.json", 0755));
  ASSERT_FALSE(os::WriteFile(dir + "/notes.txt", "not json", 0644));
  ASSERT_FALSE(os::WriteFile(dir + "/b.json", R"({"uri":"oci://reg.example/a","version":"1.9.0","extra":1})", 0644));
  ASSERT_FALSE(os::WriteFile(dir + "/a.json",
                             R"({"uri":"oci://reg.example/a","version":"1.10.0","revalidation":{"trustPolicy":"t"}})",
                             0644));
  auto loaded = LoadHost(t.root, ".vorlane/cache", "reg.example");
  ASSERT_TRUE(loaded) << loaded.error().Text();
  EXPECT_EQ(loaded->Host, "reg.example");
  ASSERT_EQ(loaded->Records.size(), 2u);
  EXPECT_EQ(loaded->Records[0].Version, "1.10.0");  // bytes: "1.10.0" < "1.9.0"
  EXPECT_EQ(loaded->Records[1].Version, "1.9.0");
  ASSERT_TRUE(loaded->Revalidations);
  EXPECT_EQ(loaded->Revalidations->at("oci://reg.example/a").TrustPolicy, "t");
  EXPECT_FALSE(loaded->HasTimestamp);
}

TEST(LoadHostTest, Timestamps) {
  struct Case {
    std::string name, content;
    bool ok, has;
  };
  for (const Case& c : std::vector<Case>{{"trailing white space", "2026-03-04T05:06:07Z  \n\n", true, true},
                                         {"another date form", "Mon, 02 Jan 2006 15:04:05 MST\n", false, false},
                                         {"none", "", true, false}}) {
    SCOPED_TRACE(c.name);
    TempRoot t;
    const std::string dir = t.hostDir("reg.example");
    ASSERT_FALSE(os::MkdirAll(dir, 0755));
    if (!c.content.empty()) {
      ASSERT_FALSE(os::WriteFile(dir + ".updated", c.content, 0644));
    }
    auto loaded = LoadHost(t.root, ".vorlane/cache", "reg.example");
    ASSERT_EQ(bool(loaded), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(loaded.error().Text().starts_with("parse index timestamp " + dir + ".updated: "))
          << loaded.error().Text();
      continue;
    }
    EXPECT_EQ(loaded->HasTimestamp, c.has);
    if (c.has) {
      EXPECT_EQ(os::FormatRFC3339(loaded->LastUpdated), "2026-03-04T05:06:07Z");
    }
  }
}

TEST(LoadHostTest, Failures) {
  TempRoot t;
  auto none = LoadHost(t.root, ".vorlane/cache", "reg.example");
  ASSERT_FALSE(none);
  EXPECT_TRUE(IsNotBuilt(none.error()));

  const std::string dir = t.hostDir("reg.example");
  ASSERT_FALSE(os::MkdirAll(dir, 0755));
  ASSERT_FALSE(os::WriteFile(dir + "/a.json", R"({"uri":"oci://reg.example/a"})", 0644));
  ASSERT_FALSE(os::WriteFile(dir + "/b.json", "{not json", 0644));
  auto bad = LoadHost(t.root, ".vorlane/cache", "reg.example");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("parse index " + dir + "/b.json: ")) << bad.error().Text();

  // An index directory that is a link out of the workspace is refused by the read scope.
  TempRoot outside, ws;
  ASSERT_FALSE(os::MkdirAll(outside.root + "/idx", 0755));
  ASSERT_FALSE(os::MkdirAll(ws.root + "/.vorlane/cache/index", 0755));
  ASSERT_FALSE(os::Symlink(outside.root + "/idx", ws.hostDir("reg.example")));
  auto out = LoadHost(ws.root, ".vorlane/cache", "reg.example");
  ASSERT_FALSE(out);
  EXPECT_TRUE(Is(out.error(), readscope::ErrReadLeadsOutOfWorkspace())) << out.error().Text();

  // So is one record file linked out, and nothing of the host is handed back.
  ASSERT_FALSE(os::Remove(ws.hostDir("reg.example")));
  ASSERT_FALSE(os::MkdirAll(ws.hostDir("reg.example"), 0755));
  ASSERT_FALSE(os::WriteFile(ws.hostDir("reg.example") + "/a.json", R"({"uri":"oci://reg.example/a"})", 0644));
  ASSERT_FALSE(os::WriteFile(outside.root + "/idx/b.json", R"({"uri":"oci://reg.example/b"})", 0644));
  ASSERT_FALSE(os::Symlink(outside.root + "/idx/b.json", ws.hostDir("reg.example") + "/b.json"));
  auto file = LoadHost(ws.root, ".vorlane/cache", "reg.example");
  ASSERT_FALSE(file);
  EXPECT_TRUE(Is(file.error(), readscope::ErrReadLeadsOutOfWorkspace())) << file.error().Text();
}

TEST(RecordTest, CoversVersions) {
  auto pub = [](std::string v, std::string d) { return PublishedVersion{std::move(v), std::move(d), nullptr, "", ""}; };
  Record r;
  EXPECT_TRUE(r.CoversVersions());
  r.Versions = {"1.0.0", "1.1.0"};
  r.Published = {pub("1.0.0", "sha256:x"), pub("1.1.0", "sha256:y")};
  EXPECT_TRUE(r.CoversVersions());
  r.Published[1].ManifestDigest.clear();
  EXPECT_FALSE(r.CoversVersions());
  r.Published = {pub("1.0.0", "sha256:x")};
  EXPECT_FALSE(r.CoversVersions());
  r.Published = {pub("1.1.0", "sha256:y"), pub("1.0.0", "sha256:x")};
  EXPECT_FALSE(r.CoversVersions());
}

TEST(TrustFingerprintTest, EmptyPolicyAndEachField) {
  workspaceconfig::Config config;
  workspaceconfig::RegistryConfig policy;
  const std::string empty = TrustPolicyFingerprint(config, policy);
  EXPECT_EQ(empty, "sha256:deccbaad1b646f908380edd941af6dcb412a08074c6447b3397a6ab2ff5e81eb");

  using Change = std::function<void(workspaceconfig::Config&, workspaceconfig::RegistryConfig&)>;
  const std::vector<std::pair<std::string, Change>> changes = {
      {"skipEverywhere", [](auto& c, auto&) { c.SkipSignatureVerification = true; }},
      {"skipHere", [](auto&, auto& p) { p.SkipSignatureVerification = true; }},
      {"publicKey", [](auto&, auto& p) { p.PublicKey = "PEM"; }},
      {"trustedIdentities", [](auto&, auto& p) { p.TrustedIdentities = {{"a", "", "i"}}; }},
      {"identityRegexp", [](auto&, auto& p) { p.TrustedIdentities = {{"", "a", "i"}}; }},
      {"deprecationIdentities", [](auto&, auto& p) { p.TrustedDeprecationIdentities = {{"a", "", "i"}}; }},
      {"trustedRoot", [](auto&, auto& p) { p.TrustedRoot = "root.json"; }},
  };
  std::set<std::string> seen{empty};
  for (const auto& [name, change] : changes) {
    workspaceconfig::Config c;
    workspaceconfig::RegistryConfig p;
    change(c, p);
    EXPECT_TRUE(seen.insert(TrustPolicyFingerprint(c, p)).second) << name;
  }
  // Settings outside the trust policy do not take part.
  workspaceconfig::RegistryConfig other;
  other.Name = "alias";
  other.Advisory = true;
  other.Signing.Required = true;
  EXPECT_EQ(TrustPolicyFingerprint(config, other), empty);

  policy.TrustedIdentities = {{"<a&b>", "", ""}};
  EXPECT_EQ(TrustPolicyFingerprintBytes(config, policy),
            R"({"skipEverywhere":false,"skipHere":false,"publicKey":"","trustedIdentities":[{"identity":"\u003ca\u0026b\u003e","identityRegexp":"","issuer":""}],"deprecationIdentities":[],"trustedRoot":""})");
}

TEST(ErrorsTest, UnreadAndAbsent) {
  Error inner = New("HTTP 500");
  Error wrapped = Errorf("outer: %w", Unread(inner));
  EXPECT_TRUE(IsUnread(wrapped));
  EXPECT_EQ(Unread(inner).Text(), "HTTP 500");
  EXPECT_TRUE(Is(Unread(inner), inner));
  EXPECT_FALSE(IsUnread(inner));
  EXPECT_TRUE(IsAbsent(Errorf("x: %w", ocidist::ErrNotFound())));
  EXPECT_FALSE(IsAbsent(inner));
}

}  // namespace
}  // namespace vorlane::registryindex
