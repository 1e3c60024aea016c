#pragma once

// The compile attribution index: which module digests each file of the compiled-module cache
// belongs to, kept in "compile-attribution-index.json" beside the cache directory and shared by
// every process of the user. It is a hint: it may name files that are gone and miss files it
// could not attribute.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/record/fields.h"

namespace vorlane::wasm::attribindex {

struct Entry {
  std::string Leaf;                    // the file's path below the cache directory, "/"-separated
  int64_t Size = 0;                    // its size when recorded
  bool Kernel = false;                 // the calling layer's own support module, shared by every guest
  std::vector<std::string> Referrers;  // bare hexadecimal module digests, sorted, no duplicates
};

class Index {
 public:
  Index() = default;
  explicit Index(const std::map<std::string, attribindex::Entry>& byLeaf) : byLeaf_(byLeaf.begin(), byLeaf.end()) {}
  // Sorted by leaf, each with sorted, deduplicated referrers.
  std::vector<attribindex::Entry> Entries() const;
  std::optional<attribindex::Entry> Entry(std::string_view leaf) const;

 private:
  std::map<std::string, attribindex::Entry, std::less<>> byLeaf_;
};

// The index beside a compile directory: its parent joined with "compile-attribution-index.json".
std::string PathForCompileDir(const std::string& compileDir);
// The index under the per-user cache root; nothing when the root did not resolve at start-up.
std::optional<std::string> DefaultIndexPath();

// The index read under the shared lock; an empty path gives an empty index, a missing file too.
// A read or decode failure is returned (the caller holds an empty index then).
Result<Index> Load(const os::Context& ctx, const std::string& path);
// Whether any entry is the kernel's.
Result<bool> KernelRecorded(const os::Context& ctx, const std::string& path);

// The writes, each a read-modify-write under the exclusive lock; digests are stored bare. The
// waits for the locks end with the context.
Error RecordGuestLeaf(const os::Context& ctx, const std::string& path, std::string_view leaf, int64_t size,
                      std::string_view digest);
Error RecordKernelLeaf(const os::Context& ctx, const std::string& path, std::string_view leaf, int64_t size,
                       std::string_view digest);
// The digest joins the referrers of the first kernel entry, when there is one.
Error AddKernelReferrer(const os::Context& ctx, const std::string& path, std::string_view digest);
// Drops the entries of leaves, then removes digests (when given) from every remaining entry.
Error RemoveLeaves(const os::Context& ctx, const std::string& path, const std::vector<std::string>& leaves,
                   const std::vector<std::string>& digests);

}  // namespace vorlane::wasm::attribindex

template <>
struct vorlane::record::Fields<vorlane::wasm::attribindex::Entry> {
  using E = vorlane::wasm::attribindex::Entry;
  static constexpr auto list = record::fields(record::field("leaf", &E::Leaf), record::field("size", &E::Size),
                                              record::field("kernel", &E::Kernel),
                                              record::field("referrers", &E::Referrers));
};
