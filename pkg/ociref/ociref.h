#pragma once

// Splits an OCI reference into its name and its tag.

#include <string>
#include <string_view>

namespace vorlane::ociref {

struct Split {
  std::string Name;
  std::string Tag;
  bool Ok = false;  // the reference carries a tag separator (the tag may still be empty)
  friend bool operator==(const Split&, const Split&) = default;
};

// The tag follows the last ":" after the last "/"; a ":" before it (a registry port) never splits.
Split SplitVersionTag(std::string_view reference);
// The name part of SplitVersionTag.
std::string VersionlessBase(std::string_view reference);

}  // namespace vorlane::ociref
