#pragma once

// Tests only: a scratch directory holding a root and a place outside it, made of real files and
// symbolic links, and listings that show whether anything changed around the root.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::pathscope::testing {

class Scratch {
 public:
  Scratch() {
    auto d = os::MkdirTemp("", "vorlane-scope-*");
    if (!d) ADD_FAILURE() << d.error().Text();
    auto real = os::EvalSymlinks(*d);  // TMPDIR itself may lie behind a link
    base = real ? *real : *d;
    root = at("root");
    outside = at("outside");
    EXPECT_FALSE(os::Mkdir(root, 0755));
    EXPECT_FALSE(os::Mkdir(outside, 0755));
  }
  ~Scratch() { EXPECT_FALSE(os::RemoveAll(base)); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string at(std::string_view rel) const { return os::filepath::Join({base, rel}); }
  void dir(std::string_view rel) const { EXPECT_FALSE(os::MkdirAll(at(rel), 0755)) << rel; }
  void file(std::string_view rel, std::string_view content = "x") const {
    EXPECT_FALSE(os::MkdirAll(os::filepath::Dir(at(rel)), 0755));
    EXPECT_FALSE(os::WriteFile(at(rel), content, 0644)) << rel;
  }
  // A link at rel whose text is target as given (relative texts are read from the link's directory).
  void link(std::string_view target, std::string_view rel) const {
    EXPECT_FALSE(os::Symlink(std::string(target), at(rel))) << rel;
  }

  // Every path under the scratch directory except those beneath the root, each with its kind (and
  // a link's text, a file's content), sorted: what must not change when only the root may.
  std::vector<std::string> around() const { return listing(false); }
  std::vector<std::string> everything() const { return listing(true); }

  std::string base, root, outside;

 private:
  std::vector<std::string> listing(bool withRoot) const {
    std::vector<std::string> out;
    Error err = os::WalkDir(base, [&](const std::string& p, const os::DirEntry* e, const Error& walkErr) -> Error {
      if (walkErr) return walkErr;
      if (p == base) return nullptr;
      auto rel = os::filepath::Rel(base, p);
      if (!withRoot && (*rel == "root" || rel->starts_with("root/"))) {
        return e->IsDir() ? os::SkipDir() : nullptr;
      }
      std::string line = *rel;
      if (e->Type == os::FileType::kSymlink) line += " -> " + os::Readlink(p).value_or("?");
      else if (e->IsDir()) line += "/";
      else line += " = " + os::ReadTextFile(p).value_or("?");
      out.push_back(line);
      return nullptr;
    });
    EXPECT_FALSE(err) << err.Text();
    return out;
  }
};

}  // namespace vorlane::pathscope::testing
