#include "platform/tuf/testing/repository.h"

#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/base/sha256.h"
#include "platform/crypto/digest.h"
#include "platform/tuf/tuf.h"

namespace vorlane::tuf::testing {

namespace {

json::Value str(std::string s) { return json::Value::String(std::move(s)); }

json::Value keyIDs(const RoleSpec& r) {
  auto a = json::Value::MakeArray();
  for (const auto& k : r.Keys) a.Items().push_back(str(k.ID));
  return a;
}

json::Value roleJSON(const RoleSpec& r) {
  auto o = json::Value::MakeObject();
  o.Put("keyids", keyIDs(r));
  o.Put("threshold", json::Value::Int(r.Threshold));
  return o;
}

std::vector<const SigningKey*> upToThreshold(const RoleSpec& r) {
  std::vector<const SigningKey*> out;
  for (const auto& k : r.Keys) {
    if (static_cast<int64_t>(out.size()) == r.Threshold) break;
    out.push_back(&k);
  }
  return out;
}

json::Value header(std::string type, int64_t version, const os::Time& expires) {
  auto o = json::Value::MakeObject();
  o.Put("_type", str(std::move(type)));
  o.Put("spec_version", str("1.0.31"));
  o.Put("version", json::Value::Int(version));
  o.Put("expires", str(os::FormatRFC3339(expires)));
  return o;
}

json::Value metaEntry(int64_t version, const std::string& bytes, std::optional<int64_t> lengthOverride, bool wrongHash) {
  auto o = json::Value::MakeObject();
  o.Put("version", json::Value::Int(version));
  o.Put("length", json::Value::Int(lengthOverride ? *lengthOverride : static_cast<int64_t>(bytes.size())));
  auto h = json::Value::MakeObject();
  h.Put("sha256", str(wrongHash ? std::string(64, '0') : sha256::HexOf(bytes)));
  o.Put("hashes", std::move(h));
  return o;
}

json::Value targetsJSON(const std::map<std::string, std::string>& files) {
  auto o = json::Value::MakeObject();
  for (const auto& [name, content] : files) {
    auto t = json::Value::MakeObject();
    t.Put("length", json::Value::Int(static_cast<int64_t>(content.size())));
    auto h = json::Value::MakeObject();
    h.Put("sha256", str(sha256::HexOf(content)));
    t.Put("hashes", std::move(h));
    o.Put(name, std::move(t));
  }
  return o;
}

}  // namespace

Result<SigningKey> NewKey(bool ecdsa) {
  auto priv = ecdsa ? crypto::GenerateECDSAP256Key() : crypto::GenerateEd25519Key();
  if (!priv) return std::unexpected(priv.error());
  auto pub = priv->Public();
  if (!pub) return std::unexpected(pub.error());
  auto o = json::Value::MakeObject();
  auto kv = json::Value::MakeObject();
  if (ecdsa) {
    auto pem = crypto::MarshalPublicKeyPEM(*pub);
    if (!pem) return std::unexpected(pem.error());
    o.Put("keytype", str("ecdsa"));
    o.Put("scheme", str("ecdsa-sha2-nistp256"));
    kv.Put("public", str(*pem));
  } else {
    auto der = pub->MarshalPKIX();
    if (!der) return std::unexpected(der.error());
    o.Put("keytype", str("ed25519"));
    o.Put("scheme", str("ed25519"));
    kv.Put("public", str(hex::EncodeToString(std::span<const uint8_t>(der->data() + der->size() - 32, 32))));
  }
  o.Put("keyval", std::move(kv));
  auto canon = CanonicalJSON(o);
  if (!canon) return std::unexpected(canon.error());
  return SigningKey{*priv, o, sha256::HexOf(*canon)};
}

Result<std::string> SignMetadata(const json::Value& signedPart, const std::vector<const SigningKey*>& keys) {
  auto canon = CanonicalJSON(signedPart);
  if (!canon) return std::unexpected(canon.error());
  auto sigs = json::Value::MakeArray();
  for (const auto* k : keys) {
    auto sig = crypto::Sign(k->Private, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(canon->data()), canon->size()));
    if (!sig) return std::unexpected(sig.error());
    auto s = json::Value::MakeObject();
    s.Put("keyid", str(k->ID));
    s.Put("sig", str(hex::EncodeToString(*sig)));
    sigs.Items().push_back(std::move(s));
  }
  auto doc = json::Value::MakeObject();
  doc.Put("signatures", std::move(sigs));
  doc.Put("signed", signedPart);
  return doc.JSON();
}

Server::Server() {
  server_ = std::make_unique<httptest::LoopbackServer>([this](http::ResponseWriter& w, const http::ServerRequest& r) {
    std::lock_guard lock(mu_);
    ++total_;
    ++hits_[r.Path];
    auto it = files_.find(r.Path);
    if (it == files_.end()) {
      w.WriteHeader(404);
      return;
    }
    w.Write(it->second);
  });
}

void Server::Put(const std::string& path, std::string body) {
  std::lock_guard lock(mu_);
  files_[path] = std::move(body);
}
void Server::Remove(const std::string& path) {
  std::lock_guard lock(mu_);
  files_.erase(path);
}
int Server::Hits(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}
int Server::Total() const {
  std::lock_guard lock(mu_);
  return total_;
}
void Server::ResetCounts() {
  std::lock_guard lock(mu_);
  hits_.clear();
  total_ = 0;
}

