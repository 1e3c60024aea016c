#include "internal/wasm/embedded/embedded.h"

#include "platform/archive/gzip.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::wasm::embedded {

namespace {

// One entry of the table the generated assembler unit lays out; the last has no name.
struct carriedFile {
  const char* name;
  const uint8_t* data;
  uint64_t size;
};

}  // namespace
}  // namespace vorlane::wasm::embedded

extern "C" const vorlane::wasm::embedded::carriedFile vorlane_embedded_files[];

namespace vorlane::wasm::embedded {

namespace {

class carriedFileSet final : public FileSet {
 public:
  std::optional<std::span<const uint8_t>> Read(std::string_view path) const override {
    for (const carriedFile* f = vorlane_embedded_files; f->name; ++f) {
      if (path == f->name) return std::span<const uint8_t>(f->data, f->size);
    }
    return std::nullopt;
  }
};

std::string_view textOf(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The registries of the process, set once by Init.
std::unique_ptr<const Registry>& carried() {
  static std::unique_ptr<const Registry> r;
  return r;
}

constexpr std::string_view kPrefix = "plugin/embedded: ";

Result<std::span<const uint8_t>> mustRead(const FileSet& fs, const std::string& path) {
  auto b = fs.Read(path);
  if (!b) return std::unexpected(New(Sprintf("%sread embedded plugin %s: file does not exist", kPrefix, path)));
  return *b;
}

}  // namespace

const FileSet& CarriedFiles() {
  static const carriedFileSet fs;
  return fs;
}

std::string_view manifestTSV() {
  auto b = CarriedFiles().Read("core-plugins.tsv");
  return b ? textOf(*b) : std::string_view{};
}

Result<coreList> readCoreList(std::string_view text) {
  coreList out;
  for (std::string line : strings::Split(text, "\n")) {
    while (line.ends_with('\r')) line.pop_back();
    const std::string_view trimmed = strings::TrimSpace(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    const std::vector<std::string> fields = strings::Split(line, "\t");
    if (fields.size() < 2) {
      return std::unexpected(New(Sprintf("%smalformed core-plugin list row: %s", kPrefix, line)));
    }
    const std::string socket(strings::TrimSpace(fields[0]));
    const std::string name(strings::TrimSpace(fields[1]));
    if (socket.empty() || name.empty()) {
      return std::unexpected(New(Sprintf("%score-plugin list row missing socket or name: %s", kPrefix, line)));
    }
    const std::string uri = socket + "/" + name;
    if (fields.size() > 5 && !strings::TrimSpace(fields[5]).empty()) {
      if (strings::TrimSpace(fields[5]) != "no") {
        return std::unexpected(
            New(Sprintf("%score-plugin list row has an embed field other than empty or no: %s", kPrefix, line)));
      }
      out.published.push_back(publishedArtifact{uri, "published-selection/" + name + ".plugin.yaml",
                                                "published-selection/" + name + ".digest"});
      continue;
    }
    out.embedded.push_back(embeddedArtifact{uri, "plugins/" + name + ".wasm.gz", "plugins/" + name + ".describe.json",
                                            "plugins/" + name + ".plugin.yaml", "plugins/" + name + ".digest"});
  }
  return out;
}

Result<std::unique_ptr<const Registry>> Registry::Build(std::string_view list, const FileSet& pluginFS,
                                                        const FileSet& publishedFS) {
  auto rows = readCoreList(list);
  if (!rows) return std::unexpected(rows.error());
  if (rows->embedded.empty()) {
    return std::unexpected(New(Sprintf("%score-plugin list declares no plugin the binary embeds", kPrefix)));
  }
  std::unique_ptr<Registry> r(new Registry());
  for (const embeddedArtifact& a : rows->embedded) {
    auto gz = mustRead(pluginFS, a.wasmGz);
    if (!gz) return std::unexpected(gz.error());
    auto digest = mustRead(pluginFS, a.digest);
    if (!digest) return std::unexpected(digest.error());
    auto m = std::make_unique<module>();
    m->path = a.wasmGz;
    m->gz = *gz;
    m->digest = std::string(strings::TrimSpace(textOf(*digest)));
    r->registry_[a.uri] = std::move(m);
    r->descriptorRegistry_.erase(a.uri);
    r->entityRegistry_.erase(a.uri);
    if (auto d = pluginFS.Read(a.descriptor)) r->descriptorRegistry_[a.uri] = Bytes(d->begin(), d->end());
    if (auto e = pluginFS.Read(a.entity)) r->entityRegistry_[a.uri] = Bytes(e->begin(), e->end());
  }
  for (const publishedArtifact& a : rows->published) {
    auto entity = publishedFS.Read(a.entity);
    auto digest = publishedFS.Read(a.digest);
    if (!entity || !digest) continue;
    const std::string_view d = strings::TrimSpace(textOf(*digest));
    if (d.empty()) continue;
    r->publishedRegistry_.push_back(PublishedPlugin{a.uri, Bytes(entity->begin(), entity->end()), std::string(d)});
  }
  return std::unique_ptr<const Registry>(std::move(r));
}

const Bytes& Registry::decompressed(const module& m) const {
  std::call_once(m.once, [&] {
    auto bytes = archive::Gunzip(m.gz);
    // The carried files are the build's own: a module that does not decompress is a fault of
    // the build, as at start-up.
    if (!bytes) {
      const bool header = Is(bytes.error(), archive::ErrGzipHeader());
      Fatal(Sprintf("%s%s embedded plugin %s: %s", kPrefix, header ? "open gzip for" : "decompress", m.path,
                    bytes.error().Text()));
    }
    m.bytes = std::move(*bytes);
    decompressions_.fetch_add(1);
  });
  return m.bytes;
}

std::optional<Bytes> Registry::Lookup(std::string_view uri) const {
  auto it = registry_.find(uri);
  if (it == registry_.end()) return std::nullopt;
  return decompressed(*it->second);
}

std::optional<Bytes> Registry::LookupDescriptor(std::string_view uri) const {
  auto it = descriptorRegistry_.find(uri);
  if (it == descriptorRegistry_.end()) return std::nullopt;
  return it->second;
}

std::optional<Bytes> Registry::LookupEntity(std::string_view uri) const {
  auto it = entityRegistry_.find(uri);
  if (it == entityRegistry_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Registry::URIs() const {
  std::vector<std::string> out;
  for (const auto& [uri, m] : registry_) out.push_back(uri);
  return out;
}

std::vector<std::string> Registry::EntityURIs() const {
  std::vector<std::string> out;
  for (const auto& [uri, e] : entityRegistry_) out.push_back(uri);
  return out;
}

std::vector<PublishedPlugin> Registry::PublishedPlugins() const { return publishedRegistry_; }

std::vector<std::string> Registry::ContentDigests() const {
  std::vector<std::string> out;
  for (const auto& [uri, m] : registry_) out.push_back(m->digest);
  return out;
}

void Init() {
  if (carried()) return;
  auto r = Registry::Build(manifestTSV(), CarriedFiles(), CarriedFiles());
  if (!r) Fatal(r.error().Text());
  carried() = std::move(*r);
}

const Registry& Carried() {
  if (!carried()) Fatal("plugin/embedded: the registries are read before start-up built them");
  return *carried();
}

std::optional<Bytes> Lookup(std::string_view uri) { return Carried().Lookup(uri); }
std::optional<Bytes> LookupDescriptor(std::string_view uri) { return Carried().LookupDescriptor(uri); }
std::optional<Bytes> LookupEntity(std::string_view uri) { return Carried().LookupEntity(uri); }
std::vector<std::string> URIs() { return Carried().URIs(); }
std::vector<std::string> EntityURIs() { return Carried().EntityURIs(); }
std::vector<PublishedPlugin> PublishedPlugins() { return Carried().PublishedPlugins(); }
std::vector<std::string> ContentDigests() { return Carried().ContentDigests(); }

}  // namespace vorlane::wasm::embedded
