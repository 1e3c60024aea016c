#pragma once

// Whether some anchor of a YAML node tree is aliased inside its own content: such a document
// expands without end once its values are built, so readers ask before building anything.

#include <optional>
#include <string>

#include "platform/yaml/node.h"

namespace vorlane::anchorcycle {

// The first node reached again while its own walk is still in progress (depth first, an alias's
// target before a node's children, children in document order), named by its anchor, or by its
// value text when it has none; nothing when the tree holds no cycle or the root is absent.
// Each node is walked to its end at most once, however often it is aliased.
std::optional<std::string> Find(const yaml::Node* root);

}  // namespace vorlane::anchorcycle
