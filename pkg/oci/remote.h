#pragma once

// The client of one remote repository: handles built on the egress client with the sign-in
// layer, pulls of one content layer with every integrity check, reproducible pushes of one
// layer with their tag, the digest a push would produce, tag listing and the choice of versions
// among tags, and the verification of pulled or cached bytes against a manifest. Also the
// sign-in client every request of those handles passes through, and the check of a credential.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <map>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/http/client.h"
#include "platform/ocidist/auth.h"
#include "platform/ocidist/credstore.h"
#include "platform/ocidist/remote.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::oci {

const errors::Identity& ErrFetchUnauthorized();

struct PullResult {
  vorlane::Bytes Bytes;
  std::string Digest;         // of the manifest
  std::string MediaType;      // artifactType, else the layer's media type
  std::string ManifestBytes;  // as fetched
};

// The fields of a fetched manifest this client reads.
struct ociManifestView {
  std::string ArtifactType;
  ocidist::Descriptor Config;
  std::vector<ocidist::Descriptor> Layers;
  std::map<std::string, std::string> Annotations;
};

using RemoteRepository = std::shared_ptr<ocidist::Repository>;
using RemoteRegistry = std::shared_ptr<ocidist::Registry>;

// reference: host "/" repository, optionally ":" tag or "@" digest (no oci://).
Result<RemoteRepository> NewRemoteRepository(std::string_view reference, const std::shared_ptr<http::Client>& client);
Result<RemoteRegistry> NewRemoteRegistry(std::string_view host, const std::shared_ptr<http::Client>& client);

struct remoteHandleClient {
  bool plainHTTP = false;
  std::shared_ptr<ocidist::Doer> client;
};
Result<remoteHandleClient> remoteClient(std::string_view host, const std::shared_ptr<http::Client>& client);

// The manifest view of fetched bytes (over kMaxManifestBytes refused).
Result<ociManifestView> decodeView(std::string_view manifest);
// "*" and the dynamic type's name, for refusals that name what a target is.
std::string typeNameOf(const ocidist::ReadOnlyTarget& target);

// A manifest fetched and checked: its digest verified, retired media types refused.
struct fetchedManifest {
  std::string bytes;
  ocidist::Descriptor desc;
};
Result<fetchedManifest> fetchManifest(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference);
// The layer of the first non-empty accepted media type (the first layer when none), and the
// media type a pull reports for it.
struct chosenLayer {
  ocidist::Descriptor layer;
  std::string mediaType;
};
Result<chosenLayer> descriptorFromManifest(std::string_view manifest, const std::vector<std::string>& accepted);
// The chosen layer of a fetched manifest, fetched and held to it.
Result<PullResult> contentFromManifest(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference,
                                       fetchedManifest manifest, const std::vector<std::string>& accepted);
// desc with its annotations replaced by the title of the media type, when it has one.
ocidist::Descriptor withTitle(ocidist::Descriptor desc, std::string_view mediaType);

// Reading.
Result<PullResult> Pull(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference,
                        const std::vector<std::string>& accepted);
struct ManifestAnnotations {
  std::optional<std::map<std::string, std::string>> Annotations;
  std::string Digest;
};
Result<ManifestAnnotations> FetchManifestAnnotations(const os::Context& ctx, ocidist::ReadOnlyTarget& target,
                                                     std::string_view reference);
struct Resolved {
  std::string Digest;
  bool Found = false;
};
Result<Resolved> Resolve(const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view reference);
Result<std::vector<std::string>> ListTags(const os::Context& ctx, ocidist::ReadOnlyTarget& target);

// Writing.
using AnnotationMap = std::optional<std::map<std::string, std::string>>;
// The pause before a write step the registry failed in passing is tried again (each later pause
// doubles it), for the writes under ctx; without one, retry::BaseDelay. The write helpers share
// no settings object, so the context carries it.
os::Context WithWriteRetryPause(const os::Context& ctx, os::Duration pause);
Result<std::string> Push(const os::Context& ctx, ocidist::Target& target, std::string_view tag, std::string_view mediaType,
                         const AnnotationMap& annotations, std::span<const uint8_t> content);
Result<std::string> PushNamed(const os::Context& ctx, ocidist::Target& target, std::string_view tag,
                              std::string_view mediaType, std::string_view title, const AnnotationMap& annotations,
                              std::span<const uint8_t> content);
Result<std::string> ManifestDigest(const os::Context& ctx, std::string_view mediaType, std::span<const uint8_t> content,
                                   const AnnotationMap& annotations);
Result<std::string> ManifestDigestNamed(const os::Context& ctx, std::string_view mediaType, std::string_view title,
                                        std::span<const uint8_t> content, const AnnotationMap& annotations);
Result<ocidist::Descriptor> pushBlob(const os::Context& ctx, ocidist::Target& target, std::string_view mediaType,
                                     std::span<const uint8_t> content);
Result<ocidist::Descriptor> packManifest(const os::Context& ctx, ocidist::Target& target, std::string_view artifactType,
                                         const ocidist::PackManifestOptions& opts);
Error tagManifest(const os::Context& ctx, ocidist::Target& target, std::string_view tag, const ocidist::Descriptor& desc);

// Versions among tags (strict Semantic Versioning 2.0.0).
std::string SelectLatestVersion(const std::vector<std::string>& tags, bool includePrereleases);
std::string SelectHighestBelow(const std::vector<std::string>& tags, std::string_view bound);
bool HasAnySemverTag(const std::vector<std::string>& tags);
std::vector<std::string> SortedSemverTags(const std::vector<std::string>& tags);

// Verification.
Error VerifyContentAgainstManifest(std::string_view manifest, std::span<const uint8_t> content,
                                   const std::vector<std::string>& accepted);
Error VerifyConfigAgainstManifest(std::string_view manifest, std::span<const uint8_t> config);
Error VerifyManifestDigest(std::string_view manifest, std::string_view pinned);

// ---- Sign-in.

// nil when the registry accepts the credential.
Error VerifyCredential(const os::Context& ctx, std::string_view host, const std::shared_ptr<http::Client>& client,
                       const ocidist::Credential& credential);
bool isNotFoundResponse(const Error& err);

// The store's credential for a host-and-port, through its server address.
ocidist::CredentialFunc storeCredential(std::shared_ptr<const ocidist::CredentialStore> store);
std::shared_ptr<ocidist::Doer> signInClientFor(const std::shared_ptr<http::Client>& client, ocidist::CredentialFunc credential);

}  // namespace vorlane::oci
