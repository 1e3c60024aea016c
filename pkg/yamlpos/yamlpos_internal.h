#pragma once

// Helpers shared by the field, entry, insertion and cursor operations.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/yamlpos/yamlpos.h"

namespace vorlane::yamlpos::detail {

struct Pair {
  const yaml::Node* key;
  const yaml::Node* value;
};

// A document node stands for its first child.
const yaml::Node* documentRoot(const yaml::Node* root);
bool flow(const yaml::Node* n);
// The first pair whose key's text equals key exactly, whatever the key node's kind.
std::optional<Pair> mappingEntry(const yaml::Node* mapping, std::string_view key);
// The entry at a decimal index; nothing for a malformed, negative or too large index.
const yaml::Node* sequenceEntry(const yaml::Node* sequence, std::string_view text);
// Absent, of the zero kind, or a null scalar.
bool empty(const yaml::Node* n);
bool opensASequenceEntry(std::string_view rest);
// The end of a line in the index's encoding; character 0 for a line outside the document.
Position endOfLine(const LineIndex& index, int line);
// The last line from first on that belongs to a block whose entries stand indent blanks deep
// (with sequenceFlag, lines at that depth must open a sequence entry); first - 1 when none.
int blockEnd(const LineIndex& index, int first, int indent, bool sequenceFlag);

}  // namespace vorlane::yamlpos::detail
