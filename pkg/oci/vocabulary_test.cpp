#include <gtest/gtest.h>

#include <set>

#include "pkg/entitykind/entitykind.h"
#include "pkg/errors/condition.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "platform/base/fmt.h"

namespace vorlane::oci {
namespace {

TEST(OciConditions, Registrations) {
  const struct {
    std::string_view code, shortCode, message;
    errors::RulePlace place;
  } want[] = {
      {"cache-location-outside-cache", "E0307",
       "a value a cache location is built from would place cached files outside the place it names in the cache", 3},
      {"fetch-not-found", "E0137", "oci: artifact not found at remote source", 4},
      {"fetch-unauthorized", "E0138", "oci: authentication required or failed", 4},
      {"fetch-network-unreachable", "E0136", "oci: network unreachable", 4},
      {"fetch-server-error", "E0380", "oci: the registry answered with a server error", 4},
      {"fetch-interrupted", "E0381", "oci: the transfer from the registry broke off", 4},
      {"fetch-integrity", "E0135", "oci: content digest mismatch", 4},
      {"no-content-layer", "E0140", "oci: manifest has no layer of the expected content media type", 4},
      {"retired-media-type", "E0375", "oci: artifact carries a media type this compiler no longer reads", 4},
      {"ambiguous-content-layer", "E0132", "oci: manifest has multiple layers of the expected content media type", 4},
      {"bundle-no-entity-document", "E0298", "oci: published bundle carries no entity document", 4},
      {"bundle-ambiguous-entity-document", "E0299", "oci: published bundle carries more than one entity document", 4},
      {"bundle-unreadable", "E0300", "oci: published bundle cannot be unpacked", 4},
      {"published-artifact-not-an-entity", "E0301", "oci: published artifact is not an entity document", 4},
      {"cached-manifest-integrity", "E0133", "oci: cached manifest digest mismatch", 4},
      {"signature-bundle-digest-mismatch", "E0144", "cached signature bundle does not match its recorded digest", 4},
      {"signature-for-another-artifact", "E0332", "signing: the recorded signature was made for a different artifact",
       4},
      {"immutable-tag-conflict", "E0139", "oci: tag already published with different content", 4},
      {"unknown-entity-kind", "E0143", "oci: unknown entity kind for mediatype dispatch", 4},
      {"oci-location-collision", "E0141", "oci: distinct catalog identities map to the same OCI repository location",
       3},
      {"referrer-discovery-unavailable", "E0142", "oci: referrer discovery could not be completed", 4},
      {"registry-too-busy", "E0378", "oci: the registry kept asking to slow down", 4},
  };
  auto rows = conditionRows();
  ASSERT_EQ(rows.size(), std::size(want));
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& w = want[i];
    EXPECT_EQ(rows[i].code, w.code);
    EXPECT_EQ(rows[i].place, w.place) << w.code;
    EXPECT_FALSE(rows[i].reason.empty()) << w.code;
    // The slot holds what the registry holds under that code.
    const errors::Identity& id = rows[i].slot->Get();
    EXPECT_EQ(id.ErrorCode(), w.code);
    EXPECT_EQ(id.ErrorShortCode(), w.shortCode) << w.code;
    EXPECT_EQ(id.Text(), w.message) << w.code;
    auto registered = errors::ConditionByCode(w.code);
    ASSERT_TRUE(registered) << w.code;
    EXPECT_EQ(*registered, (errors::Condition{std::string(w.code), std::string(w.shortCode), std::string(w.message)}));
  }
  EXPECT_EQ(Error(ErrFetchNotFound()), Error(errFetchNotFound.Get()));
  EXPECT_EQ(Error(ErrFetchIntegrity()), Error(errFetchIntegrity.Get()));
  EXPECT_EQ(Error(ErrRegistryTooBusy()), Error(errRegistryTooBusy.Get()));
  EXPECT_EQ(errors::CodeOf(Errorf("outer: %w", Error(ErrFetchIntegrity()))), "fetch-integrity");
}

TEST(OciMediaTypes, KindTable) {
  const std::map<std::string, std::string, std::less<>> want = {
      {"Component", "application/vnd.vorlane.component.v1beta1"},
      {"Feature", "application/vnd.vorlane.feature.v1beta1"},
      {"Recipe", "application/vnd.vorlane.recipe.v1beta1"},
      {"FeatureRecipe", "application/vnd.vorlane.featurerecipe.v1beta1"},
      {"SchemaLibrary", "application/vnd.vorlane.schemalibrary.v1beta1"},
      {"MappingLibrary", "application/vnd.vorlane.mappinglibrary.v1beta1"},
      {"WorkloadLibrary", "application/vnd.vorlane.workloadlibrary.v1beta1"},
      {"ArtifactLibrary", "application/vnd.vorlane.artifactlibrary.v1beta1"},
      {"Aggregate", "application/vnd.vorlane.aggregate.v1beta1"},
      {"Plugin", "application/vnd.vorlane.wasmplugin.v1beta1"},
  };
  EXPECT_EQ(kindMediaTypes(), want);
  // The publishable kinds are the signable ones, no more and no fewer.
  std::set<std::string> keys, signable;
  for (const auto& [k, v] : kindMediaTypes()) keys.insert(k);
  for (const auto& k : entitykind::SignableKinds()) signable.insert(k);
  EXPECT_EQ(keys, signable);
  EXPECT_EQ(kindMediaTypes().count("Release"), 0u);
  EXPECT_EQ(kindMediaTypes().count("component"), 0u);  // exact case
}

TEST(OciMediaTypes, RetiredVersions) {
  EXPECT_EQ(retiredMediaTypeVersions(), std::vector<std::string>{"v1alpha1"});
  const struct {
    std::string_view mediaType;
    std::optional<std::string> replacement;
  } cases[] = {
      {"application/vnd.vorlane.component.v1alpha1+yaml", "application/vnd.vorlane.component.v1beta1+yaml"},
      {"application/vnd.vorlane.wasmplugin.v1alpha1+yaml", "application/vnd.vorlane.wasmplugin.v1beta1+yaml"},
      {"application/vnd.vorlane.recipe.v1alpha1+tar+gz", "application/vnd.vorlane.recipe.v1beta1+tar+gz"},
      {"application/vnd.vorlane.docs.v1alpha1", "application/vnd.vorlane.docs.v1beta1"},
      {"application/vnd.vorlane.component.v1alpha1x+yaml", std::nullopt},  // the word only begins so
      {"application/vnd.vorlane.component.v1beta1+yaml", std::nullopt},
      {"application/vnd.vorlane.wasmplugin.v1beta1+yaml", std::nullopt},
      {"application/vnd.oci.image.manifest.v1+json", std::nullopt},
      {"application/vnd.other.component.v1alpha1+yaml", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(retiredMediaType(c.mediaType), c.replacement) << c.mediaType;
}

TEST(OciMediaTypes, LayerTitles) {
  const struct {
    std::string_view mediaType, title;
  } cases[] = {
      {"application/spdx+json", "sbom.spdx.json"},
      {"application/vnd.vorlane.wasm.v1beta1+wasm", "entity.wasm"},
      {"application/vnd.vorlane.deprecation.v1+json", "deprecation.json"},
      {"application/vnd.vorlane.published-at.v1+json", "published-at.json"},
      {"application/vnd.dev.sigstore.bundle.v0.3+json", "signature.json"},
      {"application/vnd.vorlane.wasmplugin.notices.v1beta1+markdown", "notices.md"},
      {"application/vnd.vorlane.component.v1beta1+yaml", "entity.yaml"},
      {"application/vnd.vorlane.wasmplugin.v1beta1+tar+gz", "entity.tar.gz"},
      {"application/vnd.vorlane.component.v1beta1", ""},
      {"application/vnd.vorlane.component.v1beta1+json", ""},
      {"application/vnd.oci.image.manifest.v1+json", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTitle(c.mediaType), c.title) << c.mediaType;
  EXPECT_EQ(titleExtension("a/b"), "");
}

TEST(OciSource, RepositoryOnly) {
  const struct {
    std::string_view url;
    std::string fault;  // empty: accepted
  } cases[] = {
      {"oci://registry.example.com/team/charts/web", ""},
      {"oci://localhost:5000/repo", ""},
      {"oci://127.0.0.1:5000/a.b_c/d--e", ""},
      {"", "is empty"},
      {"https://registry.example.com/repo", "is not an oci:// reference"},
      {"oci://registry.example.com/repo?x=1", "carries a query"},
      {"oci://registry.example.com/repo#frag", "carries a fragment"},
      {"oci://registry.example.com//repo", "carries an empty path segment"},
      {"oci://registry.example.com/a//b", "carries an empty path segment"},
      {"oci://registry.example.com", "names no repository"},
      {"oci://registry.example.com/", "names no repository"},
      {"oci:///repo", "names no repository"},
      {"oci://registry.example.com/repo:1.2.3", "carries the tag \"1.2.3\""},
      {"oci://registry.example.com/repo:", "carries an empty tag"},
      {"oci://registry.example.com/repo@sha256:abc", "carries the digest \"sha256:abc\""},
      {"oci://registry.example.com/repo@", "carries an empty digest"},
      {"oci://registry.example.com/repo@x:1", "carries the digest \"x:1\""},  // the digest marker comes first
      {"oci://user@registry.example.com/repo", "names an invalid registry"},
      {"oci://reg istry/repo", "names an invalid registry"},
      {"oci://host:port/repo", "names an invalid registry"},
      {"oci://registry.example.com/Team/repo", "names an invalid repository \"Team/repo\""},
      {"oci://registry.example.com/repo/", "names an invalid repository \"repo/\""},
      {"oci://registry.example.com/-repo", "names an invalid repository \"-repo\""},
  };
  for (const auto& c : cases) {
    Error err = RepositoryOnly(c.url);
    EXPECT_EQ(err ? err.Text() : "", c.fault) << c.url;
  }
}

TEST(OciSource, TagOrDigest) {
  const std::string lowerHex(64, 'a');
  const std::string upperHex(64, 'A');
  const struct {
    std::string version;
    std::string fault;
  } cases[] = {
      {"v1.2.3", ""},
      {"1.0.0-rc.1", ""},
      {"_private", ""},
      {std::string(128, 'x'), ""},
      {"sha256:" + lowerHex, ""},
      {"", "is empty"},
      {"sha256:" + upperHex, "is the malformed digest \"sha256:" + upperHex + "\""},
      {"sha256:abc", "is the malformed digest \"sha256:abc\""},
      {std::string(129, 'x'), "is neither a tag nor a sha256 digest: \"" + std::string(129, 'x') + "\""},
      {".hidden", "is neither a tag nor a sha256 digest: \".hidden\""},
      {"sha512:" + lowerHex, "is neither a tag nor a sha256 digest: \"sha512:" + lowerHex + "\""},
      {"a b", "is neither a tag nor a sha256 digest: \"a b\""},
  };
  for (const auto& c : cases) {
    Error err = TagOrDigest(c.version);
    EXPECT_EQ(err ? err.Text() : "", c.fault) << c.version;
  }
}

TEST(OciRemediation, Lines) {
  const std::string rerun = "vorlane pull --release <release>";
  const std::string repair = "vorlane pull --upgrade --release <release> to refresh the lockfile and cache";
  auto wrapped = [](const errors::Slot& s) { return Errorf("oci: pull %q: %w", "x", Error(s.Get())); };
  const struct {
    Error err;
    std::string host;
    std::string line;
  } cases[] = {
      {wrapped(errFetchNotFound), "r.example.com",
       "remediation: verify the URL and version are correct; for cache misses with offline mode set, disable offline "
       "or rerun " + rerun},
      {wrapped(errFetchUnauthorized), "r.example.com",
       "remediation: vorlane login r.example.com (or docker login r.example.com) before re-running " + rerun},
      {wrapped(errFetchUnauthorized), "",
       "remediation: vorlane login <registry> (or docker login <registry>) before re-running " + rerun},
      {wrapped(errFetchNetworkUnreachable), "r.example.com",
       "remediation: check network connectivity to r.example.com; corporate proxies typically need HTTPS_PROXY "
       "exported"},
      {wrapped(errFetchServerError), "",
       "remediation: the registry <registry> failed; run " + rerun +
           " again once it is back, and ask its operator if it keeps failing"},
      {wrapped(errFetchInterrupted), "r.example.com",
       "remediation: run " + rerun +
           " again; if the transfer keeps breaking off, check the connection to r.example.com and any proxy or "
           "gateway between"},
      {wrapped(errFetchIntegrity), "r.example.com", "remediation: run " + repair},
      {wrapped(errCachedManifestIntegrity), "", "remediation: run " + repair},
      // Both conditions held: the first row wins, also as one of several wrapped errors.
      {Errorf("%w; %w", Error(errFetchUnauthorized.Get()), Error(errFetchNotFound.Get())), "",
       "remediation: verify the URL and version are correct; for cache misses with offline mode set, disable offline "
       "or rerun " + rerun},
      {wrapped(errBundleUnreadable), "r.example.com", ""},
      {New("something else"), "r.example.com", ""},
      {Error(), "r.example.com", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemediationNaming(c.err, c.host, rerun, repair), c.line) << c.err.Text();
}

}  // namespace
}  // namespace vorlane::oci
