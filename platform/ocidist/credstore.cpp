#include "platform/ocidist/credstore.h"

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/http/url.h"
#include "platform/json/value.h"
#include "platform/os/env.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/process.h"

namespace vorlane::ocidist {

namespace {

// How much a helper may write.
constexpr size_t kMaxHelperOutput = 1 << 20;

// The host of a key written as a URL ("https://host/v1/") or as a host.
std::string hostOfKey(std::string_view key) {
  std::string_view k = key;
  if (auto cut = strings::Cut(k, "://"); cut.found) k = cut.after;
  return std::string(strings::Cut(k, "/").before);
}

bool validHelperName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) {
      return false;
    }
  }
  return true;
}

std::string textMember(const json::Value& obj, std::string_view key, Error& err) {
  const json::Value* v = obj.Find(key);
  if (v == nullptr || v->IsNull()) return "";
  if (v->kind() != json::Value::Kind::kString) {
    err = Errorf("%q is not a string", key);
    return "";
  }
  return v->StringValue();
}

}  // namespace

std::string ServerAddressOf(std::string_view host) {
  if (host == "docker.io" || host == "registry-1.docker.io" || host == "index.docker.io") {
    return std::string(kDockerHubServerAddress);
  }
  return std::string(host);
}

std::string DefaultCredentialFile() {
  if (auto dir = os::LookupEnv("DOCKER_CONFIG"); dir && !dir->empty()) return *dir + "/config.json";
  std::string home = os::Getenv("HOME");
  if (home.empty()) return "";
  return home + "/.docker/config.json";
}

std::string HelperProgram(std::string_view name) { return "docker-credential-" + std::string(name); }

Result<CredentialStore> CredentialStore::Open(const std::string& path) {
  CredentialStore s;
  s.path_ = path;
  if (path.empty()) return s;
  auto info = os::Stat(path);
  if (!info) {
    if (Is(info.error(), os::ErrNotExist())) return s;
    return std::unexpected(info.error());
  }
  if (info->Size > static_cast<int64_t>(kMaxCredentialFileBytes)) {
    return std::unexpected(Errorf("%s is larger than %d bytes", path, kMaxCredentialFileBytes));
  }
  auto text = os::ReadTextFile(path);
  if (!text) {
    if (Is(text.error(), os::ErrNotExist())) return s;
    return std::unexpected(text.error());
  }
  // The parser's message could quote the file; only the place of the fault is kept.
  auto doc = json::Value::Parse(*text);
  if (!doc) return std::unexpected(Errorf("%s is not valid JSON", path));
  if (doc->kind() != json::Value::Kind::kObject) return std::unexpected(Errorf("%s does not hold a JSON object", path));
  Error err;
  s.credsStore_ = textMember(*doc, "credsStore", err);
  if (err) return std::unexpected(Errorf("%s: %w", path, err));
  if (!s.credsStore_.empty() && !validHelperName(s.credsStore_)) {
    return std::unexpected(Errorf("%s: \"credsStore\" names no valid helper", path));
  }
  if (const json::Value* helpers = doc->Find("credHelpers"); helpers != nullptr && !helpers->IsNull()) {
    if (helpers->kind() != json::Value::Kind::kObject) return std::unexpected(Errorf("%s: \"credHelpers\" is not an object", path));
    for (const json::Member& m : helpers->Members()) {
      if (m.Val.kind() != json::Value::Kind::kString || !validHelperName(m.Val.StringValue())) {
        return std::unexpected(Errorf("%s: \"credHelpers\" names no valid helper for an entry", path));
      }
      s.credHelpers_[m.Key] = m.Val.StringValue();
    }
  }
  if (const json::Value* auths = doc->Find("auths"); auths != nullptr && !auths->IsNull()) {
    if (auths->kind() != json::Value::Kind::kObject) return std::unexpected(Errorf("%s: \"auths\" is not an object", path));
    for (const json::Member& m : auths->Members()) {
      if (m.Val.kind() != json::Value::Kind::kObject) {
        return std::unexpected(Errorf("%s: an entry of \"auths\" is not an object", path));
      }
      entry e;
      e.auth = textMember(m.Val, "auth", err);
      e.username = textMember(m.Val, "username", err);
      e.password = textMember(m.Val, "password", err);
      e.identityToken = textMember(m.Val, "identitytoken", err);
      e.registryToken = textMember(m.Val, "registrytoken", err);
      if (err) return std::unexpected(Errorf("%s: an entry of \"auths\": %w", path, err));
      s.auths_[m.Key] = std::move(e);
    }
  }
  return s;
}

std::string CredentialStore::helperFor(std::string_view serverAddress) const {
  if (auto it = credHelpers_.find(std::string(serverAddress)); it != credHelpers_.end()) return it->second;
  std::string host = hostOfKey(serverAddress);
  for (const auto& [key, helper] : credHelpers_) {
    if (hostOfKey(key) == host) return helper;
  }
  return credsStore_;
}

