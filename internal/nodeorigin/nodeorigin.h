#pragma once

// From which document a node was read, when nodes of several documents end up in one tree (an
// imported schema laid over the node that imports it). One registry for the process; it holds
// no node alive, and an entry goes away when its node is released.

#include <optional>
#include <string>
#include <string_view>

#include "platform/yaml/node.h"

namespace vorlane::nodeorigin {

// Records the node and everything under it (through children, not alias targets) as read from
// the document; a later call for the same node replaces the text. An absent node is ignored.
void Record(yaml::Node* node, std::string_view document);

// The recorded document of the node; for a mapping without an entry of its own, that of its
// first key, and nothing further. Nothing for an absent node.
std::optional<std::string> Document(const yaml::Node* node);

}  // namespace vorlane::nodeorigin
