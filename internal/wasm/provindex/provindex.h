#pragma once

// The plug-in provenance index: under which plug-in identities (entity URI and version) each
// module was seen, keyed by the module's digest, kept in "provenance-index.json" under the
// per-user cache root and shared by every process of the user. It only grows.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/time.h"
#include "platform/record/fields.h"

namespace vorlane::wasm::provindex {

struct Identity {
  std::string URI;
  std::string Version;
  friend bool operator==(const Identity&, const Identity&) = default;
  friend auto operator<=>(const Identity&, const Identity&) = default;
};

struct Entry {
  std::string Digest;  // bare lower-case hexadecimal
  os::Time FirstSeen;  // UTC
  int64_t SizeGuestBytes = 0;
  std::vector<Identity> Identities;  // sorted by URI, then version; no pair twice
};

class Index {
 public:
  Index() = default;
  explicit Index(const std::map<std::string, Entry>& byDigest) : byDigest_(byDigest) {}
  // Sorted by digest, each with its identities sorted.
  std::vector<Entry> Entries() const;

 private:
  std::map<std::string, Entry> byDigest_;
};

// The index under the per-user cache root; nothing when the root did not resolve at start-up.
std::optional<std::string> DefaultIndexPath();

// The index read under the shared lock; an empty path gives an empty index, a missing file too.
// A read or decode failure is returned (the caller holds an empty index then).
Result<Index> Load(const os::Context& ctx, const std::string& path);

// Records one sighting of the module digest under (uri, version): a new entry starts with now as
// its first sighting, the size follows the latest sighting, identities are only added. An empty
// digest records nothing.
Error Upsert(const os::Context& ctx, const std::string& path, std::string_view digest, std::string_view uri,
             std::string_view version, int64_t size, const os::Time& now);

// The JSON form of a point in time: RFC 3339 in UTC, with as many fractional digits as needed.
struct rfc3339Codec {
  static Result<std::string> MarshalJSON(const os::Time& t);
  static Error UnmarshalJSON(std::string_view text, os::Time& t);
};

}  // namespace vorlane::wasm::provindex

template <>
struct vorlane::record::Fields<vorlane::wasm::provindex::Identity> {
  using I = vorlane::wasm::provindex::Identity;
  static constexpr auto list = record::fields(record::field("uri", &I::URI), record::field("version", &I::Version));
};

template <>
struct vorlane::record::Fields<vorlane::wasm::provindex::Entry> {
  using E = vorlane::wasm::provindex::Entry;
  static constexpr auto list = record::fields(
      record::field("digest", &E::Digest),
      record::field("firstSeen", &E::FirstSeen, record::codec<vorlane::wasm::provindex::rfc3339Codec>),
      record::field("sizeGuestBytes", &E::SizeGuestBytes), record::field("identities", &E::Identities));
};
