#pragma once

// The package's own tables and helpers, shared by its files and its tests.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/slot.h"
#include "pkg/oci/bundle.h"
#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::oci {

extern errors::Slot errCacheLocationOutsideCache;
extern errors::Slot errFetchNotFound;
extern errors::Slot errFetchUnauthorized;
extern errors::Slot errFetchNetworkUnreachable;
extern errors::Slot errFetchServerError;
extern errors::Slot errFetchInterrupted;
extern errors::Slot errFetchIntegrity;
extern errors::Slot errNoContentLayer;
extern errors::Slot errRetiredMediaType;
extern errors::Slot errAmbiguousContentLayer;
extern errors::Slot errBundleNoEntityDocument;
extern errors::Slot errBundleAmbiguousEntityDocument;
extern errors::Slot errBundleUnreadable;
extern errors::Slot errPublishedArtifactNotAnEntity;
extern errors::Slot errCachedManifestIntegrity;
extern errors::Slot errSignatureBundleDigestMismatch;
extern errors::Slot errSignatureForAnotherArtifact;
extern errors::Slot errImmutableTagConflict;
extern errors::Slot errUnknownEntityKind;
extern errors::Slot errOCILocationCollision;
extern errors::Slot errReferrerDiscoveryUnavailable;
extern errors::Slot errRegistryTooBusy;

// One registration, as Init makes it.
struct conditionRow {
  errors::Slot* slot;
  std::string_view code;
  std::string_view shortCode;
  std::string_view message;
  errors::RulePlace place;
  std::string_view reason;
};
std::span<const conditionRow> conditionRows();
void registerConditions();

// Kind (exact) to the base of its media type; the publishable kinds.
using kindTable = std::map<std::string, std::string, std::less<>>;
const kindTable& kindMediaTypes();
// The version words earlier releases published under.
const std::vector<std::string>& retiredMediaTypeVersions();
inline constexpr std::string_view kMediaTypePrefix = "application/vnd.vorlane.";
inline constexpr std::string_view kCurrentVersionWord = "v1beta1";

// The replacing media type when mediaType is one of ours under a retired version word.
std::optional<std::string> retiredMediaType(std::string_view mediaType);

// "sha256:" and exactly 64 lower-case hexadecimal digits.
bool sha256Digest(std::string_view text);

// The two codes that mean the peer reset the connection (ECONNRESET and WSAECONNRESET).
const std::vector<int>& connectionResetErrors();
bool connectionReset(const Error& err);

// "carries the tag \"x\"" or "carries an empty digest".
std::string markerFault(std::string_view marker, std::string_view value);

// Whether the error is a time-out: a network error that says so, or the context's deadline.
bool timedOut(const Error& err);
// A missing basic credential, or an error answer with status 401 or 403.
bool isUnauthorized(const Error& err);

// Whether any node of the error's tree (stand-ins included) satisfies pred.
bool anyNode(const Error& err, const std::function<bool(const ErrorNode&)>& pred);

// ---- Entity layers (bundle.cpp).

struct archiveEntry {
  std::string relPath;  // slash-separated
  Bytes data;
  friend bool operator==(const archiveEntry&, const archiveEntry&) = default;
};

// What unpacking a fetched bundle may cost: decompressed bytes and entries.
inline constexpr uint64_t kMaxBundleBytes = uint64_t{256} << 20;
inline constexpr uint64_t kMaxBundleEntries = 10000;
struct bundleLimits {
  uint64_t bytes = kMaxBundleBytes;
  uint64_t entries = kMaxBundleEntries;
};

inline constexpr std::string_view kSingleDocumentName = "entity.yaml";

std::vector<std::string> entryNames(std::string_view documentPath, const std::vector<std::string>& carried);
Result<std::vector<archiveEntry>> collectArchiveEntries(std::string_view documentPath,
                                                        const std::vector<std::string>& carried,
                                                        const std::map<std::string, Bytes>& replacements);
Result<Bytes> packArchive(std::string_view documentPath, const std::vector<std::string>& carried);
Result<std::vector<archiveEntry>> archiveEntries(std::span<const uint8_t> layer, bundleLimits limits = {});
Result<EntityDocument> entityFileInBundle(std::span<const uint8_t> layer, bundleLimits limits = {});
bool declaresPublishableKind(std::span<const uint8_t> document);
// "no files at all" for a bundle without a single file, else "no entity document among " and the
// sorted root names (which may be none, when every file sits in a subdirectory).
std::string describeRootEntries(bool anyFile, const std::vector<std::string>& sortedRootNames);
std::string entriesDigest(std::vector<archiveEntry> entries);
bool publishesAlone(const std::vector<std::string>& carried);

// The "org.opencontainers.image.title" of a layer of that media type, or empty.
std::string contentTitle(std::string_view mediaType);
std::string titleStem(std::string_view mediaType);
std::string titleExtension(std::string_view mediaType);

}  // namespace vorlane::oci
