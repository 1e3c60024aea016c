#include "platform/tuf/tuf.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/pem.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::tuf {

namespace {

constexpr int kMaxDepth = 64;

void appendCanonicalString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

Error appendCanonical(std::string& out, const json::Value& v, int depth) {
  if (depth > kMaxDepth) return New("nested too deeply");
  switch (v.kind()) {
    case json::Value::Kind::kNull: out += "null"; return nullptr;
    case json::Value::Kind::kBool: out += v.BoolValue() ? "true" : "false"; return nullptr;
    case json::Value::Kind::kNumber: {
      const std::string& t = v.NumberText();
      size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
      if (i == t.size() || t.find_first_not_of("0123456789", i) != std::string::npos) {
        return Errorf("canonical JSON holds integers only, not %s", t);
      }
      out += t;
      return nullptr;
    }
    case json::Value::Kind::kString: appendCanonicalString(out, v.StringValue()); return nullptr;
    case json::Value::Kind::kArray: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : v.Items()) {
        if (!first) out.push_back(',');
        first = false;
        if (Error e = appendCanonical(out, item, depth + 1)) return e;
      }
      out.push_back(']');
      return nullptr;
    }
    case json::Value::Kind::kObject: {
      std::vector<const json::Member*> members;
      for (const auto& m : v.Members()) members.push_back(&m);
      std::sort(members.begin(), members.end(), [](const json::Member* a, const json::Member* b) { return a->Key < b->Key; });
      out.push_back('{');
      bool first = true;
      for (const auto* m : members) {
        if (!first) out.push_back(',');
        first = false;
        appendCanonicalString(out, m->Key);
        out.push_back(':');
        if (Error e = appendCanonical(out, m->Val, depth + 1)) return e;
      }
      out.push_back('}');
      return nullptr;
    }
  }
  return nullptr;
}

// --- Reading metadata fields ---

struct reader {
  std::string_view role;
  Error fail(std::string_view what) const { return Errorf("tuf: %s metadata: %s", role, what); }
};

Result<const json::Value*> member(const reader& r, const json::Value& obj, std::string_view key, json::Value::Kind kind,
                                  bool optional = false) {
  const json::Value* v = obj.Find(key);
  if (!v) {
    if (optional) return nullptr;
    return std::unexpected(r.fail(Sprintf("%q is missing", key)));
  }
  if (v->kind() != kind) return std::unexpected(r.fail(Sprintf("%q has the wrong type", key)));
  return v;
}

Result<int64_t> integer(const reader& r, const json::Value& v, std::string_view what) {
  if (v.kind() != json::Value::Kind::kNumber) return std::unexpected(r.fail(Sprintf("%s is not a number", what)));
  const std::string& t = v.NumberText();
  int64_t n = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || p != t.data() + t.size() || n < 0) {
    return std::unexpected(r.fail(Sprintf("%s is not a non-negative integer: %s", what, t)));
  }
  return n;
}

Result<std::map<std::string, std::string>> hashes(const reader& r, const json::Value& v) {
  std::map<std::string, std::string> out;
  for (const auto& m : v.Members()) {
    if (m.Val.kind() != json::Value::Kind::kString) return std::unexpected(r.fail("a hash is not text"));
    out[m.Key] = m.Val.StringValue();
  }
  return out;
}

// An ed25519 public key in its raw 32 bytes, as SubjectPublicKeyInfo.
Result<crypto::PublicKey> ed25519FromRaw(std::span<const uint8_t> raw) {
  static constexpr uint8_t kPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  if (raw.size() != 32) return std::unexpected(New("an ed25519 key is 32 bytes"));
  Bytes der(std::begin(kPrefix), std::end(kPrefix));
  der.insert(der.end(), raw.begin(), raw.end());
  return crypto::ParsePKIXPublicKey(der);
}

