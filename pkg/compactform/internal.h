#pragma once

// The working context and the shared steps the rules of the compact form call one another
// through (compile.cpp: entry, vocabulary, dispatch; constraint.cpp; passthrough.cpp;
// libraryref.cpp).

#include <string>
#include <string_view>
#include <vector>

#include "pkg/compactform/compactform.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"

namespace vorlane::compactform {

using types::Any;
using types::List;
using types::PlainMap;
using NodeP = const yaml::Node*;

// Spent by one Compile call and every context copied from its own.
struct budget {
  record::Custom::YAMLState aliases;  // the YAML readers' alias accounting
  int depth = 0;
};

struct compileCtx {
  const Libraries* libraries = nullptr;  // nullptr: none supplied
  std::string consumerFile;
  std::vector<std::string> resolutionStack;
  bool jsonSchema = false;
  budget* spent = nullptr;

  bool inJSONSchema() const { return jsonSchema; }
};

using Value = Result<Any>;
using MapResult = Result<PlainMap>;

// A pair of a mapping whose key is a scalar: the key's text, the key node, and the value of the
// first pair bearing that key.
struct keyed {
  std::string key;
  NodeP keyNode;
  NodeP value;
};
// The scalar keys in written order (a key written twice comes twice, with its first value).
// Compile refuses repeated keys before any rule runs; the index keeps to the first value anyway.
std::vector<keyed> scalarKeys(NodeP mapping);
// The value of the first pair whose key is the scalar key, or nullptr.
NodeP firstValue(NodeP mapping, std::string_view key);

// E0117 for the first key written twice in a mapping of the tree, as the YAML decoders refuse it.
// Located at the key, or, for escape text (line > 0), at the caller's line and keyword with the
// text's own line in the message.
Error refuseRepeatedKey(NodeP root, const std::string& path, int line, const std::string& keyword);

std::string childPath(const std::string& parent, std::string_view segment);
int lineOf(NodeP n);
Error compileError(const errors::Identity& condition, std::string path, int line, std::string keyword,
                   std::string message);
// E0146 for an anchor aliased inside its own content.
Error anchorCycleError(const std::string& name, std::string path, int line, std::string keyword);

bool isKnownKeyword(std::string_view key);
bool isCompactKey(std::string_view key);
bool isShapeKeyword(std::string_view key);
bool isDataValued(std::string_view key);
bool isVorlaneExtension(std::string_view key);

Value compileNode(NodeP n, const std::string& path, const compileCtx& ctx);
Result<List> emitSequence(NodeP n, const std::string& path, const compileCtx& ctx);
Value dispatchMapping(NodeP n, const std::string& path, const compileCtx& ctx);
MapResult emitSchemaMap(NodeP n, const std::string& path, const compileCtx& ctx);
Value emitKeywordValue(std::string_view keyword, NodeP n, const std::string& path, const compileCtx& ctx);
// Plain data; fails only past the nesting or alias budget.
Value decodeValue(NodeP n, const std::string& path, const compileCtx& ctx);
Any decodeScalar(NodeP n);
std::vector<std::string> requiredLeafNames(NodeP n);
void mergeRequired(PlainMap& out, const std::vector<std::string>& leafNames);
// `if: true` beside `when` with `then` or `else` and no `if`.
void impliedIf(PlainMap& out);

MapResult emitCompactConstraint(NodeP n, const std::string& path, const compileCtx& ctx);
Result<std::string> minMaxKeyForType(std::string_view declared, bool isMinimum, const std::string& path,
                                     std::string_view keyword, int line);
MapResult emitImplicitObject(NodeP n, const std::string& path, const compileCtx& ctx);

MapResult emitJSONSchemaPassthrough(NodeP n, const std::string& path, const compileCtx& ctx);
MapResult emitEscape(NodeP n, const std::string& path, const compileCtx& ctx);
MapResult emitComposition(NodeP n, std::string_view keyword, const std::string& path, const compileCtx& ctx);
MapResult emitReference(NodeP n, const std::string& path, const compileCtx& ctx);
MapResult emitInDocumentReference(NodeP n, const std::string& path, const compileCtx& ctx);

MapResult emitWithXRefExpand(NodeP n, const std::string& ref, const std::string& path, const compileCtx& ctx);

struct expansion {
  yaml::Node node;  // a copy of the entry's Content, children shared
  std::string library;
  std::string entry;
};
Result<expansion> expandSchemaLibraryRef(const std::string& ref, const Libraries& libraries,
                                         const std::vector<std::string>& stack, const std::string& consumerFile);
bool parseCrossDocRefURI(std::string_view ref, std::string& library, std::string& entry);
bool parseOCIRefURI(std::string_view ref, std::string& library, std::string& entry);

}  // namespace vorlane::compactform
