#pragma once

// The document envelope: the one door through which a YAML document of a known kind is checked
// before anything decodes it into a typed record. It parses the document, turns it into the
// plain JSON-shaped value the schema validator reads, validates it against the kind's embedded
// schema (built once per kind and kept) and reports every finding with its field path. A value
// the schema declares sensitive is never quoted: "<redacted>" stands in its place.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::validator::envelope {

// A document kind, as written in a document's kind key.
using Kind = std::string;

// Stands in for a withheld value in every message.
inline constexpr std::string_view kRedacted = "<redacted>";

struct Finding {
  // Property names from the root joined by "."; an array element as its index in brackets right
  // after the array's path (ports[2]); empty for the document root.
  std::string FieldPath;
  std::string Keyword;  // the schema keyword that failed
  std::string Message;
  friend bool operator==(const Finding&, const Finding&) = default;
};

// The envelope report of a document that breaks its kind's schema, or that is empty.
class Error final : public ErrorNode {
 public:
  Error(envelope::Kind kind, std::string path, std::vector<Finding> findings)
      : Kind(std::move(kind)), Path(std::move(path)), Findings(std::move(findings)) {}
  // "document envelope validation failed (Kind, at path)", then at most four findings.
  std::string Text() const override;

  envelope::Kind Kind;
  std::string Path;               // as the caller gave it; may be empty
  std::vector<Finding> Findings;  // never empty, in report order
};

// The kinds with an embedded schema, sorted.
std::vector<Kind> Kinds();

struct Validated {
  types::Any Value;   // the normalised document; absent when it did not parse or is empty
  vorlane::Error Err;  // absent on success; an envelope Error, or another error
  // The parsed node tree, for a caller that decodes the same bytes into a record next; absent
  // when the bytes did not parse.
  yaml::NodePtr Document;
};

// Parses the bytes (a key written twice refused, anchors that expand without end refused),
// answers an empty document with the one finding "document is empty", normalises the value and
// validates it against the kind's schema. The value comes back with a report so that callers can
// read it even when the document is refused.
Validated ValidateBytes(std::string_view kind, std::string_view bytes, std::string_view path);

// The JSON-shaped copy of a decoded YAML value: points in time become RFC 3339 text with whole
// seconds, maps keep their text keys.
types::Any NormaliseYAML(const types::Any& value);

}  // namespace vorlane::validator::envelope