Result<Key> readKey(const reader& r, const json::Value& v) {
  if (v.kind() != json::Value::Kind::kObject) return std::unexpected(r.fail("a key is not an object"));
  auto kt = member(r, v, "keytype", json::Value::Kind::kString);
  if (!kt) return std::unexpected(kt.error());
  auto sc = member(r, v, "scheme", json::Value::Kind::kString);
  if (!sc) return std::unexpected(sc.error());
  auto kv = member(r, v, "keyval", json::Value::Kind::kObject);
  if (!kv) return std::unexpected(kv.error());
  auto pub = member(r, **kv, "public", json::Value::Kind::kString);
  if (!pub) return std::unexpected(pub.error());
  const std::string& type = (*kt)->StringValue();
  const std::string& scheme = (*sc)->StringValue();
  const std::string& text = (*pub)->StringValue();
  if (type == "ed25519" && scheme == "ed25519") {
    auto raw = hex::DecodeString(text);
    if (!raw) return std::unexpected(r.fail(Sprintf("an ed25519 key is not hexadecimal: %v", raw.error())));
    auto key = ed25519FromRaw(*raw);
    if (!key) return std::unexpected(r.fail(Sprintf("an ed25519 key does not read: %v", key.error())));
    return Key{type, scheme, *key};
  }
  if ((type == "ecdsa" || type == "ecdsa-sha2-nistp256") && scheme == "ecdsa-sha2-nistp256") {
    auto key = crypto::ParsePublicKeyPEM(text);
    if (!key || key->Type() != crypto::KeyType::kECDSA || key->CurveName() != "P-256") {
      return std::unexpected(r.fail("an ECDSA key is not a P-256 public key in PEM"));
    }
    return Key{type, scheme, *key};
  }
  return std::unexpected(r.fail(Sprintf("key type %q with scheme %q is not supported", type, scheme)));
}

Result<std::map<std::string, Key>> readKeys(const reader& r, const json::Value& v) {
  std::map<std::string, Key> out;
  for (const auto& m : v.Members()) {
    auto k = readKey(r, m.Val);
    // A key of a type this client does not know is left out: it cannot count towards a threshold.
    if (!k) continue;
    out.emplace(m.Key, std::move(*k));
  }
  return out;
}

Result<RoleKeys> readRoleKeys(const reader& r, const json::Value& v) {
  RoleKeys out;
  auto ids = member(r, v, "keyids", json::Value::Kind::kArray);
  if (!ids) return std::unexpected(ids.error());
  for (const auto& id : (*ids)->Items()) {
    if (id.kind() != json::Value::Kind::kString) return std::unexpected(r.fail("a key id is not text"));
    out.KeyIDs.push_back(id.StringValue());
  }
  auto th = member(r, v, "threshold", json::Value::Kind::kNumber);
  if (!th) return std::unexpected(th.error());
  auto n = integer(r, **th, "threshold");
  if (!n) return std::unexpected(n.error());
  if (*n < 1) return std::unexpected(r.fail("a threshold is below 1"));
  out.Threshold = *n;
  return out;
}

Result<MetaFile> readMetaFile(const reader& r, const json::Value& v) {
  if (v.kind() != json::Value::Kind::kObject) return std::unexpected(r.fail("a meta entry is not an object"));
  MetaFile out;
  auto ver = member(r, v, "version", json::Value::Kind::kNumber);
  if (!ver) return std::unexpected(ver.error());
  auto n = integer(r, **ver, "version");
  if (!n) return std::unexpected(n.error());
  out.Version = *n;
  auto len = member(r, v, "length", json::Value::Kind::kNumber, true);
  if (!len) return std::unexpected(len.error());
  if (*len) {
    auto l = integer(r, **len, "length");
    if (!l) return std::unexpected(l.error());
    out.Length = *l;
  }
  auto hs = member(r, v, "hashes", json::Value::Kind::kObject, true);
  if (!hs) return std::unexpected(hs.error());
  if (*hs) {
    auto h = hashes(r, **hs);
    if (!h) return std::unexpected(h.error());
    out.Hashes = std::move(*h);
  }
  return out;
}

std::optional<crypto::Hash> hashOf(std::string_view name) {
  if (name == "sha256") return crypto::Hash::kSHA256;
  if (name == "sha512") return crypto::Hash::kSHA512;
  if (name == "sha384") return crypto::Hash::kSHA384;
  return std::nullopt;
}

// Every hash of a known algorithm must match, and at least one must be known.
Error checkHashes(std::string_view what, const std::map<std::string, std::string>& want, std::span<const uint8_t> data) {
  bool known = false;
  for (const auto& [alg, hexDigest] : want) {
    auto h = hashOf(alg);
    if (!h) continue;
    known = true;
    auto sum = crypto::Sum(*h, data);
    if (!sum) return Errorf("tuf: %s: %w", what, sum.error());
    if (hex::EncodeToString(*sum) != hexDigest) return Errorf("tuf: %s: the %s hash does not match", what, alg);
  }
  if (!known) return Errorf("tuf: %s: no hash of a known algorithm", what);
  return nullptr;
}

