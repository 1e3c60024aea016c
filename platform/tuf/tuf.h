#pragma once

// A TUF 1.0 client for one repository: the trusted root from the local cache or the initial root
// the caller carries, root rotation over a bounded chain, timestamp, snapshot and targets checked
// for version, expiry, length and hashes, delegated targets searched in order, and one target
// downloaded, checked and stored in the cache. Keys are ed25519 and ECDSA P-256; signatures are
// over OLPC canonical JSON. Metadata is outside input: every download has a size bound, and
// malformed metadata is refused naming its role.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/key.h"
#include "platform/http/client.h"
#include "platform/json/value.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::tuf {

// OLPC canonical JSON (as securesystemslib's encode_canonical writes it): members sorted by key,
// no white space, only '"' and '\' escaped in strings, integers only.
Result<std::string> CanonicalJSON(const json::Value& v);

// The repository address as one file name: every byte outside [A-Za-z0-9._-] as "%XX".
std::string URLToPathSafe(std::string_view url);

// Where the client keeps a repository's trusted metadata (cacheDir/<address as a file name>)
// and its targets ("targets" below that).
std::string RepositoryDir(std::string_view cacheDir, std::string_view repositoryURL);
std::string CachedTargetPath(std::string_view cacheDir, std::string_view repositoryURL, std::string_view target);

struct Limits {
  int64_t MaxRootRotations = 32;
  int64_t MaxDelegations = 32;
  int64_t RootBytes = 512 << 10;
  int64_t TimestampBytes = 16 << 10;
  int64_t SnapshotBytes = 2 << 20;
  int64_t TargetsBytes = 5 << 20;
  int64_t TargetBytes = 16 << 20;
};

struct Settings {
  std::string RepositoryURL;  // metadata at <url>/..., targets at <url>/targets/...
  Bytes InitialRoot;          // the root trusted when the cache holds none
  std::string CacheDir;
  std::function<os::Time()> Clock;  // none: the wall clock
  std::shared_ptr<http::Client> Client;
  Limits Limit;
};

// --- Metadata ---

struct Key {
  std::string KeyType;
  std::string Scheme;
  crypto::PublicKey Public;
};

struct RoleKeys {
  std::vector<std::string> KeyIDs;
  int64_t Threshold = 0;
};

struct MetaFile {
  int64_t Version = 0;
  std::optional<int64_t> Length;
  std::map<std::string, std::string> Hashes;  // algorithm -> hex
};

struct TargetFile {
  int64_t Length = 0;
  std::map<std::string, std::string> Hashes;
};

struct DelegatedRole {
  std::string Name;
  RoleKeys Keys;
  bool Terminating = false;
  std::vector<std::string> Paths;
  std::vector<std::string> PathHashPrefixes;
};

// One metadata file as read, before its signatures are checked.
struct Metadata {
  std::string Type;  // "root", "timestamp", "snapshot", "targets"
  int64_t Version = 0;
  os::Time Expires;
  std::string SignedCanonical;  // the bytes the signatures are over
  std::vector<std::pair<std::string, Bytes>> Signatures;  // key id, signature
  // root
  bool ConsistentSnapshot = false;
  std::map<std::string, Key> Keys;  // root keys, or a targets role's delegation keys
  std::map<std::string, RoleKeys> Roles;
  // timestamp, snapshot
  std::map<std::string, MetaFile> Meta;
  // targets
  std::map<std::string, TargetFile> Targets;
  std::vector<DelegatedRole> Delegations;
  bool HasDelegations = false;
};

// Reads one metadata file of the role ("root", "timestamp", "snapshot", "targets", or a
// delegated role name read as targets); failure: "tuf: <role> metadata: ...".
Result<Metadata> ParseMetadata(std::string_view role, std::string_view bytes);

// Empty when at least threshold distinct keys of role sign md.
Error VerifySignatures(std::string_view role, const Metadata& md, const std::map<std::string, Key>& keys,
                       const RoleKeys& roleKeys);

// Whether the delegated role's paths or path-hash prefixes cover the target name.
bool DelegationCovers(const DelegatedRole& role, std::string_view target);

// --- The client ---

class Client {
 public:
  explicit Client(Settings settings) : s_(std::move(settings)) {}

  // Refreshes the top-level metadata (root chain, timestamp, snapshot, targets) and stores it.
  Error Refresh(const os::Context& ctx);
  // Refreshes, finds the target (delegations searched in order), and returns its bytes: the
  // cached copy when it matches, else a download checked by length and hashes, then stored at
  // CachedTargetPath.
  Result<Bytes> FetchTarget(const os::Context& ctx, std::string_view name);

  const Metadata* TrustedRoot() const { return root_ ? &*root_ : nullptr; }

 private:
  os::Time now() const;
  std::string metaPath(std::string_view role) const;
  Result<Bytes> download(const os::Context& ctx, const std::string& url, int64_t maxBytes, std::string_view role,
                         bool* notFound);
  Error loadRoot();
  Error updateRoot(const os::Context& ctx);
  Error updateTimestamp(const os::Context& ctx);
  Error updateSnapshot(const os::Context& ctx);
  Error updateTargets(const os::Context& ctx);
  Result<Metadata> loadDelegated(const os::Context& ctx, const std::string& name, const Metadata& parent,
                                 const RoleKeys& keys);
  Result<TargetFile> findTarget(const os::Context& ctx, std::string_view name);
  Error persist(std::string_view role, std::string_view bytes);

  Settings s_;
  std::optional<Metadata> root_, timestamp_, snapshot_, targets_;
};

}  // namespace vorlane::tuf
