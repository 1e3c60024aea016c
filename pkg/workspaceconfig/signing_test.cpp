#include "pkg/workspaceconfig/signing.h"

#include <gtest/gtest.h>

namespace vorlane::workspaceconfig {
namespace {

constexpr std::string_view kHost = "reg.example.com";

TEST(Signing, DecisionTable) {
  struct Case {
    bool topSkip, policySkip, topCovers, policyCovers, advisory;
    SignatureSkip skip;
    bool required, halts;
  } cases[] = {
      {true, false, true, true, false, SignatureSkip::kSkippedEverywhere, true, false},
      {true, true, false, false, true, SignatureSkip::kSkippedEverywhere, false, false},
      {false, true, false, true, false, SignatureSkip::kSkippedForHost, true, false},
      {false, true, false, false, false, SignatureSkip::kSkippedForHost, false, false},
      {false, true, true, false, false, SignatureSkip::kNotSkipped, true, true},
      {false, true, true, true, true, SignatureSkip::kNotSkipped, true, false},
      {false, false, true, false, false, SignatureSkip::kNotSkipped, true, true},
      {false, false, false, true, false, SignatureSkip::kNotSkipped, true, true},
      {false, false, true, true, true, SignatureSkip::kNotSkipped, true, false},
      {false, false, false, true, true, SignatureSkip::kNotSkipped, true, false},
      {false, false, false, false, false, SignatureSkip::kNotSkipped, false, false},
      {false, false, false, false, true, SignatureSkip::kNotSkipped, false, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    Config cfg;
    cfg.SkipSignatureVerification = c.topSkip;
    cfg.Signing.Required = c.topCovers;
    RegistryConfig entry;
    entry.Host = std::string(kHost);
    entry.SkipSignatureVerification = c.policySkip;
    entry.Advisory = c.advisory;
    entry.Signing.Required = c.policyCovers;
    cfg.Registries = {entry};
    const SignatureCheck check = cfg.SignatureCheckFor(kHost, "Component");
    EXPECT_EQ(check.Skip, c.skip) << "row " << row;
    EXPECT_EQ(check.Required(), c.required) << "row " << row;
    EXPECT_EQ(check.HaltsWithoutSignature(), c.halts) << "row " << row;
    EXPECT_TRUE(check.Configured);
    EXPECT_FALSE(check.fromBaseline);
    EXPECT_EQ(check.Advisory, c.advisory);
  }
}

TEST(Signing, StanceCoversKinds) {
  Config cfg;
  cfg.Signing.Required = true;
  cfg.Signing.Kinds = {"Component"};
  EXPECT_FALSE(cfg.SignatureCheckFor("other.example.com", "Plugin").RequiredByWorkspace);
  EXPECT_TRUE(cfg.SignatureCheckFor("other.example.com", "").RequiredByWorkspace);
  EXPECT_TRUE(cfg.SigningRequiredForKind("Component"));
  EXPECT_FALSE(cfg.SigningRequiredForKind("component"));
  cfg.Signing.Kinds = {"all"};
  EXPECT_TRUE(cfg.SigningRequiredForKind("Plugin"));
  cfg.Signing.Required = false;
  EXPECT_FALSE(cfg.SigningRequiredForKind("Plugin"));
}

TEST(Signing, BaselineOnlyForTheDefaultHost) {
  Config cfg;
  const SignatureCheck hub = cfg.SignatureCheckFor(kDefaultRegistryHost, "Recipe");
  EXPECT_TRUE(hub.Configured);
  EXPECT_TRUE(hub.fromBaseline);
  EXPECT_TRUE(hub.RequiredByRegistry);
  EXPECT_TRUE(hub.HaltsWithoutSignature());
  EXPECT_EQ(hub.RequirementSource(), "the official hub's built-in signature requirement for \"registry.vorlane.dev\"");
  EXPECT_EQ(hub.Policy, DefaultBaseline());
  EXPECT_EQ(DefaultBaseline().TrustedIdentities.size(), 3u);
  EXPECT_EQ(DefaultBaseline().TrustedDeprecationIdentities.size(), 2u);

  // Spelled with upper case, it is still the same host.
  EXPECT_TRUE(cfg.SignatureCheckFor("Registry.Vorlane.dev", "Recipe").fromBaseline);

  const SignatureCheck other = cfg.SignatureCheckFor(kHost, "Recipe");
  EXPECT_FALSE(other.Configured);
  EXPECT_EQ(other.Policy, RegistryConfig{.Host = std::string(kHost)});
  EXPECT_FALSE(other.HaltsWithoutSignature());
  EXPECT_EQ(other.RequirementSource(), "");

  // An entry for the default host replaces the baseline whole.
  cfg.Registries = {RegistryConfig{.Host = std::string(kDefaultRegistryHost)}};
  const SignatureCheck replaced = cfg.SignatureCheckFor(kDefaultRegistryHost, "Recipe");
  EXPECT_TRUE(replaced.Configured);
  EXPECT_FALSE(replaced.fromBaseline);
  EXPECT_FALSE(replaced.Required());
  EXPECT_TRUE(replaced.Policy.TrustedIdentities.empty());

  cfg.SkipSignatureVerification = true;
  cfg.Registries.clear();
  EXPECT_EQ(cfg.SignatureCheckFor(kDefaultRegistryHost, "Recipe").Skip, SignatureSkip::kSkippedEverywhere);
}

TEST(Signing, FirstEntryDecides) {
  Config cfg;
  RegistryConfig first{.Host = std::string(kHost)};
  first.Signing.KeyPath = "/keys/first.pem";
  first.Signing.Required = true;
  first.Signing.Kinds = {"Plugin"};
  RegistryConfig second{.Host = "REG.example.com"};
  second.Signing.KeyPath = "/keys/second.pem";
  second.Signing.FulcioURL = "https://fulcio.example.com";
  second.Signing.Required = true;
  cfg.Registries = {first, second};
  cfg.Signing.FulcioURL = "https://top.example.com";
  cfg.Signing.RekorURL = "https://rekor.example.com";

  const SigningConfig s = cfg.ResolveSigning(kHost);
  EXPECT_EQ(s.FulcioURL, "https://top.example.com");
  EXPECT_EQ(s.RekorURL, "https://rekor.example.com");
  EXPECT_EQ(s.KeyPath, "/keys/first.pem");
  EXPECT_FALSE(s.Required);
  EXPECT_TRUE(cfg.RegistrySigningRequiredForKind(kHost, "Plugin"));
  EXPECT_FALSE(cfg.RegistrySigningRequiredForKind(kHost, "Component"));
  EXPECT_FALSE(cfg.RegistrySigningRequiredForKind(kDefaultRegistryHost, "Component"));  // the baseline is not asked
  EXPECT_EQ(cfg.RegistryTrustPolicy(kHost).first, first);
}

TEST(Signing, RequirementSourceWords) {
  Config cfg;
  cfg.Signing.Required = true;
  RegistryConfig entry{.Host = std::string(kHost)};
  entry.Signing.Required = true;
  cfg.Registries = {entry};
  EXPECT_EQ(cfg.SignatureCheckFor(kHost, "Component").RequirementSource(),
            "`signing.required` at the top level of the workspace configuration and `signing.required` on the "
            "`registries` entry for \"reg.example.com\"");
  cfg.Signing.Required = false;
  EXPECT_EQ(cfg.SignatureCheckFor(kHost, "Component").RequirementSource(),
            "`signing.required` on the `registries` entry for \"reg.example.com\"");
}

TEST(Signing, BaselineCopiesAreIndependent) {
  RegistryConfig a = DefaultBaseline();
  a.TrustedIdentities.clear();
  a.TrustedDeprecationIdentities.front().Issuer = "changed";
  const RegistryConfig b = DefaultBaseline();
  EXPECT_EQ(b.TrustedIdentities.size(), 3u);
  EXPECT_NE(b.TrustedDeprecationIdentities.front().Issuer, "changed");
  EXPECT_TRUE(b.Signing.Required);
  EXPECT_TRUE(b.Signing.Kinds.empty());
  for (const TrustedIdentity& i : b.TrustedIdentities) EXPECT_NE(i.Issuer.find("vorlane.dev"), std::string::npos);
}

TEST(Signing, BaselineDecoderRefusesBadDocuments) {
  EXPECT_TRUE(detail::parseBaseline("{\"requires_signatures\": true}"));
  EXPECT_FALSE(detail::parseBaseline("{\"requires_signatures\": \"yes\"}"));
  EXPECT_FALSE(detail::parseBaseline("not json"));
}

}  // namespace
}  // namespace vorlane::workspaceconfig
