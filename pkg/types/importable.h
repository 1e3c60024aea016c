#pragma once

// Values written either in place or as {$import: <target>}: artifact entries (one template file
// of a recipe), the bundles of an ArtifactLibrary, a Release's parameters block, and the typed
// contract an Aggregate declares for each parameter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/untyped.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

struct Importable {
  std::string Inline;
  std::string Import;
};

// The one reading of an importable value: no node gives nothing; a scalar of any tag is inline
// text; a mapping must hold exactly the key "$import" with a scalar value, the target. Every shape
// failure wraps shapeCondition; a target shaped like a library reference that carries white space
// wraps library-reference-whitespace instead.
Result<Importable> unmarshalImportable(const yaml::Node* n, const Error& shapeCondition);

// A template text as the library and recipe records write it: a literal block when it holds a
// line feed.
yaml::NodePtr templateTextNode(const std::string& text);

// The writing of an importable template: the text in place, {$import: target}, or null.
yaml::NodePtr marshalImportableTemplate(const std::string& inlineText, const std::string& import);

// The longest file Text reads.
inline constexpr int64_t kMaxArtifactFileBytes = 16 << 20;

// One entry of an artifacts map: template text in place, a local file, or a whole bundle of an
// ArtifactLibrary. In JSON it is an empty object: its content travels in YAML only.
struct ArtifactEntry {
  std::string Inline;
  std::string Import;          // the target; the catalog loader anchors a file target
  std::string AuthoredImport;  // the target as written, never rewritten

  bool IsEmpty() const { return Inline.empty() && Import.empty(); }
  // Import names an entry of the "/artifacts/" section of a library.
  bool IsLibraryImport() const;
  bool HasOCIPrefix() const;
  // The inline text, or the whole file at Import (a regular file of at most
  // kMaxArtifactFileBytes); empty for an empty entry. Failures are worded as path errors.
  Result<std::string> Text() const;

  Error UnmarshalYAML(const yaml::Node& n);
  // The text (a literal block when it has a line feed), else {$import: Import}, else null.
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const ArtifactEntry&, const ArtifactEntry&) = default;
};

// One bundle of an ArtifactLibrary: file name to file body, in order. In JSON an empty object.
struct ArtifactLibraryEntry {
  OrderedMap<std::string> Files;

  bool IsEmpty() const { return Files.IsZero(); }
  // A mapping of names to scalar bodies; a name written twice keeps its first place and takes
  // the later body. A refused bundle leaves this one as it was.
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const ArtifactLibraryEntry&, const ArtifactLibraryEntry&) = default;
};

struct ArtifactLibrarySpec {
  OrderedMap<ArtifactLibraryEntry> Artifacts;
};

struct ArtifactLibrary {
  std::string APIVersion;
  std::string Kind;
  ArtifactLibraryMetadata Metadata;
  ArtifactLibrarySpec Spec;
};

// A Release's parameters: values in place, or one local file. In JSON an empty object.
struct ParametersBlock {
  OrderedMap<Any> Inline;
  std::string Import;

  bool IsEmpty() const { return Inline.IsZero() && Import.empty(); }
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const ParametersBlock&, const ParametersBlock&) = default;
};

// The typed contract of one parameter; the checks it asks for belong to the resolve stage.
struct ParameterContract {
  std::string Type;
  std::string Description;
  Any Default;
  List Enum;
  Any Min;
  Any Max;
  std::optional<int64_t> MinLength;
  std::optional<int64_t> MaxLength;
  std::string Pattern;
  std::string Format;
  std::string Validate;
  std::string ValidateMessage;
  bool Required = false;
  Any Items;
  Any ValuesType;
  OrderedMap<Any> Properties;
  friend bool operator==(const ParameterContract&, const ParameterContract&) = default;
};

// Decodes a contract written as a map (an ordered map, held directly or by reference, or a plain
// map); out is cleared on failure. A bare scalar is refused.
Error DecodeParameterContract(const Any& value, ParameterContract* out);
Error DecodeParameterContract(const OrderedMap<Any>& value, ParameterContract* out);

}  // namespace vorlane::types

namespace vorlane::record {

// The entries' content travels in YAML only: in JSON they read any object and write "{}".
template <>
struct Fields<types::ArtifactEntry> {
  using R = types::ArtifactEntry;
  static constexpr auto list = fields(field("Inline", &R::Inline, excluded), field("Import", &R::Import, excluded),
                                      field("AuthoredImport", &R::AuthoredImport, excluded));
};
template <>
struct Fields<types::ArtifactLibraryEntry> {
  static constexpr auto list = fields(field("Files", &types::ArtifactLibraryEntry::Files, excluded));
};
template <>
struct Fields<types::ParametersBlock> {
  using R = types::ParametersBlock;
  static constexpr auto list = fields(field("Inline", &R::Inline, excluded), field("Import", &R::Import, excluded));
};

template <>
struct Fields<types::ArtifactLibrarySpec> {
  static constexpr auto list = fields(field("artifacts", &types::ArtifactLibrarySpec::Artifacts));
};
template <>
struct Fields<types::ArtifactLibrary> {
  using R = types::ArtifactLibrary;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

template <>
struct Fields<types::ParameterContract> {
  using R = types::ParameterContract;
  static constexpr auto list = fields(
      field("type", &R::Type, omitempty), field("description", &R::Description, omitempty),
      field("default", &R::Default, omitempty, codec<types::UntypedCodec>),
      field("enum", &R::Enum, omitempty, codec<types::UntypedCodec>),
      field("min", &R::Min, omitempty, codec<types::UntypedCodec>),
      field("max", &R::Max, omitempty, codec<types::UntypedCodec>), field("minLength", &R::MinLength, omitempty),
      field("maxLength", &R::MaxLength, omitempty), field("pattern", &R::Pattern, omitempty),
      field("format", &R::Format, omitempty), field("validate", &R::Validate, omitempty),
      field("validateMessage", &R::ValidateMessage, omitempty), field("required", &R::Required, omitempty),
      field("items", &R::Items, omitempty, codec<types::UntypedCodec>),
      field("valuesType", &R::ValuesType, omitempty, codec<types::UntypedCodec>),
      field("properties", &R::Properties, omitempty));
};

}  // namespace vorlane::record
