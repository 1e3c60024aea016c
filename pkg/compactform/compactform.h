#pragma once

// The compact schema form: authored parameter schemas and schema-library entries, written as YAML
// in which a mapping is a compact constraint, a plain object of properties, JSON Schema written as
// YAML, an escape into JSON Schema, a composition or a reference, compiled into a draft 2020-12
// JSON Schema value. Compiling is a pure function of the node tree (never changed) and the
// libraries handed in, and fails with one located CompileError; the defaults functions read the
// declared `default` values back out of compiled schemas.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/schemalibrary.h"
#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::compactform {

// Registers E0120, E0115, E0117, E0116, E0119, E0121 and E0118, in that order; part of the
// start-up list, after refcycle (whose reference-cycle the compiler also raises).
void Init();

const errors::Identity& ErrUnknownKeyword();             // E0120
const errors::Identity& ErrAmbiguousDispatch();          // E0115
const errors::Identity& ErrEscapeContentInvalid();       // E0117
const errors::Identity& ErrConstraintTypeMismatch();     // E0116
const errors::Identity& ErrReferenceUnresolvable();      // E0119
const errors::Identity& ErrUnresolvedSchemaLibraryRef(); // E0121
const errors::Identity& ErrHostInLibraryRef();           // E0118

// Library name (metadata.name, without version) to the library.
using Libraries = std::map<std::string, types::SchemaLibrary>;

// The one failure of a compilation. Unwrap gives the condition.
class CompileError final : public ErrorNode {
 public:
  CompileError(std::string path, int line, std::string keyword, std::string message, Error err)
      : Path(std::move(path)), Line(line), Keyword(std::move(keyword)), Message(std::move(message)),
        Err(std::move(err)) {}
  // "compactform at properties.port:7 (keyword \"max\"): <message>", parts left out when empty.
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }

  std::string Path;     // dotted path in the schema, or the consumer file for library lookups
  int Line;             // 1-based line of the node at fault, 0 when none
  std::string Keyword;  // the keyword at fault, or empty
  std::string Message;
  Error Err;            // the condition
};

struct compileCtx;
using CompileOption = std::function<void(compileCtx&)>;

// The libraries cross-document references are looked up in; read only, and they must outlive
// the call. Without this option every cross-document reference is refused; an empty map is
// searched like any other.
CompileOption WithSchemaLibraries(const Libraries& libraries);
// The authored file whose schema is compiled, named in library lookup failures.
CompileOption WithConsumerFile(std::string path);

// The node (any kind, or nullptr) compiled to a schema map; a result that is not a schema map
// comes back under the single key "value". Safe to run on several threads over shared inputs.
Result<types::PlainMap> Compile(const yaml::Node* node, const std::vector<CompileOption>& options = {});

// The defaults declared for one pillar: properties.<pillar>.properties of the schema.
types::OrderedMap<types::Any> PillarDefaults(const types::PlainMap& schema, std::string_view pillar);
// The defaults declared under one properties map, names in byte order, nested groups as ordered
// maps (only when they hold a default); a property with $ref contributes nothing.
types::OrderedMap<types::Any> SchemaDefaults(const types::PlainMap& properties);
// Authored values over defaults: authored keys first in their order, then the keys only defaults
// supply; a non-empty nested group merges with a nested default, an empty one stays empty.
types::OrderedMap<types::Any> MergeSchemaDefaults(const types::OrderedMap<types::Any>& values,
                                                  const types::OrderedMap<types::Any>& defaults);

// What one compilation may spend: nesting of the schema, and alias expansion as the YAML readers
// bound theirs (the share of nodes reached through aliases, and the bytes of aliased scalars).
inline constexpr int kMaxNestingDepth = 256;

}  // namespace vorlane::compactform
