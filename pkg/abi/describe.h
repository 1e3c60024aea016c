#pragma once

// The describe record: what every plug-in says of itself when the host loads it (its ABI
// version, type, exports, capabilities and the optional surfaces of some plug-in types). It
// crosses the boundary as JSON; the host reads it with the lenient reader and then runs its own
// load checks. A guest writes the same records, so they live here with the other plug-in records.

#include <optional>
#include <string>
#include <vector>

#include "pkg/abi/codec.h"

namespace vorlane::abi {

// The ABI version every describe record binds against.
inline constexpr std::string_view kABIVersion = "v1beta1";

struct PluginCommandFlag {
  std::string Name;       // the long name, after two hyphens
  std::string Shorthand;  // one character, after one hyphen
  std::string Description;
  std::string Type;       // "string", "bool", "int"...; absent is no claim
  std::string Default;    // written as text
  friend bool operator==(const PluginCommandFlag&, const PluginCommandFlag&) = default;
};

struct PluginCLICommand {
  std::string Name;  // the verb the host registers, handed back to the guest at invocation
  std::string Description;
  std::vector<PluginCommandFlag> Flags;
  friend bool operator==(const PluginCLICommand&, const PluginCLICommand&) = default;
};

struct PluginExport {
  std::string Name;          // the ABI name the host dispatches by
  std::string InputPattern;  // "a" or "b"; carried, not acted on
  std::vector<std::string> HostFunctions;
  std::string Description;
  std::string Stability;     // stable, experimental or deprecated
  std::string Operates;      // patch or emit (pipeline steps)
  std::string Scope;         // own or host (pipeline steps)
  std::string Selector;      // documentation only
  RawJSON Input;             // a JSON Schema of the step-local input
  RawJSON Output;            // a JSON Schema of the step's outputs
  friend bool operator==(const PluginExport&, const PluginExport&) = default;
};

struct PluginDescriptorMeta {
  std::string Author;
  std::string Repository;
  std::string License;
  std::string Version;  // stamped at build time
  std::string Commit;
  friend bool operator==(const PluginDescriptorMeta&, const PluginDescriptorMeta&) = default;
};

// Each flag an independent claim; all three are always written.
struct InputKinds {
  bool Sourced = false;
  bool Synthesized = false;
  bool ArtifactsStandalone = false;
  friend bool operator==(const InputKinds&, const InputKinds&) = default;
};

struct ArtifactDelimiters {
  std::string Left;
  std::string Right;
  friend bool operator==(const ArtifactDelimiters&, const ArtifactDelimiters&) = default;
};

struct AssemblyNameAnnotation {
  std::string Annotation;      // the boundary annotation the assembled artifact is named from
  bool RequireUnique = false;  // every contributing boundary must resolve it to one value
  friend bool operator==(const AssemblyNameAnnotation&, const AssemblyNameAnnotation&) = default;
};

// Ignore rules in the syntax of .gitignore files: patterns scoped to the root of the local source
// directory, and the names of ignore files honoured in every directory of it.
struct SourceIgnore {
  std::vector<std::string> Patterns;
  std::vector<std::string> Files;
  friend bool operator==(const SourceIgnore&, const SourceIgnore&) = default;
};

// A provider's render behaviour, for the provider as a whole.
struct ProviderContract {
  abi::InputKinds InputKinds;
  std::string BoundaryAssembly;  // none, merge, nest, or empty (no claim); always written
  std::optional<abi::ArtifactDelimiters> ArtifactDelimiters;
  std::optional<abi::AssemblyNameAnnotation> AssemblyNameAnnotation;
  bool ReusableInstance = false;
  bool CrossBoundaryLinking = false;
  bool Omits = false;
  bool BoundaryArtifacts = false;
  std::string NestSegment;
  std::optional<abi::SourceIgnore> SourceIgnore;
  friend bool operator==(const ProviderContract&, const ProviderContract&) = default;
};

// One predicate over a parsed tree.
struct PathMatch {
  std::string Path;  // keys joined by "."; whole numbers select array positions
  std::string Is;    // present, absent, object, array, string, number or boolean
  std::string Equals;
  std::string Prefix;
  friend bool operator==(const PathMatch&, const PathMatch&) = default;
};

// One way a source is recognised.
struct DetectSignature {
  std::string Syntax;               // the format the source is parsed as
  std::vector<std::string> Files;   // file-name patterns against the end of the path
  std::vector<PathMatch> Match;     // all must hold
  friend bool operator==(const DetectSignature&, const DetectSignature&) = default;
};

struct ImporterContract {
  std::vector<DetectSignature> Detect;
  friend bool operator==(const ImporterContract&, const ImporterContract&) = default;
};

struct PluginDescriptor {
  std::string ABIVersion;
  std::string PluginType;  // provider, linter, pipeline-step, governance, cli, parser or importer
  std::vector<std::string> Capabilities;
  std::vector<PluginExport> Exports;  // always written, also when empty
  std::optional<ProviderContract> Contract;
  std::optional<ImporterContract> Importer;
  std::string Description;
  std::vector<PluginCLICommand> Commands;
  RawJSON SettingsSchema;  // held as read, whatever JSON value
  std::optional<PluginDescriptorMeta> Metadata;
  friend bool operator==(const PluginDescriptor&, const PluginDescriptor&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::PluginCommandFlag> {
  using Convention = abi::Convention;
  using F = abi::PluginCommandFlag;
  static constexpr auto list = fields(field("name", &F::Name), field("shorthand", &F::Shorthand, omitempty),
                                      field("description", &F::Description, omitempty),
                                      field("type", &F::Type, omitempty), field("default", &F::Default, omitempty));
};

template <>
struct Fields<abi::PluginCLICommand> {
  using Convention = abi::Convention;
  using C = abi::PluginCLICommand;
  static constexpr auto list = fields(field("name", &C::Name), field("description", &C::Description, omitempty),
                                      field("flags", &C::Flags, omitempty));
};

template <>
struct Fields<abi::PluginExport> {
  using Convention = abi::Convention;
  using E = abi::PluginExport;
  static constexpr auto list =
      fields(field("name", &E::Name), field("input_pattern", &E::InputPattern, omitempty),
             field("host_functions", &E::HostFunctions, omitempty), field("description", &E::Description, omitempty),
             field("stability", &E::Stability, omitempty), field("operates", &E::Operates, omitempty),
             field("scope", &E::Scope, omitempty), field("selector", &E::Selector, omitempty),
             field("input", &E::Input, omitempty), field("output", &E::Output, omitempty));
};

template <>
struct Fields<abi::PluginDescriptorMeta> {
  using Convention = abi::Convention;
  using M = abi::PluginDescriptorMeta;
  static constexpr auto list =
      fields(field("author", &M::Author, omitempty), field("repository", &M::Repository, omitempty),
             field("license", &M::License, omitempty), field("version", &M::Version, omitempty),
             field("commit", &M::Commit, omitempty));
};

template <>
struct Fields<abi::InputKinds> {
  using Convention = abi::Convention;
  using K = abi::InputKinds;
  static constexpr auto list = fields(field("sourced", &K::Sourced), field("synthesized", &K::Synthesized),
                                      field("artifacts_standalone", &K::ArtifactsStandalone));
};

template <>
struct Fields<abi::ArtifactDelimiters> {
  using Convention = abi::Convention;
  static constexpr auto list =
      fields(field("left", &abi::ArtifactDelimiters::Left), field("right", &abi::ArtifactDelimiters::Right));
};

template <>
struct Fields<abi::AssemblyNameAnnotation> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("annotation", &abi::AssemblyNameAnnotation::Annotation),
                                      field("require_unique", &abi::AssemblyNameAnnotation::RequireUnique, omitempty));
};

template <>
struct Fields<abi::SourceIgnore> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("patterns", &abi::SourceIgnore::Patterns, omitempty),
                                      field("files", &abi::SourceIgnore::Files, omitempty));
};

