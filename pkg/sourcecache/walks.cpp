#include <memory>

#include "pkg/oci/oci.h"
#include "pkg/sourcecache/sourcecache_internal.h"
#include "platform/archive/gzip.h"
#include "platform/archive/tar.h"
#include "platform/archive/zip.h"
#include "platform/base/fmt.h"

namespace vorlane::sourcecache {

namespace {

Error integrity() { return Error(oci::ErrFetchIntegrity()); }

entryType tarEntryType(archive::TarType t) {
  switch (t) {
    case archive::TarType::kRegular: return entryType::regular;
    case archive::TarType::kDirectory: return entryType::directory;
    case archive::TarType::kSymlink:
    case archive::TarType::kHardLink: return entryType::link;
    case archive::TarType::kOther: return entryType::other;
  }
  return entryType::other;
}

entryType zipEntryType(archive::ZipType t) {
  switch (t) {
    case archive::ZipType::kDirectory: return entryType::directory;
    case archive::ZipType::kRegular: return entryType::regular;
    case archive::ZipType::kSymlink: return entryType::link;
    case archive::ZipType::kOther: return entryType::other;
  }
  return entryType::other;
}

}  // namespace

// A damaged or oversized archive is refused as an integrity failure of the cached content: its
// digest matched, so the archive itself is what cannot be trusted.
entryWalk tarGzEntries(std::span<const uint8_t> bytes, archiveLimits limits) {
  return [bytes, limits](const entryVisitor& visit) -> Error {
    os::BytesReader src(bytes);
    archive::GzipReader gz(src, {.MaxBytes = limits.bytes});
    auto tar = archive::TarReader::Open(
        gz, {.MaxMembers = limits.entries, .MaxBytes = limits.bytes, .MaxNameBytes = limits.nameBytes});
    if (!tar) return Errorf("gunzip: %w: %w", tar.error(), integrity());
    while (true) {
      auto member = (*tar)->Next();
      if (!member) return Errorf("tar next: %w: %w", member.error(), integrity());
      if (!*member) return Error();
      const archive::TarMember& m = **member;
      os::BytesReader body(m.Content);
      if (Error err = visit({m.Name, tarEntryType(m.Type), m.Size}, body)) return err;
    }
  };
}

entryWalk documentEntry(std::string name, std::span<const uint8_t> bytes) {
  return [name = std::move(name), bytes](const entryVisitor& visit) -> Error {
    os::BytesReader body(bytes);
    return visit({name, entryType::regular, static_cast<int64_t>(bytes.size())}, body);
  };
}

entryWalk zipEntries(std::span<const uint8_t> bytes, archiveLimits limits) {
  return [bytes, limits](const entryVisitor& visit) -> Error {
    auto zip = archive::ZipReader::Open(
        bytes, {.MaxEntries = limits.entries, .MaxBytes = limits.bytes, .MaxNameBytes = limits.nameBytes});
    if (!zip) return Errorf("open zip: %w: %w", zip.error(), integrity());
    for (size_t i = 0; i < zip->Entries().size(); i++) {
      const archive::ZipEntry& e = zip->Entries()[i];
      const entryHeader header{e.Name, zipEntryType(e.Type), static_cast<int64_t>(e.Size)};
      if (header.type != entryType::regular) {
        os::BytesReader empty(std::span<const uint8_t>{});
        if (Error err = visit(header, empty)) return err;
        continue;
      }
      auto body = zip->OpenEntry(i);
      if (!body) return Errorf("open zip entry %q: %w: %w", e.Name, body.error(), integrity());
      if (Error err = visit(header, **body)) return err;
    }
    return Error();
  };
}

entryWalk readingBodies(entryWalk walk) {
  return [walk = std::move(walk)](const entryVisitor& visit) -> Error {
    return walk([&](const entryHeader& header, os::Reader& body) -> Error {
      if (header.type == entryType::regular) {
        integrityReader in(body);
        Bytes buf(32768);
        while (true) {
          auto n = in.Read(buf);
          if (!n) return Errorf("zip entry %q: %w", header.name, n.error());
          if (*n == 0) break;
        }
      }
      return visit(header, body);
    });
  };
}

}  // namespace vorlane::sourcecache
