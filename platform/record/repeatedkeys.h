#pragma once

// Keys written twice in one mapping, as the reference's decoder refuses them: two keys are the
// same when they have the same kind and the same text.

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::record {

struct RepeatedKey {
  const yaml::Node* first;  // the earlier key
  const yaml::Node* again;  // a later key equal to it
};

// The repeated keys of a mapping, each key against every later one, in the reference's order;
// empty for any other node. One pass over the keys whatever the mapping's size.
std::vector<RepeatedKey> RepeatedKeys(const yaml::Node& mapping);

// "mapping key \"k\" already defined at line M", the reference's text without its line prefix.
std::string RepeatedKeyText(const RepeatedKey& key);
// The same behind "line N: ", N the later key's line, as the reference's decoder reports it.
std::string RepeatedKeyLine(const RepeatedKey& key);

// The repeated keys of every mapping of the tree, mappings in document order. Aliases are not
// followed; what they name is reached where it is written. Keys that are collections have no
// text to tell them apart (two different `{{ ... }}` template keys both read as flow mappings),
// so they are left to the reader that knows what they mean.
std::vector<RepeatedKey> RepeatedKeysIn(const yaml::Node& root);

// Refuses a key written twice in any mapping of the tree, before anything else of the document
// is judged: a YAMLTypeError with one "line N: mapping key ..." line per repeat, mappings in
// document order (RepeatedKeysIn).
Error RefuseRepeatedKeys(const yaml::Node& root);

}  // namespace vorlane::record
