#pragma once

// Tests only: the golden files and records built for the lockfile's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pkg/lockfile/lockfile.h"
#include "platform/os/fs.h"

namespace vorlane::lockfile::testing {

inline std::string Golden(const std::string& name) {
  auto text = os::ReadTextFile(VORLANE_SOURCE_DIR "/pkg/lockfile/testdata/" + name);
  if (!text) ADD_FAILURE() << text.error().Text();
  return text ? *text : "";
}

inline std::string GoldenPath(const std::string& name) { return VORLANE_SOURCE_DIR "/pkg/lockfile/testdata/" + name; }

// The golden record using every section.
inline Lockfile EverySection() {
  Loaded l = LoadLockfile(GoldenPath("every-section.lock"));
  if (l.Err) ADD_FAILURE() << l.Err.Text();
  return l.File ? *l.File : Lockfile{};
}

inline std::string Digest(char c) { return "sha256:" + std::string(64, c); }

}  // namespace vorlane::lockfile::testing