std::string_view toView(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Shell-style wildcards within one path segment.
bool matchSegment(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A pattern matches a name of as many segments, each segment matched on its own: "*" never
// crosses a "/".
bool matchPattern(std::string_view pattern, std::string_view name) {
  while (true) {
    size_t ps = pattern.find('/'), ns = name.find('/');
    if ((ps == std::string_view::npos) != (ns == std::string_view::npos)) return false;
    if (!matchSegment(pattern.substr(0, ps), name.substr(0, ns))) return false;
    if (ps == std::string_view::npos) return true;
    pattern.remove_prefix(ps + 1);
    name.remove_prefix(ns + 1);
  }
}

}  // namespace

Result<std::string> CanonicalJSON(const json::Value& v) {
  std::string out;
  if (Error e = appendCanonical(out, v, 0)) return std::unexpected(e);
  return out;
}

std::string URLToPathSafe(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string RepositoryDir(std::string_view cacheDir, std::string_view repositoryURL) {
  return os::filepath::Join({cacheDir, URLToPathSafe(repositoryURL)});
}

std::string CachedTargetPath(std::string_view cacheDir, std::string_view repositoryURL, std::string_view target) {
  return os::filepath::Join({cacheDir, URLToPathSafe(repositoryURL), "targets", target});
}

Result<Metadata> ParseMetadata(std::string_view role, std::string_view bytes) {
  reader r{role};
  auto doc = json::Value::Parse(bytes, kMaxDepth);
  if (!doc) return std::unexpected(r.fail(Sprintf("not JSON: %v", doc.error())));
  if (doc->kind() != json::Value::Kind::kObject) return std::unexpected(r.fail("not an object"));
  auto sigs = member(r, *doc, "signatures", json::Value::Kind::kArray);
  if (!sigs) return std::unexpected(sigs.error());
  auto sgn = member(r, *doc, "signed", json::Value::Kind::kObject);
  if (!sgn) return std::unexpected(sgn.error());
  const json::Value& s = **sgn;

  Metadata md;
  for (const auto& sig : (*sigs)->Items()) {
    if (sig.kind() != json::Value::Kind::kObject) return std::unexpected(r.fail("a signature is not an object"));
    auto id = member(r, sig, "keyid", json::Value::Kind::kString);
    if (!id) return std::unexpected(id.error());
    auto val = member(r, sig, "sig", json::Value::Kind::kString);
    if (!val) return std::unexpected(val.error());
    auto raw = hex::DecodeString((*val)->StringValue());
    if (!raw) return std::unexpected(r.fail("a signature is not hexadecimal"));
    md.Signatures.emplace_back((*id)->StringValue(), std::move(*raw));
  }
  auto canon = CanonicalJSON(s);
  if (!canon) return std::unexpected(r.fail(canon.error().Text()));
  md.SignedCanonical = std::move(*canon);

  auto type = member(r, s, "_type", json::Value::Kind::kString);
  if (!type) return std::unexpected(type.error());
  md.Type = (*type)->StringValue();
  bool topLevel = role == "root" || role == "timestamp" || role == "snapshot" || role == "targets";
  std::string want = topLevel ? std::string(role) : "targets";
  if (md.Type != want) return std::unexpected(r.fail(Sprintf("its type is %q, want %q", md.Type, want)));
  auto spec = member(r, s, "spec_version", json::Value::Kind::kString);
  if (!spec) return std::unexpected(spec.error());
  std::string_view sv = (*spec)->StringValue();
  if (sv.substr(0, sv.find('.')) != "1") return std::unexpected(r.fail(Sprintf("spec version %q is not 1.x", sv)));
  auto ver = member(r, s, "version", json::Value::Kind::kNumber);
  if (!ver) return std::unexpected(ver.error());
  auto v = integer(r, **ver, "version");
  if (!v) return std::unexpected(v.error());
  if (*v < 1) return std::unexpected(r.fail("version is below 1"));
  md.Version = *v;
  auto exp = member(r, s, "expires", json::Value::Kind::kString);
  if (!exp) return std::unexpected(exp.error());
  auto t = os::ParseRFC3339((*exp)->StringValue());
  if (!t) return std::unexpected(r.fail(Sprintf("expires does not read: %v", t.error())));
  md.Expires = *t;

  if (md.Type == "root") {
    auto cs = member(r, s, "consistent_snapshot", json::Value::Kind::kBool, true);
    if (!cs) return std::unexpected(cs.error());
    md.ConsistentSnapshot = *cs && (*cs)->BoolValue();
    auto keys = member(r, s, "keys", json::Value::Kind::kObject);
    if (!keys) return std::unexpected(keys.error());
    auto k = readKeys(r, **keys);
    if (!k) return std::unexpected(k.error());
    md.Keys = std::move(*k);
    auto roles = member(r, s, "roles", json::Value::Kind::kObject);
    if (!roles) return std::unexpected(roles.error());
    for (const auto& m : (*roles)->Members()) {
      if (m.Val.kind() != json::Value::Kind::kObject) return std::unexpected(r.fail("a role is not an object"));
      auto rk = readRoleKeys(r, m.Val);
      if (!rk) return std::unexpected(rk.error());
      md.Roles[m.Key] = std::move(*rk);
    }
    for (std::string_view need : {"root", "timestamp", "snapshot", "targets"}) {
      if (!md.Roles.contains(std::string(need))) return std::unexpected(r.fail(Sprintf("role %q is missing", need)));
    }
  } else if (md.Type == "timestamp" || md.Type == "snapshot") {
    auto meta = member(r, s, "meta", json::Value::Kind::kObject);
    if (!meta) return std::unexpected(meta.error());
    for (const auto& m : (*meta)->Members()) {
      auto mf = readMetaFile(r, m.Val);
      if (!mf) return std::unexpected(mf.error());
      md.Meta[m.Key] = std::move(*mf);
    }
    if (md.Type == "timestamp" && (md.Meta.size() != 1 || !md.Meta.contains("snapshot.json"))) {
      return std::unexpected(r.fail("meta must name snapshot.json alone"));
    }
  } else {
    auto targets = member(r, s, "targets", json::Value::Kind::kObject);
    if (!targets) return std::unexpected(targets.error());
    for (const auto& m : (*targets)->Members()) {
      if (m.Val.kind() != json::Value::Kind::kObject) return std::unexpected(r.fail("a target is not an object"));
      TargetFile tf;
      auto len = member(r, m.Val, "length", json::Value::Kind::kNumber);
      if (!len) return std::unexpected(len.error());
      auto l = integer(r, **len, "length");
      if (!l) return std::unexpected(l.error());
      tf.Length = *l;
      auto hs = member(r, m.Val, "hashes", json::Value::Kind::kObject);
      if (!hs) return std::unexpected(hs.error());
      auto h = hashes(r, **hs);
      if (!h) return std::unexpected(h.error());
      tf.Hashes = std::move(*h);
      md.Targets[m.Key] = std::move(tf);
    }
    auto dl = member(r, s, "delegations", json::Value::Kind::kObject, true);
    if (!dl) return std::unexpected(dl.error());
    if (*dl) {
      md.HasDelegations = true;
      auto keys = member(r, **dl, "keys", json::Value::Kind::kObject);
      if (!keys) return std::unexpected(keys.error());
      auto k = readKeys(r, **keys);
      if (!k) return std::unexpected(k.error());
      md.Keys = std::move(*k);
      auto roles = member(r, **dl, "roles", json::Value::Kind::kArray);
      if (!roles) return std::unexpected(roles.error());
      for (const auto& rv : (*roles)->Items()) {
        if (rv.kind() != json::Value::Kind::kObject) return std::unexpected(r.fail("a delegated role is not an object"));
        DelegatedRole d;
        auto name = member(r, rv, "name", json::Value::Kind::kString);
        if (!name) return std::unexpected(name.error());
        d.Name = (*name)->StringValue();
        // The name becomes a file name in the cache and a URL path segment.
        if (d.Name.empty() || d.Name.find_first_of("/\\") != std::string::npos || d.Name == "." || d.Name == ".." ||
            d.Name == "root" || d.Name == "timestamp" || d.Name == "snapshot" || d.Name == "targets") {
          return std::unexpected(r.fail(Sprintf("delegated role name %q is not allowed", d.Name)));
        }
        auto rk = readRoleKeys(r, rv);
        if (!rk) return std::unexpected(rk.error());
        d.Keys = std::move(*rk);
        auto term = member(r, rv, "terminating", json::Value::Kind::kBool, true);
        if (!term) return std::unexpected(term.error());
        d.Terminating = *term && (*term)->BoolValue();
        auto paths = member(r, rv, "paths", json::Value::Kind::kArray, true);
        if (!paths) return std::unexpected(paths.error());
        auto prefixes = member(r, rv, "path_hash_prefixes", json::Value::Kind::kArray, true);
        if (!prefixes) return std::unexpected(prefixes.error());
        if ((*paths != nullptr) == (*prefixes != nullptr)) {
          return std::unexpected(r.fail("a delegated role needs exactly one of paths and path_hash_prefixes"));
        }
        for (const auto* list : {*paths, *prefixes}) {
          if (!list) continue;
          for (const auto& p : list->Items()) {
            if (p.kind() != json::Value::Kind::kString) return std::unexpected(r.fail("a delegated path is not text"));
            (list == *paths ? d.Paths : d.PathHashPrefixes).push_back(p.StringValue());
          }
        }
        md.Delegations.push_back(std::move(d));
      }
    }
  }
  return md;
}

Error VerifySignatures(std::string_view role, const Metadata& md, const std::map<std::string, Key>& keys,
                       const RoleKeys& roleKeys) {
  std::set<std::string> allowed(roleKeys.KeyIDs.begin(), roleKeys.KeyIDs.end());
  std::set<std::string> good;
  // One key listed under several ids still counts once towards the threshold.
  std::set<Bytes> goodKeys;
  std::string_view msg = md.SignedCanonical;
  std::span<const uint8_t> message(reinterpret_cast<const uint8_t*>(msg.data()), msg.size());
  for (const auto& [id, sig] : md.Signatures) {
    if (!allowed.contains(id) || good.contains(id)) continue;
    auto k = keys.find(id);
    if (k == keys.end()) continue;
    auto der = k->second.Public.MarshalPKIX();
    if (!der || goodKeys.contains(*der)) continue;
    if (!crypto::Verify(k->second.Public, message, sig)) {
      good.insert(id);
      goodKeys.insert(*der);
    }
  }
  if (static_cast<int64_t>(good.size()) < roleKeys.Threshold) {
    return Errorf("tuf: %s metadata: %d of the %d signatures needed verify", role, static_cast<int64_t>(good.size()),
                  roleKeys.Threshold);
  }
  return nullptr;
}

bool DelegationCovers(const DelegatedRole& role, std::string_view target) {
  for (const auto& p : role.Paths) {
    if (matchPattern(p, target)) return true;
  }
  if (!role.PathHashPrefixes.empty()) {
    auto sum = crypto::SumHex(crypto::Hash::kSHA256, target);
    if (!sum) return false;
    for (const auto& prefix : role.PathHashPrefixes) {
      if (sum->starts_with(prefix)) return true;
    }
  }
  return false;
}

// --- Client ---

os::Time Client::now() const { return s_.Clock ? s_.Clock() : os::WallNow(); }

std::string Client::metaPath(std::string_view role) const {
  return os::filepath::Join({RepositoryDir(s_.CacheDir, s_.RepositoryURL), std::string(role) + ".json"});
}

Error Client::persist(std::string_view role, std::string_view bytes) {
  std::string dir = RepositoryDir(s_.CacheDir, s_.RepositoryURL);
  if (Error e = os::MkdirAll(dir, 0755)) return Errorf("tuf: store %s metadata: %w", role, e);
  if (Error e = os::WriteFileAtomic(metaPath(role), bytes, 0644)) return Errorf("tuf: store %s metadata: %w", role, e);
  return nullptr;
}

Result<Bytes> Client::download(const os::Context& ctx, const std::string& url, int64_t maxBytes, std::string_view role,
                               bool* notFound) {
  if (!s_.Client) return std::unexpected(Errorf("tuf: %s: no HTTP client", role));
  auto resp = s_.Client->Get(ctx, url);
  if (!resp) return std::unexpected(Errorf("tuf: download %s: %w", role, resp.error()));
  if (notFound && (resp->StatusCode == 404 || resp->StatusCode == 403)) {
    *notFound = true;
    return Bytes{};
  }
  if (resp->StatusCode != 200) return std::unexpected(Errorf("tuf: download %s: %s answered %s", role, url, resp->Status));
  if (resp->ContentLength > maxBytes) {
    return std::unexpected(Errorf("tuf: download %s: %d bytes is over the bound of %d", role, resp->ContentLength, maxBytes));
  }
  auto body = http::ReadAll(*resp->Body, static_cast<uint64_t>(maxBytes));
  if (!body) return std::unexpected(Errorf("tuf: download %s: %w", role, body.error()));
  return Bytes(body->begin(), body->end());
}

Error Client::loadRoot() {
  Bytes bytes;
  bool fromCache = false;
  if (auto cached = os::ReadFile(metaPath("root")); cached) {
    bytes = std::move(*cached);
    fromCache = true;
  } else if (!Is(cached.error(), os::ErrNotExist())) {
    return Errorf("tuf: read the trusted root: %w", cached.error());
  } else {
    if (s_.InitialRoot.empty()) return New("tuf: no trusted root: the cache holds none and no initial root is set");
    bytes = s_.InitialRoot;
  }
  auto md = ParseMetadata("root", toView(bytes));
  if (!md) return md.error();
  // The first root is trusted as given, but must at least sign itself.
  if (Error e = VerifySignatures("root", *md, md->Keys, md->Roles.at("root"))) return e;
  root_ = std::move(*md);
  // The initial root becomes the cached one, so that later runs start from the cache.
  if (!fromCache) return persist("root", toView(bytes));
  return nullptr;
}

Error Client::updateRoot(const os::Context& ctx) {
  int64_t start = root_->Version;
  const RoleKeys oldTimestamp = root_->Roles.at("timestamp"), oldSnapshot = root_->Roles.at("snapshot");
  for (int64_t i = 0; i < s_.Limit.MaxRootRotations; ++i) {
    int64_t next = root_->Version + 1;
    bool notFound = false;
    auto bytes = download(ctx, Sprintf("%s/%d.root.json", s_.RepositoryURL, next), s_.Limit.RootBytes, "root", &notFound);
    if (!bytes) return bytes.error();
    if (notFound) break;
    auto md = ParseMetadata("root", toView(*bytes));
    if (!md) return md.error();
    if (Error e = VerifySignatures("root", *md, root_->Keys, root_->Roles.at("root"))) {
      return Errorf("tuf: root version %d is not signed by the trusted root: %w", next, e);
    }
    if (Error e = VerifySignatures("root", *md, md->Keys, md->Roles.at("root"))) {
      return Errorf("tuf: root version %d is not signed by its own keys: %w", next, e);
    }
    if (md->Version != next) return Errorf("tuf: root metadata: version %d where %d was expected", md->Version, next);
    root_ = std::move(*md);
    if (Error e = persist("root", toView(*bytes))) return e;
  }
  if (!(now() < root_->Expires)) return Errorf("tuf: root metadata: expired at %s", os::FormatRFC3339(root_->Expires));
  auto sameKeys = [](const RoleKeys& a, const RoleKeys& b) { return a.KeyIDs == b.KeyIDs && a.Threshold == b.Threshold; };
  if (root_->Version != start && (!sameKeys(oldTimestamp, root_->Roles.at("timestamp")) ||
                                  !sameKeys(oldSnapshot, root_->Roles.at("snapshot")))) {
    // New timestamp or snapshot keys may have been rotated in to recover from a compromise: the
    // versions trusted under the old keys no longer bind.
    for (std::string_view role : {"timestamp", "snapshot"}) (void)os::Remove(metaPath(role));
  }
  return nullptr;
}

namespace {
// The trusted copy of a role from the cache, when it still verifies; none otherwise.
std::optional<Metadata> cachedRole(const std::string& path, std::string_view role, const std::map<std::string, Key>& keys,
                                   const RoleKeys& roleKeys) {
  auto bytes = os::ReadFile(path);
  if (!bytes) return std::nullopt;
  auto md = ParseMetadata(role, toView(*bytes));
  if (!md || VerifySignatures(role, *md, keys, roleKeys)) return std::nullopt;
  return std::move(*md);
}
}  // namespace

Error Client::updateTimestamp(const os::Context& ctx) {
  auto old = cachedRole(metaPath("timestamp"), "timestamp", root_->Keys, root_->Roles.at("timestamp"));
  auto bytes = download(ctx, s_.RepositoryURL + "/timestamp.json", s_.Limit.TimestampBytes, "timestamp", nullptr);
  if (!bytes) return bytes.error();
  auto md = ParseMetadata("timestamp", toView(*bytes));
  if (!md) return md.error();
  if (Error e = VerifySignatures("timestamp", *md, root_->Keys, root_->Roles.at("timestamp"))) return e;
  if (old) {
    if (md->Version < old->Version) {
      return Errorf("tuf: timestamp metadata: version %d rolls back the trusted version %d", md->Version, old->Version);
    }
    if (md->Meta.at("snapshot.json").Version < old->Meta.at("snapshot.json").Version) {
      return Errorf("tuf: timestamp metadata: snapshot version %d rolls back the trusted version %d",
                    md->Meta.at("snapshot.json").Version, old->Meta.at("snapshot.json").Version);
    }
  }
  if (!(now() < md->Expires)) return Errorf("tuf: timestamp metadata: expired at %s", os::FormatRFC3339(md->Expires));
  if (old && old->Version == md->Version) {
    timestamp_ = std::move(old);
    return nullptr;
  }
  timestamp_ = std::move(*md);
  return persist("timestamp", toView(*bytes));
}

Error Client::updateSnapshot(const os::Context& ctx) {
  const MetaFile& want = timestamp_->Meta.at("snapshot.json");
  auto old = cachedRole(metaPath("snapshot"), "snapshot", root_->Keys, root_->Roles.at("snapshot"));
  if (old && old->Version == want.Version && now() < old->Expires) {
    snapshot_ = std::move(old);
    return nullptr;
  }
  std::string url = root_->ConsistentSnapshot ? Sprintf("%s/%d.snapshot.json", s_.RepositoryURL, want.Version)
                                              : s_.RepositoryURL + "/snapshot.json";
  int64_t bound = want.Length ? std::min(*want.Length, s_.Limit.SnapshotBytes) : s_.Limit.SnapshotBytes;
  auto bytes = download(ctx, url, bound, "snapshot", nullptr);
  if (!bytes) return bytes.error();
  if (want.Length && static_cast<int64_t>(bytes->size()) != *want.Length) {
    return Errorf("tuf: snapshot metadata: %d bytes where the timestamp says %d", static_cast<int64_t>(bytes->size()),
                  *want.Length);
  }
  if (!want.Hashes.empty()) {
    if (Error e = checkHashes("snapshot metadata", want.Hashes, *bytes)) return e;
  }
  auto md = ParseMetadata("snapshot", toView(*bytes));
  if (!md) return md.error();
  if (Error e = VerifySignatures("snapshot", *md, root_->Keys, root_->Roles.at("snapshot"))) return e;
  if (md->Version != want.Version) {
    return Errorf("tuf: snapshot metadata: version %d where the timestamp names %d", md->Version, want.Version);
  }
  if (old) {
    for (const auto& [name, mf] : old->Meta) {
      auto it = md->Meta.find(name);
      if (it == md->Meta.end()) return Errorf("tuf: snapshot metadata: %s is no longer listed", name);
      if (it->second.Version < mf.Version) {
        return Errorf("tuf: snapshot metadata: %s version %d rolls back the trusted version %d", name, it->second.Version,
                      mf.Version);
      }
    }
  }
  if (!(now() < md->Expires)) return Errorf("tuf: snapshot metadata: expired at %s", os::FormatRFC3339(md->Expires));
  snapshot_ = std::move(*md);
  return persist("snapshot", toView(*bytes));
}

Result<Metadata> Client::loadDelegated(const os::Context& ctx, const std::string& name, const Metadata& parent,
                                       const RoleKeys& keys) {
  auto it = snapshot_->Meta.find(name + ".json");
  if (it == snapshot_->Meta.end()) return std::unexpected(Errorf("tuf: snapshot metadata does not list %s.json", name));
  const MetaFile& want = it->second;
  auto old = cachedRole(metaPath(name), name, parent.Keys, keys);
  if (old && old->Version == want.Version && now() < old->Expires) return std::move(*old);
  std::string url = root_->ConsistentSnapshot ? Sprintf("%s/%d.%s.json", s_.RepositoryURL, want.Version, name)
                                              : Sprintf("%s/%s.json", s_.RepositoryURL, name);
  int64_t bound = want.Length ? std::min(*want.Length, s_.Limit.TargetsBytes) : s_.Limit.TargetsBytes;
  auto bytes = download(ctx, url, bound, name, nullptr);
  if (!bytes) return std::unexpected(bytes.error());
  if (want.Length && static_cast<int64_t>(bytes->size()) != *want.Length) {
    return std::unexpected(Errorf("tuf: %s metadata: %d bytes where the snapshot says %d", name,
                                  static_cast<int64_t>(bytes->size()), *want.Length));
  }
  if (!want.Hashes.empty()) {
    if (Error e = checkHashes(name + " metadata", want.Hashes, *bytes)) return std::unexpected(e);
  }
  auto md = ParseMetadata(name, toView(*bytes));
  if (!md) return std::unexpected(md.error());
  if (Error e = VerifySignatures(name, *md, parent.Keys, keys)) return std::unexpected(e);
  if (md->Version != want.Version) {
    return std::unexpected(
        Errorf("tuf: %s metadata: version %d where the snapshot names %d", name, md->Version, want.Version));
  }
  if (!(now() < md->Expires)) {
    return std::unexpected(Errorf("tuf: %s metadata: expired at %s", name, os::FormatRFC3339(md->Expires)));
  }
  if (Error e = persist(name, toView(*bytes))) return std::unexpected(e);
  return std::move(*md);
}

Error Client::updateTargets(const os::Context& ctx) {
  // Top-level targets are signed by the root's targets keys.
  Metadata holder;
  holder.Keys = root_->Keys;
  auto md = loadDelegated(ctx, "targets", holder, root_->Roles.at("targets"));
  if (!md) return md.error();
  targets_ = std::move(*md);
  return nullptr;
}

Error Client::Refresh(const os::Context& ctx) {
  root_.reset();
  timestamp_.reset();
  snapshot_.reset();
  targets_.reset();
  if (s_.RepositoryURL.empty()) return New("tuf: no repository address is set");
  if (Error e = loadRoot()) return e;
  if (Error e = updateRoot(ctx)) return e;
  if (Error e = updateTimestamp(ctx)) return e;
  if (Error e = updateSnapshot(ctx)) return e;
  return updateTargets(ctx);
}

Result<TargetFile> Client::findTarget(const os::Context& ctx, std::string_view name) {
  // Pre-order depth-first search over the delegations, in their listed order.
  struct item {
    std::string role;
    Metadata md;
  };
  std::vector<item> stack{{"targets", *targets_}};
  std::set<std::string> visited;
  int64_t visits = 0;
  while (!stack.empty()) {
    item cur = std::move(stack.back());
    stack.pop_back();
    if (visited.contains(cur.role)) continue;
    visited.insert(cur.role);
    if (auto it = cur.md.Targets.find(std::string(name)); it != cur.md.Targets.end()) return it->second;
    std::vector<item> children;
    for (const auto& d : cur.md.Delegations) {
      if (!DelegationCovers(d, name)) continue;
      if (++visits > s_.Limit.MaxDelegations) {
        return std::unexpected(Errorf("tuf: target %q: more than %d delegations searched", name, s_.Limit.MaxDelegations));
      }
      auto child = loadDelegated(ctx, d.Name, cur.md, d.Keys);
      if (!child) return std::unexpected(child.error());
      children.push_back({d.Name, std::move(*child)});
      if (d.Terminating) break;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
  return std::unexpected(Errorf("tuf: target %q is not named by the repository", name));
}

Result<Bytes> Client::FetchTarget(const os::Context& ctx, std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos || name.starts_with('/')) {
    return std::unexpected(Errorf("tuf: target name %q is not allowed", name));
  }
  if (Error e = Refresh(ctx)) return std::unexpected(e);
  auto info = findTarget(ctx, name);
  if (!info) return std::unexpected(info.error());
  if (info->Length > s_.Limit.TargetBytes) {
    return std::unexpected(Errorf("tuf: target %q: %d bytes is over the bound of %d", name, info->Length, s_.Limit.TargetBytes));
  }
  std::string what = Sprintf("target %q", name);
  std::string path = CachedTargetPath(s_.CacheDir, s_.RepositoryURL, name);
  if (auto cached = os::ReadFile(path);
      cached && static_cast<int64_t>(cached->size()) == info->Length && !checkHashes(what, info->Hashes, *cached)) {
    return std::move(*cached);
  }
  std::string file(name);
  if (root_->ConsistentSnapshot) {
    auto h = info->Hashes.find("sha256");
    if (h == info->Hashes.end()) h = info->Hashes.begin();
    if (h == info->Hashes.end()) return std::unexpected(Errorf("tuf: %s: no hash to name it by", what));
    auto slash = file.rfind('/');
    std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    file.insert(at, h->second + ".");
  }
  auto bytes = download(ctx, s_.RepositoryURL + "/targets/" + file, info->Length, what, nullptr);
  if (!bytes) return std::unexpected(bytes.error());
  if (static_cast<int64_t>(bytes->size()) != info->Length) {
    return std::unexpected(Errorf("tuf: %s: %d bytes where the metadata says %d", what, static_cast<int64_t>(bytes->size()),
                                  info->Length));
  }
  if (Error e = checkHashes(what, info->Hashes, *bytes)) return std::unexpected(e);
  if (Error e = os::MkdirAll(os::filepath::Dir(path), 0755)) return std::unexpected(Errorf("tuf: store %s: %w", what, e));
  if (Error e = os::WriteFileAtomic(path, toView(*bytes), 0644)) return std::unexpected(Errorf("tuf: store %s: %w", what, e));
  return std::move(*bytes);
}

}  // namespace vorlane::tuf
