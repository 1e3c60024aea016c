#include "internal/wasm/attribindex/attribindex.h"

#include <algorithm>

#include "internal/wasm/cacheroot/cacheroot.h"
#include "internal/wasm/indexfile/indexfile.h"
#include "pkg/digest/digest.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/os/path.h"
#include "platform/record/json.h"

namespace vorlane::wasm::attribindex {

namespace {

constexpr indexfile::Names kNames{".compile-attribution-index.lock", ".attribindex-"};
constexpr std::string_view kFileName = "compile-attribution-index.json";

using fileForm = indexfile::Entries<Entry>;

void unionInto(std::vector<std::string>& list, const std::string& value) {
  if (!value.empty()) list.push_back(value);
  indexfile::SortUnique(list);
}

// Later entries of one leaf win.
std::map<std::string, Entry> byLeafOf(const fileForm& f) {
  std::map<std::string, Entry> out;
  for (const Entry& e : f.entries) out[e.Leaf] = e;
  return out;
}

Error rmw(const os::Context& ctx, const std::string& path,
          const std::function<void(std::map<std::string, Entry>&)>& change) {
  return indexfile::Update<fileForm>(ctx, path, kNames, [&](fileForm& f) {
    std::map<std::string, Entry> byLeaf = byLeafOf(f);
    change(byLeaf);
    f.entries = Index(std::move(byLeaf)).Entries();
  });
}

Error recordLeaf(const os::Context& ctx, const std::string& path, std::string_view leaf, int64_t size,
                 std::string_view digest, bool kernel) {
  const std::string bare = digest::BareHex(digest);
  return rmw(ctx, path, [&](std::map<std::string, Entry>& byLeaf) {
    Entry& e = byLeaf[std::string(leaf)];
    e.Leaf = std::string(leaf);
    e.Size = size;
    if (kernel) e.Kernel = true;
    unionInto(e.Referrers, bare);
  });
}

}  // namespace

std::vector<Entry> Index::Entries() const {
  std::vector<attribindex::Entry> out;
  out.reserve(byLeaf_.size());
  for (const auto& [leaf, e] : byLeaf_) {
    out.push_back(e);
    indexfile::SortUnique(out.back().Referrers);
  }
  return out;
}

std::optional<Entry> Index::Entry(std::string_view leaf) const {
  auto it = byLeaf_.find(leaf);
  if (it == byLeaf_.end()) return std::nullopt;
  attribindex::Entry e = it->second;
  indexfile::SortUnique(e.Referrers);
  return e;
}

std::string PathForCompileDir(const std::string& compileDir) {
  return pathscope::host::Join({pathscope::host::Dir(compileDir), kFileName});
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
  return Index(byLeafOf(*f));
}

Result<bool> KernelRecorded(const os::Context& ctx, const std::string& path) {
  Result<Index> idx = Load(ctx, path);
  if (!idx) return std::unexpected(idx.error());
  for (const Entry& e : idx->Entries()) {
    if (e.Kernel) return true;
  }
  return false;
}

Error RecordGuestLeaf(const os::Context& ctx, const std::string& path, std::string_view leaf, int64_t size,
                      std::string_view digest) {
  return recordLeaf(ctx, path, leaf, size, digest, false);
}

Error RecordKernelLeaf(const os::Context& ctx, const std::string& path, std::string_view leaf, int64_t size,
                       std::string_view digest) {
  return recordLeaf(ctx, path, leaf, size, digest, true);
}

Error AddKernelReferrer(const os::Context& ctx, const std::string& path, std::string_view digest) {
  const std::string bare = digest::BareHex(digest);
  return rmw(ctx, path, [&](std::map<std::string, Entry>& byLeaf) {
    for (auto& [leaf, e] : byLeaf) {
      if (!e.Kernel) continue;
      unionInto(e.Referrers, bare);
      return;
    }
  });
}

Error RemoveLeaves(const os::Context& ctx, const std::string& path, const std::vector<std::string>& leaves,
                   const std::vector<std::string>& digests) {
  std::vector<std::string> retired;
  for (const std::string& d : digests) retired.push_back(digest::BareHex(d));
  return rmw(ctx, path, [&](std::map<std::string, Entry>& byLeaf) {
    for (const std::string& leaf : leaves) byLeaf.erase(leaf);
    if (retired.empty()) return;
    for (auto& [leaf, e] : byLeaf) {
      std::erase_if(e.Referrers, [&](const std::string& r) {
        return std::find(retired.begin(), retired.end(), r) != retired.end();
      });
      indexfile::SortUnique(e.Referrers);
    }
  });
}

}  // namespace vorlane::wasm::attribindex
