#include "pkg/oci/bundle.h"

#include <algorithm>

#include "internal/sourcewalk/sourcewalk.h"
#include "pkg/digest/digest.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "platform/archive/gzip.h"
#include "platform/archive/tar.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/io.h"
#include "platform/yaml/parse.h"

namespace vorlane::oci {

namespace host = pathscope::host;

namespace {

constexpr int64_t kEntryMode = 0644;

std::string_view asText(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

std::string baseName(std::string_view path) {
  std::string slash = host::ToSlash(path);
  size_t cut = slash.find_last_of('/');
  return cut == std::string::npos ? slash : slash.substr(cut + 1);
}

std::string bundleRoot(std::string_view documentPath) { return host::Dir(documentPath); }

// Every directory the name passes through, and the name itself, must not be a symbolic link: the
// bytes behind a link would travel under the link's name from wherever it points.
Error refuseLinks(const std::string& root, const std::string& name) {
  size_t from = 0;
  while (true) {
    size_t slash = name.find('/', from);
    std::string prefix = name.substr(0, slash);
    if (Error err = sourcewalk::RefuseLink(host::Join(root, host::FromSlash(prefix)), prefix)) return err;
    if (slash == std::string::npos) return nullptr;
    from = slash + 1;
  }
}

}  // namespace

bool publishesAlone(const std::vector<std::string>& carried) { return carried.empty(); }

std::vector<std::string> entryNames(std::string_view documentPath, const std::vector<std::string>& carried) {
  std::vector<std::string> names{baseName(documentPath)};
  for (const std::string& c : carried) {
    if (std::find(names.begin(), names.end(), c) == names.end()) names.push_back(c);
  }
  return names;
}

std::vector<std::string> ArchiveEntryNames(std::string_view documentPath, const std::vector<std::string>& carried) {
  if (publishesAlone(carried)) return {};
  return entryNames(documentPath, carried);
}

Result<std::vector<archiveEntry>> collectArchiveEntries(std::string_view documentPath,
                                                        const std::vector<std::string>& carried,
                                                        const std::map<std::string, Bytes>& replacements) {
  const std::string root = bundleRoot(documentPath);
  std::vector<archiveEntry> out;
  for (const std::string& name : entryNames(documentPath, carried)) {
    if (!pathscope::NamesFileBeneath(name)) {
      return std::unexpected(Errorf("carried path %q does not name a file inside %s", name, root));
    }
    const std::string file = host::Join(root, host::FromSlash(name));
    if (Error err = refuseLinks(root, name)) return std::unexpected(err);
    archiveEntry e{name, {}};
    if (auto it = replacements.find(name); it != replacements.end()) {
      e.data = it->second;
    } else {
      auto data = os::ReadFile(file);
      if (!data) return std::unexpected(Errorf("read %s: %w", file, data.error()));
      e.data = std::move(*data);
    }
    out.push_back(std::move(e));
  }
  return out;
}

Result<Bytes> packArchive(std::string_view documentPath, const std::vector<std::string>& carried) {
  auto entries = collectArchiveEntries(documentPath, carried, {});
  if (!entries) return std::unexpected(entries.error());
  // The names are distinct: entryNames keeps the first of each.
  std::sort(entries->begin(), entries->end(),
            [](const archiveEntry& a, const archiveEntry& b) { return a.relPath < b.relPath; });
  std::string tarBytes;
  os::StringWriter sink(tarBytes);
  archive::TarWriter tw(sink);
  for (const archiveEntry& e : *entries) {
    archive::TarHeader h{e.relPath, archive::TarType::kRegular, kEntryMode, ""};
    if (Error err = tw.WriteEntry(h, std::span<const uint8_t>(e.data))) {
      return std::unexpected(Errorf("oci: tar header %s: %w", e.relPath, err));
    }
  }
  if (Error err = tw.Close()) return std::unexpected(Errorf("oci: tar close: %w", err));
  auto gz = archive::Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(tarBytes.data()), tarBytes.size()));
  if (!gz) return std::unexpected(Errorf("oci: gzip close: %w", gz.error()));
  return std::move(*gz);
}