template <>
struct Fields<abi::ProviderContract> {
  using Convention = abi::Convention;
  using P = abi::ProviderContract;
  static constexpr auto list =
      fields(field("input_kinds", &P::InputKinds), field("boundary_assembly", &P::BoundaryAssembly),
             field("artifact_delimiters", &P::ArtifactDelimiters, omitempty),
             field("assembly_name_annotation", &P::AssemblyNameAnnotation, omitempty),
             field("reusable_instance", &P::ReusableInstance, omitempty),
             field("cross_boundary_linking", &P::CrossBoundaryLinking, omitempty),
             field("omits", &P::Omits, omitempty), field("boundary_artifacts", &P::BoundaryArtifacts, omitempty),
             field("nest_segment", &P::NestSegment, omitempty), field("source_ignore", &P::SourceIgnore, omitempty));
};

template <>
struct Fields<abi::PathMatch> {
  using Convention = abi::Convention;
  using M = abi::PathMatch;
  static constexpr auto list = fields(field("path", &M::Path), field("is", &M::Is),
                                      field("equals", &M::Equals, omitempty), field("prefix", &M::Prefix, omitempty));
};

template <>
struct Fields<abi::DetectSignature> {
  using Convention = abi::Convention;
  using S = abi::DetectSignature;
  static constexpr auto list = fields(field("syntax", &S::Syntax), field("files", &S::Files, omitempty),
                                      field("match", &S::Match, omitempty));
};

template <>
struct Fields<abi::ImporterContract> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("detect", &abi::ImporterContract::Detect, omitempty));
};

template <>
struct Fields<abi::PluginDescriptor> {
  using Convention = abi::Convention;
  using D = abi::PluginDescriptor;
  static constexpr auto list =
      fields(field("abi_version", &D::ABIVersion), field("plugin_type", &D::PluginType),
             field("capabilities", &D::Capabilities, omitempty), field("exports", &D::Exports),
             field("contract", &D::Contract, omitempty), field("importer", &D::Importer, omitempty),
             field("description", &D::Description, omitempty), field("commands", &D::Commands, omitempty),
             field("settings_schema", &D::SettingsSchema, omitempty), field("metadata", &D::Metadata, omitempty));
};

}  // namespace vorlane::record
