#pragma once

// The core plug-ins the program carries: for every embedded row of the core-plugin list, the
// module (gzip-compressed), its describe record and its Plugin entity; for every published row,
// the entity and the module's content digest. Looked up by identity "<pluginType>/<name>".
//
// Start-up reads the list and keeps only the small files: a module is decompressed on its first
// Lookup (once per identity, from any thread) and kept; ContentDigests answers from the digests
// computed when the program was built. Every returned slice of bytes is the caller's own copy.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::wasm::embedded {

// Carried files by path ("plugins/json.wasm.gz"); the bytes outlive every registry built over them.
class FileSet {
 public:
  virtual ~FileSet() = default;
  virtual std::optional<std::span<const uint8_t>> Read(std::string_view path) const = 0;
};

// The files linked into the program.
const FileSet& CarriedFiles();
// The core-plugin list the program carries.
std::string_view manifestTSV();

struct PublishedPlugin {
  std::string URI;
  Bytes Entity;
  std::string Digest;
  friend bool operator==(const PublishedPlugin&, const PublishedPlugin&) = default;
};

// The rows of the list: an identity and the paths of its files.
struct embeddedArtifact {
  std::string uri;
  std::string wasmGz;
  std::string descriptor;
  std::string entity;
  std::string digest;  // the module's content digest, computed when the program was built
  friend bool operator==(const embeddedArtifact&, const embeddedArtifact&) = default;
};
struct publishedArtifact {
  std::string uri;
  std::string entity;
  std::string digest;
  friend bool operator==(const publishedArtifact&, const publishedArtifact&) = default;
};
struct coreList {
  std::vector<embeddedArtifact> embedded;
  std::vector<publishedArtifact> published;
};

// The list's rows in list order; a malformed row fails with the message start-up stops with.
Result<coreList> readCoreList(std::string_view text);

class Registry {
 public:
  // Reads the list and the small files; fails with the message start-up stops with (a list
  // without an embedded row, a malformed row, a module or digest that cannot be read). A
  // missing describe or entity file leaves the identity out of that registry only.
  static Result<std::unique_ptr<const Registry>> Build(std::string_view list, const FileSet& pluginFS,
                                                       const FileSet& publishedFS);

  std::optional<Bytes> Lookup(std::string_view uri) const;
  std::optional<Bytes> LookupDescriptor(std::string_view uri) const;
  std::optional<Bytes> LookupEntity(std::string_view uri) const;
  std::vector<std::string> URIs() const;
  std::vector<std::string> EntityURIs() const;
  std::vector<PublishedPlugin> PublishedPlugins() const;
  std::vector<std::string> ContentDigests() const;

  // How many modules have been decompressed so far.
  int64_t Decompressions() const { return decompressions_.load(); }

 private:
  Registry() = default;

  struct module {
    std::string path;
    std::span<const uint8_t> gz;
    std::string digest;
    mutable std::once_flag once;
    mutable Bytes bytes;  // set once, under once
  };
  const Bytes& decompressed(const module& m) const;

  std::map<std::string, std::unique_ptr<module>, std::less<>> registry_;
  std::map<std::string, Bytes, std::less<>> descriptorRegistry_;
  std::map<std::string, Bytes, std::less<>> entityRegistry_;
  std::vector<PublishedPlugin> publishedRegistry_;
  mutable std::atomic<int64_t> decompressions_{0};
};

// Builds the process's registries from the carried files; a failure stops the program.
void Init();

// The process's registries (Init first).
const Registry& Carried();
std::optional<Bytes> Lookup(std::string_view uri);
std::optional<Bytes> LookupDescriptor(std::string_view uri);
std::optional<Bytes> LookupEntity(std::string_view uri);
std::vector<std::string> URIs();
std::vector<std::string> EntityURIs();
std::vector<PublishedPlugin> PublishedPlugins();
std::vector<std::string> ContentDigests();

}  // namespace vorlane::wasm::embedded
