// The vorlane-config schema judged through the envelope validator and by python-jsonschema's
// draft 2020-12 validator on the same JSON instance: both must agree on every document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testsupport/peer.h"
#include "pkg/schemas/schemas.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/record/yaml.h"
#include "pkg/types/orderedmap.h"
#include "pkg/validator/envelope/envelope.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/json/writer.h"

namespace vorlane::workspaceconfig {
namespace {

namespace envelope = validator::envelope;

struct Case {
  std::string doc;
  bool valid;
  std::string path;  // the field path of the first finding of a refused document
};

const std::string kDigest = "sha256:" + std::string(64, 'a');
const std::string kPEM = "\"-----BEGIN PUBLIC KEY-----\\nMFkw\\n-----END PUBLIC KEY-----\\n\"";

std::vector<Case> cases() {
  return {
      {"{}", true, ""},
      {"workspace: {}", true, ""},
      {"workspace: {catalog_dirs: [], catalog_dirs_append: [x], releases: {r.yaml: {catalog_dirs: []}}}", true, ""},
      {"workspace: {catalog_dirs: [1]}", false, "workspace.catalog_dirs[0]"},
      {"workspace: {releases: {r.yaml: {catalog: [a]}}}", false, "workspace.releases.r.yaml.catalog"},
      {"workspaces: {}", false, "workspaces"},
      {"offline: yes", false, "offline"},  // YAML 1.2: "yes" is text
      {"default_registry: 5", false, "default_registry"},
      // yaml_indent bounds
      {"build: {yaml_indent: 1}", false, "build.yaml_indent"},
      {"build: {yaml_indent: 2}", true, ""},
      {"build: {yaml_indent: 9}", true, ""},
      {"build: {yaml_indent: 10}", false, "build.yaml_indent"},
      {"build: {yaml_indent: 2.5}", false, "build.yaml_indent"},
      {"build: {halt_on_deprecated_severity: retracted}", true, ""},
      {"build: {halt_on_deprecated_severity: \"\"}", true, ""},
      {"build: {halt_on_deprecated_severity: fatal}", false, "build.halt_on_deprecated_severity"},
      // pool size and caps
      {"concurrency: {pool_size: 0}", false, "concurrency.pool_size"},
      {"concurrency: {pool_size: 1}", true, ""},
      {"parse_cache: {max_entries: 0, max_bytes: 0}", true, ""},
      {"parse_cache: {max_entries: -1}", false, "parse_cache.max_entries"},
      {"compiled_module_cache: {max_bytes: 0}", true, ""},
      {"compiled_module_cache: {max_bytes: 9223372036854775807}", true, ""},
      {"compiled_module_cache: {max_bytes: -1}", false, "compiled_module_cache.max_bytes"},
      {"mcp: {limits: {max_body_bytes: 0}}", false, "mcp.limits.max_body_bytes"},
      {"mcp: {limits: {max_body_bytes: 1}}", true, ""},
      {"mcp: {limits: {max_concurrent_requests: 0}}", false, "mcp.limits.max_concurrent_requests"},
      {"mcp: {limits: {max_concurrent_requests: 1}}", true, ""},
      {"mcp: {limits: {requests_per_minute: 0}}", false, "mcp.limits.requests_per_minute"},
      {"mcp: {limits: {requests_per_minute: 1}}", true, ""},
      {"mcp: {transport: http}", true, ""},
      {"mcp: {transport: sse}", false, "mcp.transport"},
      {"mcp: {deny_reach: [none, workspace, registry, machine]}", true, ""},
      {"mcp: {deny_reach: [network]}", false, "mcp.deny_reach[0]"},
      {"mcp: {announce_tools: []}", true, ""},
      // origins
      {"mcp: {allowed_origins: [\"https://app.example.com\"]}", true, ""},
      {"mcp: {allowed_origins: [\"http://localhost:3000\"]}", true, ""},
      {"mcp: {allowed_origins: [\"http://[::1]:8080\"]}", true, ""},
      {"mcp: {allowed_origins: [\"vscode-webview://abc.def\"]}", true, ""},
      {"mcp: {allowed_origins: [\"https://App.example.com\"]}", false, "mcp.allowed_origins[0]"},
      {"mcp: {allowed_origins: [\"HTTPS://app.example.com\"]}", false, "mcp.allowed_origins[0]"},
      {"mcp: {allowed_origins: [\"https://app.example.com/\"]}", false, "mcp.allowed_origins[0]"},
      {"mcp: {allowed_origins: [\"https://app.example.com:123456\"]}", false, "mcp.allowed_origins[0]"},
      {"mcp: {allowed_origins: [\"app.example.com\"]}", false, "mcp.allowed_origins[0]"},
      {"mcp: {allowed_origins: [\"1https://a\"]}", false, "mcp.allowed_origins[0]"},
      {"mcp: {allowed_origins: [\"http://[::G]\"]}", false, "mcp.allowed_origins[0]"},
      // header names
      {"mcp: {authorization: {trusted_proxy: {principal_header: X-User}}}", true, ""},
      {"mcp: {authorization: {trusted_proxy: {principal_header: \"!#$%&'*+.^_`|~-aZ9\"}}}", true, ""},
      {"mcp: {authorization: {trusted_proxy: {principal_header: X-User, scopes_header: \"\"}}}", true, ""},
      {"mcp: {authorization: {trusted_proxy: {principal_header: X-User, scopes_header: X-Scopes}}}", true, ""},
      {"mcp: {authorization: {trusted_proxy: {principal_header: \"\"}}}", false,
       "mcp.authorization.trusted_proxy.principal_header"},
      {"mcp: {authorization: {trusted_proxy: {principal_header: \"X User\"}}}", false,
       "mcp.authorization.trusted_proxy.principal_header"},
      {"mcp: {authorization: {trusted_proxy: {principal_header: \"X:User\"}}}", false,
       "mcp.authorization.trusted_proxy.principal_header"},
      {"mcp: {authorization: {trusted_proxy: {scopes_header: X-Scopes}}}", false, "mcp.authorization.trusted_proxy"},
      {"mcp: {authorization: {trusted_proxy: {principal_header: X, scopes_header: \"a b\"}}}", false,
       "mcp.authorization.trusted_proxy.scopes_header"},
      // https URLs
      {"signing: {fulcio_url: \"https://fulcio.example.com\"}", true, ""},
      {"signing: {rekor_url: \"https://rekor.example.com/api?x=1#f\"}", true, ""},
      {"signing: {timestamp_url: \"https://tsa.example.com:8443/ts\"}", true, ""},
      {"signing: {fulcio_url: \"http://fulcio.example.com\"}", false, "signing.fulcio_url"},
      {"signing: {fulcio_url: \"https://\"}", false, "signing.fulcio_url"},
      {"signing: {fulcio_url: \"https:///path\"}", false, "signing.fulcio_url"},
      {"signing: {fulcio_url: \"https://a b.example.com\"}", false, "signing.fulcio_url"},
      {"signing: {fulcio_url: \"https://a.example.com/x y\"}", false, "signing.fulcio_url"},
      {"signing: {timestamp_url: \"\"}", false, "signing.timestamp_url"},
      {"registries: [{host: a.example.com, signing: {rekor_url: \"ftp://r\"}}]", false,
       "registries[0].signing.rekor_url"},
      {"signing: {required: true, kinds: [all], key_path: k.pem}", true, ""},
      // registries
      {"registries: [{host: a.example.com, name: a, advisory: true, skip_signature_verification: false}]", true,
       ""},
      {"registries: [{name: a}]", false, "registries[0]"},
      {"registries: {host: a.example.com}", false, "registries"},
      {"registries: [{host: a.example.com, trusted_identities: [{identity: x}]}]", false,
       "registries[0].trusted_identities[0]"},
      {"registries: [{host: a.example.com, trusted_identities: [{identity_regexp: \"^x$\", issuer: i}]}]", true,
       ""},
      {"registries: [{host: a.example.com, public_key: " + kPEM + "}]", true, ""},
      {"registries: [{host: a.example.com, public_key: \"text before\\n-----BEGIN PUBLIC KEY-----\\nx\"}]", true,
       ""},
      {"registries: [{host: a.example.com, public_key: 17}]", false, "registries[0].public_key"},
      // plug-in lists
      {"plugins: {governance: [{uri: g, role: ir-verdict, function: f, with: {sources: [a], settings: {k: [1]}}}]}",
       true, ""},
      {"plugins: {governance: [{uri: g, role: verdict}]}", false, "plugins.governance[0].role"},
      {"plugins: {linter_append: [{uri: l, function: lint_x}]}", true, ""},
      {"plugins: {importer: [{uri: importer/compose, function: import}]}", false, "plugins.importer[0].function"},
      {"plugins: {importer_append: [{uri: i, function: f}]}", false, "plugins.importer_append[0].function"},
      {"plugins: {providers: [{uri: p, capability: kubernetes, role: ir-verdict, with: {settings: {a: 1}}}]}", true,
       ""},
      {"plugins: {providers: [{uri: p, function: render_node}]}", false, "plugins.providers[0].function"},
      {"plugins: {governance: [{uri: g, with: {pinned_sources: []}}]}", false,
       "plugins.governance[0].with.pinned_sources"},
      {"plugins: {governance: [{uri: g, with: {settings: []}}]}", false, "plugins.governance[0].with.settings"},
      {"plugins: {cli: [{uri: c, digest: " + kDigest + "}]}", true, ""},
      {"plugins: {cli: [{uri: c, digest: \"sha256:" + std::string(63, 'a') + "\"}]}", false,
       "plugins.cli[0].digest"},
      {"plugins: {cli: [{uri: c, digest: \"sha256:" + std::string(65, 'a') + "\"}]}", false,
       "plugins.cli[0].digest"},
      {"plugins: {cli: [{uri: c, digest: \"sha256:" + std::string(64, 'A') + "\"}]}", false,
       "plugins.cli[0].digest"},
      {"plugins: {cli: [{uri: c, digest: \"sha512:" + std::string(64, 'a') + "\"}]}", false,
       "plugins.cli[0].digest"},
      {"plugins: {cli: [{digest: " + kDigest + "}]}", false, "plugins.cli[0]"},
      {"plugins: {cli: [{uri: c}]}", false, "plugins.cli[0]"},
      {"plugins: {cli_append: []}", false, "plugins.cli_append"},
      // unknown keys at depth
      {"lint: {publishing_discipline: {allow_everything: true}}", false, "lint.publishing_discipline.allow_everything"},
      {"mcp: {authorization: {trusted_proxy: {principal_header: X, extra: 1}}}", false,
       "mcp.authorization.trusted_proxy.extra"},
      {"registries: [{host: a.example.com, signing: {kinds: [all], extra: 1}}]", false,
       "registries[0].signing.extra"},
      {"serve: {build_on_inspect: true, verbose: true}", false, "serve.verbose"},
  };
}

TEST(ConfigSchema, AcceptsAndRefusesAsPythonJSONSchema) {
  const std::vector<Case> all = cases();
  std::string request = R"({"schemas":[)";
  json::AppendString(request, schemas::VorlaneConfigV1beta1, false);
  request += R"(],"cases":[)";
  std::vector<bool> ours;
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    auto got = envelope::ValidateBytes("VorlaneConfig", c.doc, "c.yaml");
    std::string instance;
    ASSERT_FALSE(types::encodeJSONValue(instance, got.Value)) << c.doc;
    ours.push_back(!got.Err);
    if (c.valid) {
      EXPECT_FALSE(got.Err) << c.doc << ": " << got.Err.Text();
    } else {
      const auto* report = As<envelope::Error>(got.Err);
      ASSERT_NE(report, nullptr) << c.doc << ": " << got.Err.Text();
      ASSERT_FALSE(report->Findings.empty());
      // A missing property is reported at the property's own path, below the object.
      const bool found = std::any_of(report->Findings.begin(), report->Findings.end(), [&](const auto& f) {
        return f.FieldPath == c.path || f.FieldPath.starts_with(c.path + ".");
      });
      EXPECT_TRUE(found) << c.doc << ": no finding at " << c.path << " in " << got.Err.Text();
    }
    if (i > 0) request += ",";
    request += "[";
    json::AppendString(request, std::string(schemas::kBaseURI) + "vorlane-config" + std::string(schemas::kFileSuffix),
                       false);
    request += ",\"\"," + (got.Value.IsAbsent() ? std::string("null") : instance) + "]";
  }
  request += "]}";
  auto out = testsupport::RunWithInput(
      "/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/schemas/testdata/schema_peer.py", request);
  ASSERT_TRUE(out) << "the Python peer did not run (is python3-jsonschema installed?)";
  const auto lines = testsupport::Lines(*out);
  ASSERT_EQ(lines.size(), all.size() + 1);
  EXPECT_TRUE(lines[0].ends_with(" ok")) << lines[0];
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& theirs = lines[i + 1];
    EXPECT_EQ(theirs.substr(0, theirs.find(' ')) == "valid", ours[i]) << all[i].doc << ": python says " << theirs;
  }
}

