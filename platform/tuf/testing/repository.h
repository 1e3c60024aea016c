#pragma once

// A TUF repository for tests: keys, metadata signed over canonical JSON, and a loopback server
// that serves the files, counts requests and lets a test change files between runs.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/crypto/key.h"
#include "platform/http/httptest/httptest.h"
#include "platform/json/value.h"
#include "platform/os/time.h"

namespace vorlane::tuf::testing {

struct SigningKey {
  crypto::PrivateKey Private;
  json::Value Public;  // the key as metadata lists it
  std::string ID;      // hex SHA-256 of its canonical JSON
};
Result<SigningKey> NewKey(bool ecdsa = false);

struct RoleSpec {
  std::vector<SigningKey> Keys;
  int64_t Threshold = 1;
};

// "signatures" over the canonical form of signedPart by each key.
Result<std::string> SignMetadata(const json::Value& signedPart, const std::vector<const SigningKey*>& keys);

struct DelegationSpec {
  std::string Name;
  RoleSpec Role;
  std::vector<std::string> Paths;
  bool Terminating = false;
  std::map<std::string, std::string> Targets;  // name -> content
  int64_t Version = 1;
};

// Serves files by path; every request is counted.
class Server {
 public:
  Server();
  std::string URL() const { return server_->URL(); }
  const Error& StartError() const { return server_->StartError(); }
  void Put(const std::string& path, std::string body);
  void Remove(const std::string& path);
  int Hits(const std::string& path) const;
  int Total() const;
  void ResetCounts();

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> hits_;
  int total_ = 0;
  std::unique_ptr<httptest::LoopbackServer> server_;
};

class Fixture {
 public:
  static Result<Fixture> Make(bool ecdsa = false);

  RoleSpec Root, Timestamp, Snapshot, Targets;
  os::Time Expires;                          // every role's, unless ExpiresFor names it
  std::map<std::string, os::Time> ExpiresFor;
  bool ConsistentSnapshot = true;
  int64_t RootVersion = 1, TimestampVersion = 1, SnapshotVersion = 1, TargetsVersion = 1;
  std::map<std::string, std::string> TargetFiles;
  std::vector<DelegationSpec> Delegations;
  // What the snapshot lists for targets.json and the timestamp for snapshot.json; none: the truth.
  std::optional<int64_t> SnapshotLengthOverride, TargetsLengthOverride;
  bool WrongSnapshotHash = false;
  std::map<std::string, std::string> ServedTargetOverride;  // name -> bytes served instead

  // The root of the current settings, signed by signers (none: the root keys up to threshold).
  Result<std::string> RootJSON(const std::vector<const SigningKey*>* signers = nullptr) const;
  // Puts "<RootVersion>.root.json" (signed by signers) on the server.
  Error PublishRoot(Server& server, const std::vector<const SigningKey*>* signers = nullptr) const;
  // Puts timestamp, snapshot, targets, the delegated roles and the target files on the server.
  Error PublishTopLevel(Server& server) const;

 private:
  os::Time expiresOf(const std::string& role) const;
};

}  // namespace vorlane::tuf::testing
