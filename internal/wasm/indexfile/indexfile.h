#pragma once

// The machinery of the per-user index files (the compile attribution and the plug-in provenance
// indexes): one JSON document, read under a shared advisory lock, changed read-modify-write under
// the exclusive lock, and always replaced whole through a temporary file renamed over it, so a
// reader without the lock sees the old document or the new one.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/writer.h"
#include "platform/os/context.h"
#include "platform/record/json.h"

namespace vorlane::wasm::indexfile {

// What tells one index's files apart: the lock file's name and the temporary files' prefix, both
// in the index's directory.
struct Names {
  std::string_view lock;        // ".compile-attribution-index.lock"
  std::string_view tempPrefix;  // ".attribindex-"
};

// An index document: its entries under "entries".
template <class Entry>
struct Entries {
  std::vector<Entry> entries;
};

// Sorts a list and drops its repeats, as the indexes keep their lists.
template <class T>
void SortUnique(std::vector<T>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The lock file of the index at path.
std::string LockPath(const std::string& path, const Names& names);

// The file's text; nothing when it does not exist.
Result<std::optional<std::string>> Read(const std::string& path);

// The text read under the shared lock; the read-modify-write core under the exclusive lock. A
// context that ends during the wait for the lock ends the call with its error.
Result<std::optional<std::string>> readShared(const os::Context& ctx, const std::string& path, const Names& names);
Error update(const os::Context& ctx, const std::string& path, const Names& names,
             const std::function<Result<std::string>(const Result<std::optional<std::string>>&)>& rewrite);

// Decodes an index document: a missing file is the empty document; a read or decode failure is
// returned (the caller then has the empty document too).
template <class Doc>
Result<Doc> Decode(const Result<std::optional<std::string>>& text) {
  if (!text) return std::unexpected(text.error());
  Doc doc;
  if (!*text) return doc;
  if (Error err = record::UnmarshalJSON(**text, doc)) return std::unexpected(err);
  return doc;
}

// Read under the shared lock (taken when it can be).
template <class Doc>
Result<Doc> LoadShared(const os::Context& ctx, const std::string& path, const Names& names) {
  return Decode<Doc>(readShared(ctx, path, names));
}

// The document's bytes as the index files hold them: two spaces a level and a final line feed.
template <class Doc>
Result<std::string> Encode(const Doc& doc) {
  auto compact = record::MarshalJSON(doc);
  if (!compact) return std::unexpected(compact.error());
  return json::IndentCompact(*compact, "", "  ") + "\n";
}

// Writes data over path through a temporary file named names.tempPrefix, random characters and
// ".tmp" in the same directory; the temporary file is removed on any failure.
Error WriteAtomic(const std::string& path, const Names& names, std::string_view data);

// Read-modify-write of the document at path: creates its directory (0755) when missing, takes the
// exclusive lock (when it can), reads the document (an unreadable or undecodable one counts as
// empty, so it is replaced), applies change, writes it back whole and releases the lock. The
// failure to create the directory, to encode or to write is returned.
template <class Doc>
Error Update(const os::Context& ctx, const std::string& path, const Names& names,
             const std::function<void(Doc&)>& change) {
  return update(ctx, path, names, [&](const Result<std::optional<std::string>>& text) -> Result<std::string> {
    Result<Doc> doc = Decode<Doc>(text);
    Doc d = doc ? std::move(*doc) : Doc{};
    change(d);
    return Encode(d);
  });
}

}  // namespace vorlane::wasm::indexfile

template <class Entry>
struct vorlane::record::Fields<vorlane::wasm::indexfile::Entries<Entry>> {
  static constexpr auto list =
      record::fields(record::field("entries", &vorlane::wasm::indexfile::Entries<Entry>::entries));
};