Result<EntityLayer> Bundle(std::string_view kind, std::string_view documentPath, const std::vector<std::string>& carried) {
  const kindTable& kinds = kindMediaTypes();
  auto row = kinds.find(kind);
  if (row == kinds.end()) return std::unexpected(Error(errUnknownEntityKind.Get()));
  if (publishesAlone(carried)) {
    // A single document is read wherever its path leads.
    auto data = os::ReadFile(std::string(documentPath));
    if (!data) return std::unexpected(Errorf("oci: bundle read %s: %w", documentPath, data.error()));
    return EntityLayer{std::move(*data), row->second + "+yaml"};
  }
  auto packed = packArchive(documentPath, carried);
  if (!packed) return std::unexpected(Errorf("bundle %s as tar.gz: %w", documentPath, packed.error()));
  return EntityLayer{std::move(*packed), row->second + "+tar+gz"};
}

bool IsTarGzBundle(std::span<const uint8_t> layer) { return layer.size() >= 2 && layer[0] == 0x1F && layer[1] == 0x8B; }

Result<std::vector<archiveEntry>> archiveEntries(std::span<const uint8_t> layer, bundleLimits limits) {
  auto tarBytes = archive::Gunzip(layer, archive::GzipLimits{limits.bytes});
  if (!tarBytes) {
    return std::unexpected(Errorf("unbundle gzip: %v: %w", tarBytes.error(), Error(errBundleUnreadable.Get())));
  }
  archive::TarLimits tl;
  tl.MaxMembers = limits.entries;
  tl.MaxBytes = limits.bytes;
  os::BytesReader src{std::span<const uint8_t>(*tarBytes)};
  auto reader = archive::TarReader::Open(src, tl);
  if (!reader) return std::unexpected(Errorf("unbundle tar: %v: %w", reader.error(), Error(errBundleUnreadable.Get())));
  std::vector<archiveEntry> out;
  while (true) {
    auto member = (*reader)->Next();
    if (!member) {
      return std::unexpected(Errorf("unbundle tar: %v: %w", member.error(), Error(errBundleUnreadable.Get())));
    }
    if (!*member) break;
    if ((*member)->Type != archive::TarType::kRegular) continue;
    out.push_back(archiveEntry{std::move((*member)->Name), std::move((*member)->Content)});
  }
  return out;
}

bool declaresPublishableKind(std::span<const uint8_t> document) {
  auto doc = yaml::Parse(asText(document));
  if (!doc || (*doc)->kind != yaml::Kind::kDocument || (*doc)->content.empty()) return false;
  const yaml::Node* top = (*doc)->content[0].get();
  if (top->kind == yaml::Kind::kAlias && top->alias != nullptr) top = top->alias;
  if (top->kind != yaml::Kind::kMapping) return false;
  const yaml::Node* kind = nullptr;
  for (size_t i = 0; i + 1 < top->content.size(); i += 2) {
    const yaml::Node* key = top->content[i].get();
    if (key->kind == yaml::Kind::kAlias && key->alias != nullptr) key = key->alias;
    if (key->kind == yaml::Kind::kScalar && key->value == "kind") kind = top->content[i + 1].get();  // the last one wins
  }
  if (kind == nullptr) return false;
  if (kind->kind == yaml::Kind::kAlias && kind->alias != nullptr) kind = kind->alias;
  if (kind->kind != yaml::Kind::kScalar) return false;
  const kindTable& kinds = kindMediaTypes();
  return kinds.find(kind->value) != kinds.end();
}

std::string describeRootEntries(bool anyFile, const std::vector<std::string>& sortedRootNames) {
  if (!anyFile) return "no files at all";
  return "no entity document among " + strings::Join(sortedRootNames, ", ");
}

