#pragma once

// Tests only: a scratch workspace with its cache, the store's blobs as the disk holds them, and
// lockfiles of pins.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/digest/digest.h"
#include "pkg/externalinputs/externalinputs.h"
#include "pkg/lockfile/lockfile.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::externalinputs::testing {

inline constexpr std::string_view kCacheDir = ".vorlane/cache";

class Workspace {
 public:
  Workspace() {
    auto d = os::MkdirTemp("", "vorlane-inputs-*");
    if (!d) ADD_FAILURE() << d.error().Text();
    auto real = os::EvalSymlinks(*d);  // TMPDIR itself may lie behind a link
    base = real ? *real : *d;
    root = base + "/ws";
    outside = base + "/outside";
    EXPECT_FALSE(os::MkdirAll(root + "/" + std::string(kCacheDir), 0755));
    EXPECT_FALSE(os::Mkdir(outside, 0755));
  }
  ~Workspace() { EXPECT_FALSE(os::RemoveAll(base)); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string store() const { return StoreRoot(root, kCacheDir); }
  std::string blob(std::string_view hex) const { return store() + "/sha256/" + std::string(hex); }
  void put(std::string_view hex, std::string_view content) const {
    EXPECT_FALSE(os::MkdirAll(store() + "/sha256", 0755));
    EXPECT_FALSE(os::WriteFile(blob(hex), content, 0644));
  }
  // The names in the store's blob directory, sorted ("" when it does not exist).
  std::vector<std::string> blobs() const {
    std::vector<std::string> out;
    auto entries = os::ReadDir(store() + "/sha256");
    if (!entries) return out;
    for (const os::DirEntry& e : *entries) out.push_back(e.Name);
    return out;
  }
  std::vector<std::string> outsideEntries() const {
    std::vector<std::string> out;
    if (auto entries = os::ReadDir(outside)) {
      for (const os::DirEntry& e : *entries) out.push_back(e.Name);
    }
    return out;
  }

  std::string base, root, outside;
};

inline std::string hexOf(std::string_view content) { return digest::BareHex(digest::ContentDigest(content)); }

inline lockfile::ExternalInput pin(std::string url, std::string sha256, int64_t size,
                                   std::vector<std::string> requiredBy = {}) {
  lockfile::ExternalInput p;
  p.RequiredBy = std::move(requiredBy);
  p.SHA256 = std::move(sha256);
  p.Size = size;
  p.URL = std::move(url);
  return p;
}

inline lockfile::Lockfile lockWith(std::vector<lockfile::ExternalInput> rows) {
  lockfile::Lockfile lf;
  lf.ExternalInputs = std::move(rows);
  return lf;
}

inline workspaceconfig::Config online() { return workspaceconfig::Config{}; }
inline workspaceconfig::Config offline() {
  workspaceconfig::Config c;
  c.Offline = true;
  return c;
}

inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace vorlane::externalinputs::testing
