#pragma once

// Tests only: archives made by Python's tarfile and zipfile, listings of a tree with each file's
// inode and modification time, and a cache slot written the way an adapter writes it, with the
// lockfile row that names it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pkg/digest/digest.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/sourceresolver/cacheslot/cacheslot.h"
#include "platform/base/hex.h"
#include "platform/os/fs.h"
#include "platform/testsupport/peer.h"

namespace vorlane::sourcecache::testing {

// The bytes the Python lines leave in `out` (io, tarfile and zipfile are imported).
inline Bytes PythonBytes(const std::string& lines) {
  const std::string script = "import io, sys, tarfile, zipfile\nout = b''\n" + lines + "\nsys.stdout.write(out.hex())\n";
  auto text = testsupport::RunWithInput("/usr/bin/python3 -", script);
  EXPECT_TRUE(text) << "needs /usr/bin/python3 (scripts/setup.sh installs it)";
  if (!text) return {};
  auto bytes = hex::DecodeString(*text);
  return bytes ? *bytes : Bytes{};
}

// A tar.gz of the members: name to content, a name ending "/" a directory, "->" in a content a
// symbolic link to what follows it.
inline Bytes TarGz(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string lines =
      "buf = io.BytesIO()\n"
      "t = tarfile.open(fileobj=buf, mode='w:gz', format=tarfile.PAX_FORMAT)\n"
      "def add(name, data):\n"
      "    ti = tarfile.TarInfo(name)\n"
      "    if name.endswith('/'):\n"
      "        ti.type = tarfile.DIRTYPE\n"
      "        ti.mode = 0o755\n"
      "        t.addfile(ti)\n"
      "    elif data.startswith(b'->'):\n"
      "        ti.type = tarfile.SYMTYPE\n"
      "        ti.linkname = data[2:].decode()\n"
      "        t.addfile(ti)\n"
      "    else:\n"
      "        ti.size = len(data)\n"
      "        ti.mode = 0o644\n"
      "        t.addfile(ti, io.BytesIO(data))\n";
  for (const auto& [name, content] : members) {
    lines += "add(bytes.fromhex('" + hex::EncodeToString(name) + "').decode(), bytes.fromhex('" +
             hex::EncodeToString(content) + "'))\n";
  }
  lines += "t.close()\nout = buf.getvalue()\n";
  return PythonBytes(lines);
}

// A zip of the members, deflated; a name ending "/" a directory.
inline Bytes Zip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string lines = "buf = io.BytesIO()\nz = zipfile.ZipFile(buf, 'w', compression=zipfile.ZIP_DEFLATED)\n";
  for (const auto& [name, content] : members) {
    lines += "z.writestr(bytes.fromhex('" + hex::EncodeToString(name) + "').decode(), bytes.fromhex('" +
             hex::EncodeToString(content) + "'))\n";
  }
  lines += "z.close()\nout = buf.getvalue()\n";
  return PythonBytes(lines);
}

struct FileState {
  std::string content;  // a file's bytes, "dir" or "link -> target"
  uint64_t ino = 0;
  int64_t mtimeNanos = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};

// Everything beneath root by slash path, links not followed.
inline std::map<std::string, FileState> Listing(const std::string& root) {
  std::map<std::string, FileState> out;
  Error err = os::WalkDir(root, [&](const std::string& p, const os::DirEntry* e, const Error& walkErr) -> Error {
    if (walkErr) return walkErr;
    if (p == root) return Error();
    auto info = os::Lstat(p);
    FileState s;
    if (info) {
      s.ino = info->Ino;
      s.mtimeNanos = os::UnixNanos(info->ModTime);
    }
    if (e->Type == os::FileType::kSymlink) s.content = "link -> " + os::Readlink(p).value_or("?");
    else if (e->IsDir()) s.content = "dir";
    else s.content = os::ReadTextFile(p).value_or("?");
    out[p.substr(root.size() + 1)] = s;
    return Error();
  });
  EXPECT_FALSE(err) << err.Text();
  return out;
}

// Only the contents of a listing.
inline std::map<std::string, std::string> Contents(const std::map<std::string, FileState>& listing) {
  std::map<std::string, std::string> out;
  for (const auto& [path, s] : listing) out[path] = s.content;
  return out;
}

inline std::string AsText(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

// An OCI image manifest whose one layer has the media type and the blob's digest and size.
inline std::string ManifestFor(const Bytes& blob, const std::string& mediaType) {
  return "{\"schemaVersion\":2,\"mediaType\":\"application/vnd.oci.image.manifest.v1+json\",\"config\":{\"mediaType\":"
         "\"application/vnd.oci.empty.v1+json\",\"digest\":\"sha256:44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c06"
         "0f61caaff8a\",\"size\":2},\"layers\":[{\"mediaType\":\"" +
         mediaType + "\",\"digest\":\"" + digest::ContentDigest(blob) + "\",\"size\":" + std::to_string(blob.size()) +
         "}]}";
}

// A source slot written as an adapter writes it, and the lockfile row naming it.
struct CachedSource {
  std::string kind, url, chart, moduleSubdir, version, mediatype = "application/octet-stream";
  bool withManifest = false;
  std::string ref;  // requested by
};

inline lockfile::SourceArtifact WriteCached(const std::string& root, const std::string& cache, const CachedSource& s,
                                            const Bytes& blob, std::string* slotOut = nullptr) {
  const std::string d = digest::ContentDigest(blob);
  auto slot = sourceresolver::cacheslot::Slot(root, cache, s.kind, s.url, s.chart, s.moduleSubdir, s.version, d);
  EXPECT_TRUE(slot) << slot.error().Text();
  std::string manifest = s.withManifest ? ManifestFor(blob, s.mediatype) : "";
  sourceresolver::cacheslot::SlotEntry entry{s.kind, s.url, s.version, d, s.mediatype, "", Bytes(manifest.begin(), manifest.end())};
  Error err = sourceresolver::cacheslot::WriteBlobAndMetadata(root, cache, *slot, blob, entry);
  EXPECT_FALSE(err) << err.Text();
  if (slotOut != nullptr) *slotOut = *slot;
  lockfile::SourceArtifact row;
  row.Kind = s.kind;
  row.URL = s.url;
  row.Chart = s.chart;
  row.ModuleSubdir = s.moduleSubdir;
  row.PinnedVersion = s.version;
  row.Digest = d;
  row.ManifestDigest = s.withManifest ? digest::ContentDigest(manifest) : "";
  row.Mediatype = s.mediatype;
  if (!s.ref.empty()) row.ReferencedBy.push_back({"recipe", "helm/app", "spec.source", s.ref});
  return row;
}

}  // namespace vorlane::sourcecache::testing
