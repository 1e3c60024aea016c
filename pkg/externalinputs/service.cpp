#include <algorithm>

#include "pkg/digest/digest.h"
#include "pkg/egress/egress.h"
#include "pkg/externalinputs/externalinputs.h"
#include "pkg/oci/remote.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathsegment/pathsegment.h"
#include "pkg/readscope/readscope.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/http/url.h"
#include "platform/os/fs.h"

namespace vorlane::externalinputs {

namespace {

constexpr std::string_view kAllowed = "(allowed schemes: https, http to a loopback host, oci)";

lockfile::ExternalInput cloneRecord(const lockfile::ExternalInput& r) {
  lockfile::ExternalInput out;
  out.RequiredBy = std::vector<std::string>(r.RequiredBy.begin(), r.RequiredBy.end());
  out.SHA256 = r.SHA256;
  out.Size = r.Size;
  out.URL = r.URL;
  return out;
}

std::map<std::string, lockfile::ExternalInput> pinnedFrom(const lockfile::Lockfile* lock) {
  std::map<std::string, lockfile::ExternalInput> out;
  if (lock == nullptr) return out;
  // Rows in order: of two rows for one URL the later stays.
  for (const lockfile::ExternalInput& row : lock->ExternalInputs) out[row.URL] = cloneRecord(row);
  return out;
}

std::string payloadHex(std::span<const uint8_t> bytes) { return digest::BareHex(digest::ContentDigest(bytes)); }

Result<std::string> manifestHex(std::string_view manifestDigest) {
  constexpr std::string_view kPrefix = "sha256:";
  if (manifestDigest.starts_with(kPrefix) && isHexDigest(manifestDigest.substr(kPrefix.size()))) {
    return std::string(manifestDigest.substr(kPrefix.size()));
  }
  return std::unexpected(Errorf("manifest digest %q is not sha256-addressed", manifestDigest));
}

std::string_view asText(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The whole file within the cap; a missing file fails with the platform's not-exist error.
Result<Bytes> readBounded(const std::string& path, uint64_t cap) {
  auto f = os::File::Open(path);
  if (!f) return std::unexpected(f.error());
  auto info = f->Stat();
  if (!info) return std::unexpected(info.error());
  if (info->IsRegular() && static_cast<uint64_t>(info->Size) > cap) {
    return std::unexpected(Errorf("the blob of %d bytes is larger than the %d-byte cap on an external input", info->Size, cap));
  }
  Bytes out;
  if (info->IsRegular()) out.reserve(static_cast<size_t>(info->Size));
  char buf[64 * 1024];
  while (true) {
    auto n = f->Read(std::span<char>(buf, sizeof buf));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    if (out.size() + *n > cap) return std::unexpected(Errorf("the blob is larger than the %d-byte cap on an external input", cap));
    out.insert(out.end(), buf, buf + *n);
  }
  return out;
}

// The body within the cap, refused before reading when its declared length is already past it.
Result<Bytes> readBody(http::Response& resp, uint64_t cap) {
  if (resp.ContentLength > 0 && static_cast<uint64_t>(resp.ContentLength) > cap) {
    return std::unexpected(Errorf("the response of %d bytes is larger than the %d-byte cap on an external input",
                                  resp.ContentLength, cap));
  }
  Bytes out;
  uint8_t buf[64 * 1024];
  while (true) {
    auto n = resp.Body->Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    if (out.size() + *n > cap) {
      return std::unexpected(Errorf("the response is larger than the %d-byte cap on an external input", cap));
    }
    out.insert(out.end(), buf, buf + *n);
  }
}

// A redirect may not carry a fetch to plain http off the machine, which the URL itself could not.
Error checkRedirect(const http::Request& next, const std::vector<std::shared_ptr<const http::Request>>& via) {
  if (next.Url.Scheme == "http" && !registryhost::IsLoopback(next.Url.Host)) {
    return Errorf("externalinputs: redirect to %q: plain http is allowed for loopback hosts only %s: %w",
                  next.Url.Redacted(), kAllowed, Error(ErrSchemeNotAllowed()));
  }
  return http::DefaultCheckRedirect(next, via);
}

}  // namespace

bool isHexDigest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<inputKind> classify(std::string_view url) {
  auto u = http::ParseURL(url);
  if (!u) return std::unexpected(Errorf("externalinputs: parse URL %q: %w", url, u.error()));
  if (u->Scheme == "https") return inputKind::kHTTP;
  if (u->Scheme == "http") {
    if (registryhost::IsLoopback(u->Host)) return inputKind::kHTTP;
    return std::unexpected(Errorf("externalinputs: %q: plain http is allowed for loopback hosts only %s: %w", url, kAllowed,
                                  Error(ErrSchemeNotAllowed())));
  }
  if (u->Scheme == "oci") return inputKind::kOCI;
  return std::unexpected(
      Errorf("externalinputs: %q: scheme %q is not allowed %s: %w", url, u->Scheme, kAllowed, Error(ErrSchemeNotAllowed())));
}

Result<ociReference> parseOCIReference(std::string_view url) {
  std::string_view rest = url;
  // The scheme was matched in any letter case, so it is removed in any.
  if (rest.size() >= 6 && strings::EqualFold(rest.substr(0, 6), "oci://")) rest.remove_prefix(6);
  if (size_t at = rest.find('@'); at != std::string_view::npos) {
    std::string_view ref = rest.substr(at + 1);
    if (!ref.starts_with("sha256:") || !isHexDigest(ref.substr(7))) {
      return std::unexpected(Errorf("externalinputs: %q: digest reference %q is not sha256:<hex>", url, ref));
    }
    return ociReference{std::string(rest.substr(0, at)), std::string(ref)};
  }
  size_t colon = rest.rfind(':');
  size_t slash = rest.rfind('/');
  if (colon == std::string_view::npos || (slash != std::string_view::npos && colon < slash) || colon + 1 == rest.size()) {
    return std::unexpected(Errorf("externalinputs: %q: an oci input reference must carry a tag or digest", url));
  }
  return ociReference{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

std::string StoreRoot(std::string_view workspaceRoot, std::string_view cacheDir) {
  return pathscope::host::Join(pathscope::host::Join(workspaceRoot, cacheDir), "inputs");
}

Service::Service(std::string root, bool acquire, std::shared_ptr<http::Client> client, std::string heldTo,
                 Error writeRefusal, std::map<std::string, lockfile::ExternalInput> records, uint64_t maxInputBytes)
    : root_(std::move(root)),
      acquire_(acquire),
      client_(std::move(client)),
      heldTo_(std::move(heldTo)),
      writeRefusal_(std::move(writeRefusal)),
      maxInputBytes_(maxInputBytes),
      records_(std::move(records)) {}

namespace {

std::shared_ptr<Service> newService(std::string_view workspaceRoot, std::string_view cacheDir, const lockfile::Lockfile* lock,
                                    bool acquire, Error writeRefusal, const workspaceconfig::Config& config,
                                    uint64_t maxInputBytes) {
  // Offline leaves no client: every later network step reports the offline condition itself.
  std::shared_ptr<http::Client> client;
  if (auto c = egress::HTTPClient(config)) client = *c;
  if (client) {
    client->Timeout = kHTTPTimeout;
    client->Redirect = checkRedirect;
  }
  return std::make_shared<Service>(StoreRoot(workspaceRoot, cacheDir), acquire, std::move(client),
                                   writescope::RootForCache(workspaceRoot, cacheDir), std::move(writeRefusal),
                                   pinnedFrom(lock), maxInputBytes);
}

}  // namespace

std::shared_ptr<Service> NewRefilling(std::string_view workspaceRoot, std::string_view cacheDir,
                                      const lockfile::Lockfile* lock, Error writeRefusal,
                                      const workspaceconfig::Config& config, uint64_t maxInputBytes) {
  return newService(workspaceRoot, cacheDir, lock, false, std::move(writeRefusal), config, maxInputBytes);
}

std::shared_ptr<Service> NewAcquiring(std::string_view workspaceRoot, std::string_view cacheDir,
                                      const lockfile::Lockfile* lock, const workspaceconfig::Config& config,
                                      uint64_t maxInputBytes) {
  return newService(workspaceRoot, cacheDir, lock, true, nullptr, config, maxInputBytes);
}

Result<Bytes> Service::Fetch(const os::Context& ctx, std::string_view url, std::string_view requester) {
  auto kind = classify(url);
  if (!kind) return std::unexpected(kind.error());
  // Held across the network and the disk: a pin and its blob change together.
  std::lock_guard lock(mu_);
  const std::string key(url);
  if (records_.contains(key)) return servePinned(ctx, key, *kind, requester);
  if (acquire_) return acquireAndPin(ctx, key, *kind, requester);
  return std::unexpected(Errorf(
      "%q is not pinned in the lockfile; run `vorlane pull --release <release>` to pin every external input this "
      "Release's render consumes, then build again: %w",
      url, Error(ErrAcquisitionDisabled())));
}

Result<Bytes> Service::servePinned(const os::Context& ctx, const std::string& url, inputKind kind, std::string_view requester) {
  const lockfile::ExternalInput pin = cloneRecord(records_.at(url));
  if (!isHexDigest(pin.SHA256)) {
    return std::unexpected(Errorf("externalinputs: %q: pinned digest %q is not a lowercase hex sha256", url, pin.SHA256));
  }
  const std::string path = blobPath(pin.SHA256);
  if (Error err = readscope::CheckCacheRead(heldTo_, path)) return std::unexpected(err);
  auto blob = readBounded(path, maxInputBytes_);
  Result<Bytes> served = std::unexpected(Error());
  if (blob) {
    served = verifyStoredBlob(url, kind, pin, std::move(*blob));
  } else if (Is(blob.error(), os::ErrNotExist())) {
    served = refill(ctx, url, kind, pin);
  } else {
    return std::unexpected(Errorf("externalinputs: read pinned blob %s for %q: %w", path, url, blob.error()));
  }
  if (!served) return served;
  appendProvenance(url, requester);
  return served;
}

Result<Bytes> Service::verifyStoredBlob(const std::string& url, inputKind kind, const lockfile::ExternalInput& pin, Bytes blob) {
  if (kind == inputKind::kOCI) {
    // The pin names the manifest, which the store does not keep: the length is what can be held.
    if (static_cast<int64_t>(blob.size()) != pin.Size) {
      return std::unexpected(Errorf("externalinputs: %q: store blob sha256/%s is %d bytes but the pinned record says %d: %w",
                                    url, pin.SHA256, blob.size(), pin.Size, Error(ErrStoreCorrupt())));
    }
    return blob;
  }
  std::string got = payloadHex(blob);
  if (got != pin.SHA256) {
    return std::unexpected(Errorf("externalinputs: %q: store blob sha256 is %s, pinned digest is %s: %w", url, got, pin.SHA256,
                                  Error(ErrStoreCorrupt())));
  }
  return blob;
}

Result<Bytes> Service::refill(const os::Context& ctx, const std::string& url, inputKind kind, const lockfile::ExternalInput& pin) {
  if (writeRefusal_) {
    return std::unexpected(Errorf("%q is pinned by the lockfile but missing from the artifact cache, and is not fetched again: %w",
                                  url, writeRefusal_));
  }
  Bytes bytes;
  if (kind == inputKind::kOCI) {
    auto ref = parseOCIReference(url);
    if (!ref) return std::unexpected(ref.error());
    const std::string wanted = "sha256:" + pin.SHA256;
    auto p = ociPull(ctx, ref->repository, wanted);
    if (!p) return std::unexpected(Errorf("externalinputs: refill %q: %w", url, p.error()));
    if (p->digest != wanted) {
      return std::unexpected(Errorf("externalinputs: %q: refilled manifest digest is %s, pinned digest is %s: %w", url,
                                    p->digest, wanted, Error(ErrDigestMismatch())));
    }
    bytes = std::move(p->content);
  } else {
    auto got = httpGet(ctx, url);
    if (!got) return std::unexpected(got.error());
    std::string hex = payloadHex(*got);
    if (hex != pin.SHA256) {
      return std::unexpected(Errorf("externalinputs: %q: refetched bytes hash to %s, pinned digest is %s: %w", url, hex,
                                    pin.SHA256, Error(ErrDigestMismatch())));
    }
    bytes = std::move(*got);
  }
  if (Error err = writeBlob(pin.SHA256, bytes)) return std::unexpected(err);
  return bytes;
}

Result<Bytes> Service::acquireAndPin(const os::Context& ctx, const std::string& url, inputKind kind, std::string_view requester) {
  std::string name;
  Bytes bytes;
  if (kind == inputKind::kOCI) {
    auto ref = parseOCIReference(url);
    if (!ref) return std::unexpected(ref.error());
    auto p = ociPull(ctx, ref->repository, ref->reference);
    if (!p) return std::unexpected(Errorf("externalinputs: acquire %q: %w", url, p.error()));
    auto hex = manifestHex(p->digest);
    if (!hex) return std::unexpected(Errorf("externalinputs: acquire %q: %w", url, hex.error()));
    name = std::move(*hex);
    bytes = std::move(p->content);
  } else {
    auto got = httpGet(ctx, url);
    if (!got) return std::unexpected(got.error());
    bytes = std::move(*got);
    name = payloadHex(bytes);
  }
  if (Error err = writeBlob(name, bytes)) return std::unexpected(err);
  lockfile::ExternalInput pin;
  if (!requester.empty()) pin.RequiredBy.emplace_back(requester);
  pin.SHA256 = name;
  pin.Size = static_cast<int64_t>(bytes.size());
  pin.URL = url;
  records_[url] = std::move(pin);
  acquired_.insert(url);
  return bytes;
}

void Service::appendProvenance(const std::string& url, std::string_view requester) {
  if (requester.empty()) return;
  lockfile::ExternalInput& pin = records_.at(url);
  if (std::find(pin.RequiredBy.begin(), pin.RequiredBy.end(), requester) != pin.RequiredBy.end()) return;
  std::vector<std::string> grown(pin.RequiredBy.begin(), pin.RequiredBy.end());
  grown.emplace_back(requester);
  pin.RequiredBy = std::move(grown);
}

Result<Bytes> Service::httpGet(const os::Context& ctx, const std::string& url) {
  if (!client_) return std::unexpected(Errorf("externalinputs: fetch %q: %w", url, Error(egress::ErrOfflineEgress())));
  auto req = http::NewRequest(ctx, "GET", url);
  if (!req) return std::unexpected(Errorf("externalinputs: build request for %q: %w", url, req.error()));
  auto resp = client_->Do(std::move(*req));
  if (!resp) return std::unexpected(Errorf("externalinputs: fetch %q: %w", url, resp.error()));
  struct closer {
    http::Response& r;
    ~closer() { r.Body->Close(); }
  } closeBody{*resp};
  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    return std::unexpected(Errorf("externalinputs: fetch %q: HTTP %d", url, resp->StatusCode));
  }
  auto body = readBody(*resp, maxInputBytes_);
  if (!body) return std::unexpected(Errorf("externalinputs: read %q: %w", url, body.error()));
  return body;
}

Result<Service::pulled> Service::ociPull(const os::Context& ctx, const std::string& repository, const std::string& reference) {
  if (!client_) return std::unexpected(Errorf("externalinputs: pull %q: %w", repository, Error(egress::ErrOfflineEgress())));
  auto repo = oci::NewRemoteRepository(repository, client_);
  if (!repo) return std::unexpected(repo.error());
  auto r = oci::Pull(ctx, **repo, reference, {});
  if (!r) return std::unexpected(r.error());
  if (r->Bytes.size() > maxInputBytes_) {
    return std::unexpected(Errorf("the content of %d bytes is larger than the %d-byte cap on an external input",
                                  r->Bytes.size(), maxInputBytes_));
  }
  return pulled{std::move(r->Digest), std::move(r->Bytes)};
}

std::string Service::blobPath(std::string_view hex) const {
  return pathscope::host::Join(pathscope::host::Join(root_, "sha256"), pathsegment::Encode(hex));
}

Error Service::writeBlob(std::string_view hex, const Bytes& bytes) {
  const std::string path = blobPath(hex);
  if (Error err = writescope::CheckWrite(heldTo_, path)) return err;
  const std::string dir = pathscope::host::Join(root_, "sha256");
  if (Error err = os::MkdirAll(dir, 0755)) return Errorf("externalinputs: create store directory %s: %w", dir, err);
  auto tmp = os::CreateTemp(dir, ".pending-*");
  if (!tmp) return Errorf("externalinputs: create temp blob in %s: %w", dir, tmp.error());
  const std::string tmpPath = tmp->Name();
  if (Error err = tmp->Write(asText(bytes))) {
    (void)tmp->Close();
    (void)os::Remove(tmpPath);
    return Errorf("externalinputs: write temp blob %s: %w", tmpPath, err);
  }
  if (Error err = tmp->Close()) {
    (void)os::Remove(tmpPath);
    return Errorf("externalinputs: close temp blob %s: %w", tmpPath, err);
  }
  if (Error err = os::Chmod(tmpPath, 0644)) {
    (void)os::Remove(tmpPath);
    return Errorf("externalinputs: chmod temp blob %s: %w", tmpPath, err);
  }
  // The one step that makes a blob visible.
  if (Error err = os::Rename(tmpPath, path)) {
    (void)os::Remove(tmpPath);
    return Errorf("externalinputs: rename temp blob into %s: %w", path, err);
  }
  return nullptr;
}

std::vector<lockfile::ExternalInput> Service::Records() const {
  std::lock_guard lock(mu_);
  std::vector<lockfile::ExternalInput> out;
  out.reserve(records_.size());
  for (const auto& [url, pin] : records_) out.push_back(cloneRecord(pin));  // a map keeps byte order
  return out;
}

std::vector<lockfile::ExternalInput> Service::AcquiredRecords() const {
  std::lock_guard lock(mu_);
  std::vector<lockfile::ExternalInput> out;
  for (const std::string& url : acquired_) {
    if (auto it = records_.find(url); it != records_.end()) out.push_back(cloneRecord(it->second));
  }
  return out;
}

Result<Bytes> DeclineRecorder::Fetch(const os::Context& ctx, std::string_view url, std::string_view requester) {
  auto r = inner_->Fetch(ctx, url, requester);
  if (!r && Is(r.error(), ErrAcquisitionDisabled())) {
    std::lock_guard lock(mu_);
    declined_.emplace(url);
  }
  return r;
}

std::vector<std::string> DeclineRecorder::Declined() const {
  std::lock_guard lock(mu_);
  return {declined_.begin(), declined_.end()};
}

std::shared_ptr<DeclineRecorder> NewDeclineRecorder(std::shared_ptr<Fetcher> inner) {
  return std::make_shared<DeclineRecorder>(std::move(inner));
}

}  // namespace vorlane::externalinputs
