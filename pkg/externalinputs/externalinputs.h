#pragma once

// The bytes behind the URLs plug-ins ask the host for while they render. Every such input is pinned
// in the release's lockfile (URL, SHA-256, size); a service answers from a content-addressed store
// in the workspace cache ("inputs/sha256/<digest>"), checks what it serves against the pin, fetches
// a pinned input again when its blob is gone, and, only in the pull, acquires unpinned inputs and
// pins them. An HTTP input (https, or http to a loopback host) is named by the digest of its bytes;
// an OCI input (oci://host/repo:tag or @sha256:...) by the digest of its manifest, its blob holding
// the artifact's content.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/http/client.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::externalinputs {

// Registers the package's conditions; part of the start-up list.
void Init();

const errors::Identity& ErrSchemeNotAllowed();     // E0128
const errors::Identity& ErrAcquisitionDisabled();  // E0126
const errors::Identity& ErrDigestMismatch();       // E0127
const errors::Identity& ErrStoreCorrupt();         // E0129

// What one input may weigh, fetched or read back from the store; past it the read stops with an
// error that names the cap. Responses, blobs and pulled artifacts are outside input.
inline constexpr uint64_t kMaxInputBytes = uint64_t{1} << 30;

// The overall time limit of one HTTP fetch, body included.
inline constexpr os::Duration kHTTPTimeout = std::chrono::seconds(60);

// The one operation the plug-in host asks of an input source.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual Result<Bytes> Fetch(const os::Context& ctx, std::string_view url, std::string_view requester) = 0;
};

enum class inputKind : uint8_t { kHTTP, kOCI };

class Service final : public Fetcher {
 public:
  // Use NewRefilling or NewAcquiring.
  Service(std::string root, bool acquire, std::shared_ptr<http::Client> client, std::string heldTo,
          Error writeRefusal, std::map<std::string, lockfile::ExternalInput> records, uint64_t maxInputBytes);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // The bytes of the input: from the store, refilled against the pin, or acquired and pinned.
  Result<Bytes> Fetch(const os::Context& ctx, std::string_view url, std::string_view requester) override;

  // Copies of every pin held / of the pins this service acquired, sorted by URL (byte order).
  std::vector<lockfile::ExternalInput> Records() const;
  std::vector<lockfile::ExternalInput> AcquiredRecords() const;

  const std::string& Root() const { return root_; }

 private:
  Result<Bytes> servePinned(const os::Context& ctx, const std::string& url, inputKind kind, std::string_view requester);
  Result<Bytes> verifyStoredBlob(const std::string& url, inputKind kind, const lockfile::ExternalInput& pin, Bytes blob);
  Result<Bytes> refill(const os::Context& ctx, const std::string& url, inputKind kind, const lockfile::ExternalInput& pin);
  Result<Bytes> acquireAndPin(const os::Context& ctx, const std::string& url, inputKind kind, std::string_view requester);
  void appendProvenance(const std::string& url, std::string_view requester);
  Result<Bytes> httpGet(const os::Context& ctx, const std::string& url);
  struct pulled {
    std::string digest;  // of the manifest
    Bytes content;
  };
  Result<pulled> ociPull(const os::Context& ctx, const std::string& repository, const std::string& reference);
  std::string blobPath(std::string_view hex) const;
  Error writeBlob(std::string_view hex, const Bytes& bytes);

  const std::string root_;
  const bool acquire_;
  const std::shared_ptr<http::Client> client_;  // none while the workspace is offline
  const std::string heldTo_;
  const Error writeRefusal_;
  const uint64_t maxInputBytes_;
  // Held for the whole of each fetch: a pin and its blob change together.
  mutable std::mutex mu_;
  std::map<std::string, lockfile::ExternalInput> records_;  // guarded by mu_
  std::set<std::string> acquired_;                          // guarded by mu_
};

// A service for a build, a preview or a tool call: unpinned URLs are refused (E0126); a pinned
// input whose blob is missing is fetched again unless writeRefusal is set, which is reported
// instead. lock may be null.
std::shared_ptr<Service> NewRefilling(std::string_view workspaceRoot, std::string_view cacheDir,
                                      const lockfile::Lockfile* lock, Error writeRefusal,
                                      const workspaceconfig::Config& config,
                                      uint64_t maxInputBytes = kMaxInputBytes);
// A service for the pull: unpinned URLs are fetched, stored and pinned.
std::shared_ptr<Service> NewAcquiring(std::string_view workspaceRoot, std::string_view cacheDir,
                                      const lockfile::Lockfile* lock, const workspaceconfig::Config& config,
                                      uint64_t maxInputBytes = kMaxInputBytes);

// "<workspace root>/<cache dir>/inputs".
std::string StoreRoot(std::string_view workspaceRoot, std::string_view cacheDir);

// Remembers which URLs the fetcher beneath refused as unpinned, for the warnings that ask for a
// pull; its lock is never held across the inner fetch.
class DeclineRecorder final : public Fetcher {
 public:
  explicit DeclineRecorder(std::shared_ptr<Fetcher> inner) : inner_(std::move(inner)) {}
  Result<Bytes> Fetch(const os::Context& ctx, std::string_view url, std::string_view requester) override;
  // The refused URLs, each once, in byte order.
  std::vector<std::string> Declined() const;

 private:
  const std::shared_ptr<Fetcher> inner_;
  mutable std::mutex mu_;
  std::set<std::string> declined_;  // guarded by mu_
};

std::shared_ptr<DeclineRecorder> NewDeclineRecorder(std::shared_ptr<Fetcher> inner);

// ---- Steps, visible to the tests.

// The kind of input a URL names, or the E0128 refusal (or the parse failure).
Result<inputKind> classify(std::string_view url);

struct ociReference {
  std::string repository;  // host "/" path, without "oci://"
  std::string reference;   // a tag, or "sha256:" and 64 digits
};
Result<ociReference> parseOCIReference(std::string_view url);

// 64 characters, each a digit or "a" to "f".
bool isHexDigest(std::string_view s);

}  // namespace vorlane::externalinputs
