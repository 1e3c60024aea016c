#include "internal/wasm/provindex/provindex.h"

#include <algorithm>

#include "internal/wasm/cacheroot/cacheroot.h"
#include "internal/wasm/indexfile/indexfile.h"
#include "pkg/digest/digest.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/os/path.h"
#include "platform/record/json.h"

namespace vorlane::wasm::provindex {

namespace {

constexpr indexfile::Names kNames{".provenance-index.lock", ".provindex-"};
constexpr std::string_view kFileName = "provenance-index.json";

using fileForm = indexfile::Entries<Entry>;

// Later entries of one digest win.
std::map<std::string, Entry> byDigestOf(const fileForm& f) {
  std::map<std::string, Entry> out;
  for (const Entry& e : f.entries) out[e.Digest] = e;
  return out;
}

}  // namespace

Result<std::string> rfc3339Codec::MarshalJSON(const os::Time& t) { return strconv::Quote(os::FormatRFC3339Nano(t.UTC())); }

Error rfc3339Codec::UnmarshalJSON(std::string_view text, os::Time& t) {
  if (text == "null") return nullptr;
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    return Errorf("provindex: a point in time is written as an RFC 3339 string, not %s", text);
  }
  Result<os::Time> parsed = os::ParseRFC3339(text.substr(1, text.size() - 2));
  if (!parsed) return parsed.error();
  t = *parsed;
  return nullptr;
}

std::vector<Entry> Index::Entries() const {
  std::vector<Entry> out;
  out.reserve(byDigest_.size());
  for (const auto& [digest, e] : byDigest_) {
    out.push_back(e);
    indexfile::SortUnique(out.back().Identities);
  }
  return out;
}

std::optional<std::string> DefaultIndexPath() {
  Result<std::string> root = cacheroot::AtStart();
  if (!root) return std::nullopt;
  return pathscope::host::Join({*root, kFileName});
}

Result<Index> Load(const os::Context& ctx, const std::string& path) {
  if (path.empty()) return Index();
  Result<fileForm> f = indexfile::LoadShared<fileForm>(ctx, path, kNames);
  if (!f) return std::unexpected(f.error());
  return Index(byDigestOf(*f));
}

Error Upsert(const os::Context& ctx, const std::string& path, std::string_view digest, std::string_view uri,
             std::string_view version, int64_t size, const os::Time& now) {
  const std::string bare = digest::BareHex(digest);
  if (bare.empty()) return nullptr;
  return indexfile::Update<fileForm>(ctx, path, kNames, [&](fileForm& f) {
    std::map<std::string, Entry> byDigest = byDigestOf(f);
    auto [it, fresh] = byDigest.try_emplace(bare);
    Entry& e = it->second;
    if (fresh) {
      e.Digest = bare;
      e.FirstSeen = now.UTC();
    }
    e.SizeGuestBytes = size;
    Identity id{std::string(uri), std::string(version)};
    if (std::find(e.Identities.begin(), e.Identities.end(), id) == e.Identities.end()) e.Identities.push_back(id);
    std::sort(e.Identities.begin(), e.Identities.end());
    f.entries = Index(byDigest).Entries();
  });
}

}  // namespace vorlane::wasm::provindex
