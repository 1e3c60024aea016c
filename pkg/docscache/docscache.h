#pragma once

// The per-user cache of published documentation bundles (gzip-compressed tar archives pulled from
// a registry), one slot per reference and version:
//
//   <cache root>/docs-bundles/<encoded reference>/<encoded version>/{blob,manifest,signatures/}
//
// A slot is written under a "~staging-*" name and renamed into place, an old one set aside under
// "~replaced-*" first, so that several processes may fill the cache at once without a lock and a
// reader never takes a half-written slot for content. A cached copy is used only when a caller's
// admission check accepts the signatures kept beside it, and its blob is checked against its
// manifest when opened. Pages are read and directories extracted without letting any member of
// the archive leave its place.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"

namespace vorlane::docscache {

// Registers the package's conditions; part of the start-up list.
void Init();

const errors::Identity& ErrNotDocsBundle();  // E0123
const errors::Identity& ErrPageNotFound();   // E0124
// The registry client's fetch-not-found (E0137): what a missing or unadmitted copy tests as.
const errors::Identity& ErrFetchNotFound();

inline constexpr std::string_view kDocsMediaType = "application/vnd.vorlane.docs.v1beta1+tar+gz";

// Caps on outside input: a bundle's bytes (pulled or read back), what the members of one page read
// or extraction decompress to, and one kept signature bundle.
inline constexpr uint64_t kMaxBundleBytes = uint64_t{1} << 30;
inline constexpr uint64_t kMaxMemberBytes = uint64_t{1} << 30;
inline constexpr uint64_t kMaxSignatureBytes = uint64_t{16} << 20;
struct Limits {
  uint64_t BundleBytes = kMaxBundleBytes;
  uint64_t MemberBytes = kMaxMemberBytes;
  uint64_t SignatureBytes = kMaxSignatureBytes;
};

// Signature bundles vouching for a pulled manifest; called once per pull.
using Verifier = std::function<Result<std::vector<Bytes>>(const os::Context& ctx, std::string_view manifestDigest)>;
// An error when a cached copy must not be used.
using AdmissionCheck = std::function<Error(std::string_view manifestDigest, const std::vector<Bytes>& signatures)>;

// A cached copy that is there but may not be used; it tests as the reason and as fetch-not-found.
class NotAdmittedError final : public ErrorNode {
 public:
  NotAdmittedError(std::string ref, std::string version, Error reason)
      : Ref(std::move(ref)), Version(std::move(version)), Reason(std::move(reason)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  std::string Ref;
  std::string Version;
  Error Reason;
};

struct PageContent {
  Bytes Content;
  std::string MIMEType;
};

// An opened and admitted copy, the whole archive in memory.
class Bundle {
 public:
  Bundle(std::string ref, std::string version, Bytes blob, Limits limits)
      : ref_(std::move(ref)), version_(std::move(version)), blob_(std::move(blob)), limits_(limits) {}

  const std::string& Ref() const { return ref_; }
  const std::string& Version() const { return version_; }
  const Bytes& Blob() const { return blob_; }

  // The first regular member named by the cleaned page name, with its MIME type.
  Result<PageContent> Page(std::string_view page) const;
  // Writes the members beneath directory into target (absent, or an empty directory); the files
  // written, slash paths relative to target, in archive order.
  Result<std::vector<std::string>> ExtractDirectory(std::string_view directory, std::string_view target) const;

 private:
  std::string ref_;
  std::string version_;
  Bytes blob_;
  Limits limits_;
};

// Pulls version (as a tag) into its slot; verifier may be empty. The slot path.
Result<std::string> ResolveAndCache(const os::Context& ctx, ocidist::ReadOnlyTarget& repository, std::string_view ref,
                                    std::string_view version, const Verifier& verifier, std::string_view cacheRoot,
                                    Limits limits = {});
// Nothing when a copy is cached and the check admits it (the blob is not read). check may be empty.
Error Admitted(std::string_view cacheRoot, std::string_view ref, std::string_view version, const AdmissionCheck& check,
               Limits limits = {});
// The cached versions of ref, in byte order.
Result<std::vector<std::string>> CachedVersions(std::string_view cacheRoot, std::string_view ref);
Result<Bundle> Open(std::string_view cacheRoot, std::string_view ref, std::string_view version, const AdmissionCheck& check,
                    Limits limits = {});
Result<PageContent> ReadPage(std::string_view cacheRoot, std::string_view ref, std::string_view version,
                             std::string_view page, const AdmissionCheck& check, Limits limits = {});

std::string DocsBundlesRoot(std::string_view cacheRoot);
bool IsSlotName(std::string_view name);

// ---- Steps, visible to the tests.

std::string mimeForPage(std::string_view page);

}  // namespace vorlane::docscache