// A configuration the program writes passes its own schema and reads back equal; an absent
// optional value is left out rather than written null, which the schema refuses.
TEST(ConfigSchema, WhatTheProgramWritesReadsBack) {
  struct Written {
    std::string name;
    Config config;
  };
  Config empties = Defaults();
  empties.Workspace.CatalogDirs = std::vector<std::string>{};
  empties.MCP.AnnounceTools = std::vector<std::string>{};
  Config proxy = Defaults();
  proxy.MCP.Authorization.TrustedProxy = MCPTrustedProxyConfig{"X-User", "X-Scopes"};
  const std::vector<Written> cases = {
      {"the defaults", Defaults()}, {"empty lists", empties}, {"a trusted proxy", proxy}};
  for (const Written& c : cases) {
    auto text = record::MarshalYAML(c.config);
    ASSERT_TRUE(text) << c.name << ": " << text.error().Text();
    auto got = envelope::ValidateBytes("VorlaneConfig", *text, "c.yaml");
    EXPECT_FALSE(got.Err) << c.name << ": " << got.Err.Text() << "\n" << *text;
    Config back;
    Error err = record::UnmarshalYAML(*text, back);
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(back, c.config) << c.name << "\n" << *text;
  }
}

TEST(ConfigSchema, APublicKeyIsNeverQuoted) {
  const std::vector<std::string> secrets = {"k", "not a key at all", "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE",
                                            "-----BEGIN PRIVATE KEY-----\\nMIIE"};
  for (const std::string& secret : secrets) {
    const std::string doc = "registries: [{host: a.example.com, public_key: \"" + secret + "\"}]\n";
    auto got = envelope::ValidateBytes("VorlaneConfig", doc, "c.yaml");
    const auto* report = As<envelope::Error>(got.Err);
    ASSERT_NE(report, nullptr) << doc;
    ASSERT_EQ(report->Findings.size(), 1u) << got.Err.Text();
    EXPECT_EQ(report->Findings[0].FieldPath, "registries[0].public_key");
    // The refused constraint is named; the value never is.
    EXPECT_NE(report->Findings[0].Message.find("pattern: <redacted> does not satisfy pattern"), std::string::npos)
        << report->Findings[0].Message;
    const std::string value = strings::ReplaceAll(secret, "\\n", "\n");
    EXPECT_EQ(got.Err.Text().find(strconv::Quote(value)), std::string::npos) << got.Err.Text();
    EXPECT_EQ(report->Findings[0].Message.find(value), std::string::npos) << got.Err.Text();
    if (value.size() > 4) {
      EXPECT_EQ(got.Err.Text().find(value), std::string::npos) << got.Err.Text();
    }
    EXPECT_EQ(got.Err.Text().find("MIIE"), std::string::npos) << got.Err.Text();
    EXPECT_NE(report->Findings[0].Message.find(envelope::kRedacted), std::string::npos) << got.Err.Text();
  }
  // Another text in the same document is quoted as usual.
  auto got = envelope::ValidateBytes("VorlaneConfig", "default_registry: 5\nregistries: [{host: 7}]\n", "c.yaml");
  EXPECT_EQ(got.Err.Text().find(envelope::kRedacted), std::string::npos) << got.Err.Text();
}

}  // namespace
}  // namespace vorlane::workspaceconfig