const CredentialStore::entry* CredentialStore::entryFor(std::string_view serverAddress, std::string* key) const {
  if (auto it = auths_.find(std::string(serverAddress)); it != auths_.end()) {
    if (key != nullptr) *key = it->first;
    return &it->second;
  }
  // Entries written as URLs ("https://host/") serve the host too.
  std::string host = hostOfKey(serverAddress);
  for (const auto& [k, e] : auths_) {
    if (hostOfKey(k) == host) {
      if (key != nullptr) *key = k;
      return &e;
    }
  }
  return nullptr;
}

Result<Credential> CredentialStore::Get(const os::Context& ctx, std::string_view serverAddress) const {
  if (serverAddress.empty()) return Credential{};
  if (std::string helper = helperFor(serverAddress); !helper.empty()) {
    os::Command cmd;
    cmd.Program = HelperProgram(helper);
    cmd.Args = {"get"};
    cmd.Stdin = std::string(serverAddress);
    auto run = os::Run(ctx, cmd);
    if (!run) {
      if (const auto* exit = As<os::ExitError>(run.error())) {
        // The helpers' own word for "no entry".
        if (strings::Contains(exit->Result.Stdout, "credentials not found")) return Credential{};
        return std::unexpected(Errorf("%s get: %s", cmd.Program, exit->Text()));
      }
      return std::unexpected(Errorf("%s get: %w", cmd.Program, run.error()));
    }
    if (run->Stdout.size() > kMaxHelperOutput) return std::unexpected(Errorf("%s get: answer too large", cmd.Program));
    auto doc = json::Value::Parse(run->Stdout);
    if (!doc || doc->kind() != json::Value::Kind::kObject) {
      return std::unexpected(Errorf("%s get: the answer is not a JSON object", cmd.Program));
    }
    Error err;
    std::string user = textMember(*doc, "Username", err);
    std::string secret = textMember(*doc, "Secret", err);
    if (err) return std::unexpected(Errorf("%s get: %w", cmd.Program, err));
    Credential c;
    if (user == "<token>") {
      c.RefreshToken = secret;
    } else {
      c.Username = user;
      c.Password = secret;
    }
    return c;
  }
  const entry* e = entryFor(serverAddress, nullptr);
  if (e == nullptr) return Credential{};
  Credential c;
  c.RefreshToken = e->identityToken;
  c.AccessToken = e->registryToken;
  if (!e->auth.empty()) {
    auto raw = base64::StdEncoding.DecodeString(e->auth);
    if (!raw) return std::unexpected(Errorf("%s: the \"auth\" member of an entry is not base64", path_));
    std::string_view text(reinterpret_cast<const char*>(raw->data()), raw->size());
    auto cut = strings::Cut(text, ":");
    if (!cut.found) return std::unexpected(Errorf("%s: the \"auth\" member of an entry is not \"user:password\"", path_));
    c.Username = std::string(cut.before);
    c.Password = std::string(cut.after);
  } else {
    c.Username = e->username;
    c.Password = e->password;
  }
  return c;
}

Error CredentialStore::Delete(const os::Context& ctx, std::string_view serverAddress) {
  if (serverAddress.empty()) return Error();
  if (std::string helper = helperFor(serverAddress); !helper.empty()) {
    os::Command cmd;
    cmd.Program = HelperProgram(helper);
    cmd.Args = {"erase"};
    cmd.Stdin = std::string(serverAddress);
    auto run = os::Run(ctx, cmd);
    if (!run) {
      if (const auto* exit = As<os::ExitError>(run.error())) {
        if (strings::Contains(exit->Result.Stdout, "credentials not found")) return Error();
        return Errorf("%s erase: %s", cmd.Program, exit->Text());
      }
      return Errorf("%s erase: %w", cmd.Program, run.error());
    }
    return Error();
  }
  std::string key;
  if (entryFor(serverAddress, &key) == nullptr) return Error();
  auto text = os::ReadTextFile(path_);
  if (!text) return text.error();
  auto doc = json::Value::Parse(*text);
  if (!doc || doc->kind() != json::Value::Kind::kObject) return Errorf("%s is not valid JSON", path_);
  for (json::Member& m : doc->Members()) {
    if (m.Key != "auths" || m.Val.kind() != json::Value::Kind::kObject) continue;
    auto& members = m.Val.Members();
    std::erase_if(members, [&](const json::Member& a) { return a.Key == key; });
  }
  auto info = os::Stat(path_);
  uint32_t perm = info ? (info->Perm & 0777) : 0600;
  if (Error err = os::WriteFileAtomic(path_, doc->Indented() + "\n", perm)) return err;
  auths_.erase(key);
  return Error();
}

}  // namespace vorlane::ocidist
