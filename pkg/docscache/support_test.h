#pragma once

// Tests only: archives written by Python's tarfile (hostile names, links, devices and modes as
// the test asks), slots written by hand, and a scratch cache root.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/digest/digest.h"
#include "pkg/docscache/docscache.h"
#include "pkg/pathsegment/pathsegment.h"
#include "platform/base/base64.h"
#include "platform/ocidist/content.h"
#include "platform/os/fs.h"
#include "platform/testsupport/peer.h"

namespace vorlane::docscache::testing {

// A gzip-compressed tar archive of the members (a JSON list, see make_bundle.py).
inline Bytes archiveOf(const std::string& membersJSON) {
  auto out = testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/pkg/docscache/testdata/make_bundle.py",
                                       membersJSON);
  if (!out) {
    ADD_FAILURE() << "make_bundle.py did not run";
    return {};
  }
  auto bytes = base64::StdEncoding.DecodeString(*out);
  if (!bytes) ADD_FAILURE() << bytes.error().Text();
  return bytes ? *bytes : Bytes{};
}

inline std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The image manifest of one layer holding blob, as a registry would hand it over.
inline std::string manifestFor(const Bytes& blob) {
  auto d = ocidist::DescriptorOf(kDocsMediaType, blob);
  return R"({"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json","artifactType":")" +
         std::string(kDocsMediaType) + R"(","config":{"mediaType":"application/vnd.oci.empty.v1+json","digest":")" +
         std::string(ocidist::kEmptyJSONDigest) + R"(","size":2},"layers":[{"mediaType":")" + d.MediaType +
         R"(","digest":")" + d.Digest + R"(","size":)" + std::to_string(d.Size) + "}]}";
}

class Scratch {
 public:
  Scratch() {
    auto d = os::MkdirTemp("", "vorlane-docs-*");
    if (!d) ADD_FAILURE() << d.error().Text();
    auto real = os::EvalSymlinks(*d);
    root = real ? *real : *d;
  }
  ~Scratch() { EXPECT_FALSE(os::RemoveAll(root)); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string refDir(std::string_view ref) const {
    return DocsBundlesRoot(root) + "/" + pathsegment::Encode(ref.starts_with("oci://") ? ref.substr(6) : ref);
  }
  std::string slot(std::string_view ref, std::string_view version) const {
    return refDir(ref) + "/" + pathsegment::Encode(version);
  }
  // A slot as a pull leaves it.
  void writeSlot(std::string_view ref, std::string_view version, const Bytes& blob,
                 const std::vector<std::string>& signatures = {}) const {
    const std::string s = slot(ref, version);
    EXPECT_FALSE(os::MkdirAll(s, 0755));
    EXPECT_FALSE(os::WriteFile(s + "/blob", std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()), 0644));
    EXPECT_FALSE(os::WriteFile(s + "/manifest", manifestFor(blob), 0644));
    if (signatures.empty()) return;
    EXPECT_FALSE(os::Mkdir(s + "/signatures", 0755));
    for (const std::string& sig : signatures) {
      EXPECT_FALSE(os::WriteFile(s + "/signatures/" + pathsegment::Encode(digest::ContentDigest(sig)), sig, 0644));
    }
  }
  // Every path beneath dir, relative, sorted; directories end in "/".
  std::vector<std::string> tree(const std::string& dir) const {
    std::vector<std::string> out;
    (void)os::WalkDir(dir, [&](const std::string& p, const os::DirEntry* e, const Error& err) -> Error {
      if (err) return err;
      if (p == dir) return nullptr;
      std::string rel = p.substr(dir.size() + 1);
      out.push_back(e->IsDir() ? rel + "/" : rel);
      return nullptr;
    });
    return out;
  }

  std::string root;
};

}  // namespace vorlane::docscache::testing
