#pragma once

// The local registry index: per workspace, one JSON record file per repository of each
// configured registry, a time stamp beside each host's directory, the reader of a host's index,
// the record order and the fingerprint of the trust policy the records were verified under.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/deprecation/deprecation.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/pullverify/pullverify.h"
#include "pkg/types/orderedmap.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"
#include "platform/os/time.h"
#include "platform/record/fields.h"

namespace vorlane::registryindex {

struct VersionDeprecation {
  std::string Version;
  deprecation::Marker Marker;
  // None: recorded, but honoured by nobody.
  std::shared_ptr<lockfile::VerifiedSignature> Signer;
  friend bool operator==(const VersionDeprecation& a, const VersionDeprecation& b);
};

struct PublishedVersion {
  std::string Version;
  std::string ManifestDigest;
  std::shared_ptr<lockfile::VerifiedSignature> Signer;
  std::string PublishedAt;
  std::string PublishedAtSource;  // "transparency-log" or "publisher"
  friend bool operator==(const PublishedVersion& a, const PublishedVersion& b);
};

struct Record {
  std::string URI;
  std::string Name;
  std::string Version;
  std::vector<std::string> Versions;
  std::string Kind;
  std::string Description;
  std::string Category;
  std::shared_ptr<types::OrderedMap<std::string>> Labels;
  std::string PluginType;
  std::vector<std::string> Capabilities;
  std::string ManifestDigest;
  std::string ListingDigest;
  std::vector<VersionDeprecation> Deprecations;
  std::vector<PublishedVersion> Published;

  bool CoversVersions() const;
};

struct VersionRevalidation {
  std::string Version;
  std::string Referrers;
  std::string MarkerDigest;
  std::string MarkerReferrers;
  friend bool operator==(const VersionRevalidation&, const VersionRevalidation&) = default;
};

struct Revalidation {
  std::string TrustPolicy;
  std::vector<VersionRevalidation> Versions;
  friend bool operator==(const Revalidation&, const Revalidation&) = default;
};

// One record file: the record's keys at the top level, then its revalidation.
struct RecordFile : Record {
  std::optional<registryindex::Revalidation> Revalidation;
};

struct Loaded {
  std::string Host;
  std::vector<Record> Records;
  // Absent when no record file has a revalidation.
  std::optional<std::map<std::string, Revalidation>> Revalidations;
  os::Time LastUpdated;
  bool HasTimestamp = false;
};

inline constexpr std::string_view kSourceTransparencyLog = "transparency-log";
inline constexpr std::string_view kSourcePublisher = "publisher";

// Reads a host's index under root and its cache directory; nothing partial on failure.
Result<Loaded> LoadHost(std::string_view root, std::string_view cacheDir, std::string_view host);

const Error& ErrNotBuilt();
bool IsNotBuilt(const Error& err);

// A failure that kept something from being read (as opposed to its absence).
Error Unread(Error err);
bool IsUnread(const Error& err);
// The thing is not there: the distribution client's not-found or fetch-not-found.
bool IsAbsent(const Error& err);

bool LessRecordURIVersion(const Record& a, const Record& b);
void SortRecords(std::vector<Record>& records);

// The record file's bytes: indented by two spaces, closed by a line feed.
Result<std::string> EncodeRecordFile(const RecordFile& file);

struct PublicationDate {
  std::string At;
  std::string Source;
};
// A logged signature outranks the publisher's own claim.
std::pair<PublicationDate, Error> ReadPublicationDate(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                      std::string_view reference,
                                                      const pullverify::Result* signature);

// The bytes the fingerprint is taken over, and the fingerprint.
std::string TrustPolicyFingerprintBytes(const workspaceconfig::Config& config,
                                        const workspaceconfig::RegistryConfig& policy);
std::string TrustPolicyFingerprint(const workspaceconfig::Config& config,
                                   const workspaceconfig::RegistryConfig& policy);

}  // namespace vorlane::registryindex

namespace vorlane::record {

#define VORLANE_RI vorlane::registryindex

template <>
struct Fields<VORLANE_RI::VersionDeprecation> {
  using R = VORLANE_RI::VersionDeprecation;
  static constexpr auto list = fields(field("version", &R::Version), field("marker", &R::Marker),
                                      field("signer", &R::Signer, omitempty));
};
template <>
struct Fields<VORLANE_RI::PublishedVersion> {
  using R = VORLANE_RI::PublishedVersion;
  static constexpr auto list =
      fields(field("version", &R::Version), field("manifestDigest", &R::ManifestDigest),
             field("signer", &R::Signer, omitempty), field("publishedAt", &R::PublishedAt, omitempty),
             field("publishedAtSource", &R::PublishedAtSource, omitempty));
};
template <>
struct Fields<VORLANE_RI::VersionRevalidation> {
  using R = VORLANE_RI::VersionRevalidation;
  static constexpr auto list =
      fields(field("version", &R::Version), field("referrers", &R::Referrers, omitempty),
             field("markerDigest", &R::MarkerDigest, omitempty),
             field("markerReferrers", &R::MarkerReferrers, omitempty));
};
template <>
struct Fields<VORLANE_RI::Revalidation> {
  using R = VORLANE_RI::Revalidation;
  static constexpr auto list =
      fields(field("trustPolicy", &R::TrustPolicy), field("versions", &R::Versions, omitempty));
};

// The record's keys, for the record itself and for the file that embeds it.
template <class T, class M>
constexpr M T::* registryRecordMember(M VORLANE_RI::Record::* p) {
  return p;
}

template <class T>
constexpr auto registryRecordFields() {
  using B = VORLANE_RI::Record;
#define up(p) registryRecordMember<T>(p)
  return fields(field("uri", up(&B::URI)), field("name", up(&B::Name)), field("version", up(&B::Version)),
                field("versions", up(&B::Versions), omitempty), field("kind", up(&B::Kind), omitempty),
                field("description", up(&B::Description), omitempty),
                field("category", up(&B::Category), omitempty), field("labels", up(&B::Labels), omitempty),
                field("pluginType", up(&B::PluginType), omitempty),
                field("capabilities", up(&B::Capabilities), omitempty),
                field("manifestDigest", up(&B::ManifestDigest), omitempty),
                field("listingDigest", up(&B::ListingDigest), omitempty),
                field("deprecations", up(&B::Deprecations), omitempty),
                field("published", up(&B::Published), omitempty));
#undef up
}

template <>
struct Fields<VORLANE_RI::Record> {
  static constexpr auto list = registryRecordFields<VORLANE_RI::Record>();
};
template <>
struct Fields<VORLANE_RI::RecordFile> {
  using R = VORLANE_RI::RecordFile;
  static constexpr auto list = std::tuple_cat(
      registryRecordFields<R>(), fields(field("revalidation", &R::Revalidation, omitempty)));
};

#undef VORLANE_RI

}  // namespace vorlane::record