Result<EntityDocument> entityFileInBundle(std::span<const uint8_t> layer, bundleLimits limits) {
  auto entries = archiveEntries(layer, limits);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> rootNames;
  std::vector<const archiveEntry*> declaring;
  for (const archiveEntry& e : *entries) {
    if (e.relPath.find('/') != std::string::npos) continue;
    rootNames.push_back(e.relPath);
    if (declaresPublishableKind(e.data)) declaring.push_back(&e);
  }
  std::sort(rootNames.begin(), rootNames.end());
  std::sort(declaring.begin(), declaring.end(),
            [](const archiveEntry* a, const archiveEntry* b) { return a->relPath < b->relPath; });
  if (declaring.size() == 1) return EntityDocument{declaring[0]->relPath, declaring[0]->data};
  if (declaring.size() > 1) {
    std::vector<std::string> names;
    for (const archiveEntry* e : declaring) names.push_back(e->relPath);
    return std::unexpected(Errorf("bundle root carries %d entity documents (%s): %w", names.size(),
                                  strings::Join(names, ", "), Error(errBundleAmbiguousEntityDocument.Get())));
  }
  return std::unexpected(
      Errorf("bundle root carries %s: %w", describeRootEntries(!entries->empty(), rootNames), Error(errBundleNoEntityDocument.Get())));
}

Result<EntityDocument> EntityFile(std::span<const uint8_t> layer) {
  if (!IsTarGzBundle(layer)) return EntityDocument{std::string(kSingleDocumentName), Bytes(layer.begin(), layer.end())};
  return entityFileInBundle(layer);
}

Result<Bytes> EntityYAML(std::span<const uint8_t> layer) {
  auto doc = EntityFile(layer);
  if (!doc) return std::unexpected(doc.error());
  return std::move(doc->Content);
}

std::string entriesDigest(std::vector<archiveEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const archiveEntry& a, const archiveEntry& b) { return a.relPath < b.relPath; });
  std::string lines;
  for (const archiveEntry& e : entries) {
    lines += Sprintf("%o %s %d:%s\n", kEntryMode, digest::BareHex(digest::ContentDigest(e.data)), e.relPath.size(),
                     e.relPath);
  }
  return digest::ContentDigest(lines);
}

std::string DocumentDigest(std::span<const uint8_t> document) {
  return entriesDigest({archiveEntry{std::string(kSingleDocumentName), Bytes(document.begin(), document.end())}});
}

Result<std::string> CarriedDigest(std::string_view documentPath, const std::vector<std::string>& carried,
                                  const std::map<std::string, Bytes>& replacements) {
  auto entries = collectArchiveEntries(documentPath, carried, replacements);
  if (!entries) return std::unexpected(entries.error());
  if (publishesAlone(carried)) return DocumentDigest(entries->front().data);
  return entriesDigest(std::move(*entries));
}

Result<std::string> PublishedDigest(std::span<const uint8_t> layer) {
  if (!IsTarGzBundle(layer)) return DocumentDigest(layer);
  auto entries = archiveEntries(layer);
  if (!entries) return std::unexpected(entries.error());
  return entriesDigest(std::move(*entries));
}

std::string titleStem(std::string_view mediaType) {
  static const std::pair<std::string_view, std::string_view> kFixed[] = {
      {"application/spdx+json", "sbom.spdx"},
      {"application/vnd.vorlane.wasm.v1beta1+wasm", "entity"},
      {"application/vnd.vorlane.deprecation.v1+json", "deprecation"},
      {"application/vnd.vorlane.published-at.v1+json", "published-at"},
      {"application/vnd.dev.sigstore.bundle.v0.3+json", "signature"},
      {"application/vnd.vorlane.wasmplugin.notices.v1beta1+markdown", "notices"},
  };
  for (const auto& [type, stem] : kFixed) {
    if (mediaType == type) return std::string(stem);
  }
  for (const auto& [kind, base] : kindMediaTypes()) {
    if (mediaType == base + "+yaml" || mediaType == base + "+tar+gz") return "entity";
  }
  return "";
}

std::string titleExtension(std::string_view mediaType) {
  auto plus = strings::Cut(mediaType, "+");
  if (!plus.found) return "";
  if (plus.after == "markdown") return ".md";
  return "." + strings::ReplaceAll(plus.after, "+", ".");
}

std::string contentTitle(std::string_view mediaType) {
  std::string stem = titleStem(mediaType);
  if (stem.empty()) return "";
  return stem + titleExtension(mediaType);
}

}  // namespace vorlane::oci
