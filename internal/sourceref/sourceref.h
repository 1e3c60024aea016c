#pragma once

// The `source` value of a recipe or feature recipe: a text (a URI or a path) or a map whose `url`
// entry holds the reference. Tells a local path from a remote reference and a templated one, and
// anchors a local reference to the directory of the document that declares it, refusing content
// paths that leave that directory, also through symbolic links (E0304).

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "pkg/types/any.h"
#include "platform/base/error.h"

namespace vorlane::sourceref {

// Registers content-outside-entity-directory (E0304); part of the start-up list.
void Init();

const errors::Identity& ErrContentOutsideEntityDirectory();

// Present and not the empty text.
bool Declared(const types::Any& source);
// A text gives itself; a map its `url` entry when that is a text (else the empty text); any other
// shape names no reference.
std::optional<std::string> Reference(const types::Any& source);
// The text holds a template action.
bool IsTemplated(std::string_view text);
// A templated text, or a map with a templated text in one of its identity fields (kind, url,
// chart, module_subdir, version, ref).
bool IdentityTemplated(const types::Any& source);
// Local unless empty, or remote by its scheme ("oci://", "https://", "http://", "git+ssh://",
// "git://", "ssh://") or a ".git" ending; bytes compare exactly.
bool IsLocalURL(std::string_view reference);
bool IsLocal(const types::Any& source);
// Declared and not local.
bool NeedsFetch(const types::Any& source);

// contentPath joined beneath the document's directory, absolute; E0304 when it is absolute,
// climbs out, or a link carries it out. The empty path gives the empty path.
Result<std::string> AnchorContent(std::string_view documentPath, std::string_view contentPath);
// A local reference anchored with AnchorContent (only checked for containment when there is no
// document path); a remote one unchanged.
Result<std::string> AnchorToDocument(std::string_view documentPath, std::string_view reference);
// The source with its local, untemplated reference anchored; a map source is copied, never
// changed. Templated references are anchored later, once the render has produced the path.
Result<types::Any> AnchorSource(std::string_view documentPath, const types::Any& source);

// Every present entry as text: texts unchanged, other values in their plain printed form (an
// unquoted YAML version 1.10 arrives as the number 1.1 and becomes "1.1").
std::map<std::string, std::string> StringFields(const types::Any& map);

}  // namespace vorlane::sourceref
