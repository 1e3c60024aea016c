#pragma once

// Reads of a configuration document decoded as a generic value (mappings with text keys, lists,
// scalars), for the checks that run before the schema and for the CI overlay's key report. They
// look only where the shape they expect is present and answer nothing otherwise.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig::detail {

// The first document of bytes as a generic value; absent for an empty document or a null. Past
// the configuration's size cap (validator::envelope::MaxDocumentBytes) the bytes are refused
// before they are parsed, and a key written twice anywhere with the record decoders' text.
Result<types::Any> decodeGeneric(std::string_view bytes);

bool isMapping(const types::Any& v);
// The value under key when v is a mapping that holds it (an absent value for a null), else null.
const types::Any* member(const types::Any& v, std::string_view key);
// The mapping's keys in written order (plain maps: byte order); none for anything else.
std::vector<std::string> keysOf(const types::Any& v);
// The text under key, when v is a mapping holding text there.
const std::string* textMember(const types::Any& v, std::string_view key);

}  // namespace vorlane::workspaceconfig::detail
