#pragma once

// The records of a plug-in's describe output.

#include <string>
#include <vector>

#include "platform/record/fields.h"

namespace vorlane::wasm {

// The ignore rules a provider declares for the sources it renders, in the syntax of .gitignore
// files: patterns scoped to the root of the local source directory, and the names of ignore files
// honoured in every directory of it.
struct SourceIgnore {
  std::vector<std::string> Patterns;
  std::vector<std::string> Files;

  friend bool operator==(const SourceIgnore&, const SourceIgnore&) = default;
};

}  // namespace vorlane::wasm

template <>
struct vorlane::record::Fields<vorlane::wasm::SourceIgnore> {
  static constexpr auto list =
      record::fields(record::field("patterns", &vorlane::wasm::SourceIgnore::Patterns, record::omitempty),
                     record::field("files", &vorlane::wasm::SourceIgnore::Files, record::omitempty));
};