Result<Fixture> Fixture::Make(bool ecdsa) {
  Fixture f;
  for (RoleSpec* r : {&f.Root, &f.Timestamp, &f.Snapshot, &f.Targets}) {
    auto k = NewKey(ecdsa);
    if (!k) return std::unexpected(k.error());
    r->Keys.push_back(std::move(*k));
  }
  f.Expires = os::Time{os::WallNow().Unix + 30 * 86400, 0, 0};
  return f;
}

os::Time Fixture::expiresOf(const std::string& role) const {
  auto it = ExpiresFor.find(role);
  return it == ExpiresFor.end() ? Expires : it->second;
}

Result<std::string> Fixture::RootJSON(const std::vector<const SigningKey*>* signers) const {
  auto s = header("root", RootVersion, expiresOf("root"));
  s.Put("consistent_snapshot", json::Value::Bool(ConsistentSnapshot));
  auto keys = json::Value::MakeObject();
  for (const RoleSpec* r : {&Root, &Timestamp, &Snapshot, &Targets}) {
    for (const auto& k : r->Keys) {
      if (!keys.Find(k.ID)) keys.Put(k.ID, k.Public);
    }
  }
  s.Put("keys", std::move(keys));
  auto roles = json::Value::MakeObject();
  roles.Put("root", roleJSON(Root));
  roles.Put("timestamp", roleJSON(Timestamp));
  roles.Put("snapshot", roleJSON(Snapshot));
  roles.Put("targets", roleJSON(Targets));
  s.Put("roles", std::move(roles));
  return SignMetadata(s, signers ? *signers : upToThreshold(Root));
}

Error Fixture::PublishRoot(Server& server, const std::vector<const SigningKey*>* signers) const {
  auto root = RootJSON(signers);
  if (!root) return root.error();
  server.Put(Sprintf("/%d.root.json", RootVersion), *root);
  return nullptr;
}

Error Fixture::PublishTopLevel(Server& server) const {
  auto prefix = [&](int64_t v, const std::string& name) {
    return ConsistentSnapshot ? Sprintf("/%d.%s", v, name) : "/" + name;
  };
  auto putTargets = [&](const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) {
      std::string served = content;
      if (auto it = ServedTargetOverride.find(name); it != ServedTargetOverride.end()) served = it->second;
      std::string file = ConsistentSnapshot ? sha256::HexOf(content) + "." + name : name;
      server.Put("/targets/" + file, served);
    }
  };
  // Delegated roles first: the snapshot lists them.
  std::map<std::string, std::string> delegatedBytes;
  for (const auto& d : Delegations) {
    auto s = header("targets", d.Version, expiresOf(d.Name));
    s.Put("targets", targetsJSON(d.Targets));
    auto bytes = SignMetadata(s, upToThreshold(d.Role));
    if (!bytes) return bytes.error();
    delegatedBytes[d.Name] = *bytes;
    server.Put(prefix(d.Version, d.Name + ".json"), *bytes);
    putTargets(d.Targets);
  }
  auto t = header("targets", TargetsVersion, expiresOf("targets"));
  t.Put("targets", targetsJSON(TargetFiles));
  if (!Delegations.empty()) {
    auto dl = json::Value::MakeObject();
    auto keys = json::Value::MakeObject();
    auto roles = json::Value::MakeArray();
    for (const auto& d : Delegations) {
      for (const auto& k : d.Role.Keys) {
        if (!keys.Find(k.ID)) keys.Put(k.ID, k.Public);
      }
      auto r = roleJSON(d.Role);
      r.Put("name", str(d.Name));
      r.Put("terminating", json::Value::Bool(d.Terminating));
      auto paths = json::Value::MakeArray();
      for (const auto& p : d.Paths) paths.Items().push_back(str(p));
      r.Put("paths", std::move(paths));
      roles.Items().push_back(std::move(r));
    }
    dl.Put("keys", std::move(keys));
    dl.Put("roles", std::move(roles));
    t.Put("delegations", std::move(dl));
  }
  auto targets = SignMetadata(t, upToThreshold(Targets));
  if (!targets) return targets.error();
  server.Put(prefix(TargetsVersion, "targets.json"), *targets);
  putTargets(TargetFiles);

  auto sn = header("snapshot", SnapshotVersion, expiresOf("snapshot"));
  auto meta = json::Value::MakeObject();
  meta.Put("targets.json", metaEntry(TargetsVersion, *targets, TargetsLengthOverride, false));
  for (const auto& d : Delegations) meta.Put(d.Name + ".json", metaEntry(d.Version, delegatedBytes[d.Name], std::nullopt, false));
  sn.Put("meta", std::move(meta));
  auto snapshot = SignMetadata(sn, upToThreshold(Snapshot));
  if (!snapshot) return snapshot.error();
  server.Put(prefix(SnapshotVersion, "snapshot.json"), *snapshot);

  auto ts = header("timestamp", TimestampVersion, expiresOf("timestamp"));
  auto tmeta = json::Value::MakeObject();
  tmeta.Put("snapshot.json", metaEntry(SnapshotVersion, *snapshot, SnapshotLengthOverride, WrongSnapshotHash));
  ts.Put("meta", std::move(tmeta));
  auto timestamp = SignMetadata(ts, upToThreshold(Timestamp));
  if (!timestamp) return timestamp.error();
  server.Put("/timestamp.json", *timestamp);
  return nullptr;
}

}  // namespace vorlane::tuf::testing
