#pragma once

// The Plugin entity: a WebAssembly module's catalog record. It names the module (its coordinate is
// the plug-in type and name), the ABI it targets, and what it claims: exports, command verbs,
// runtime limits and one block for its socket type. The record is read and written field by
// field; only the block of the entity's own plug-in type is ever read for capabilities.
//
// The export, command and flag records here are the entity's; the describe record a module returns
// has records of the same names with other keys and rules in the plug-in host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"

namespace vorlane::types {

// The seven plug-in types, as metadata.pluginType names them.
inline constexpr std::string_view kPluginTypeProvider = "provider";
inline constexpr std::string_view kPluginTypeLinter = "linter";
inline constexpr std::string_view kPluginTypePipelineStep = "pipeline-step";
inline constexpr std::string_view kPluginTypeGovernance = "governance";
inline constexpr std::string_view kPluginTypeCLI = "cli";
inline constexpr std::string_view kPluginTypeParser = "parser";
inline constexpr std::string_view kPluginTypeImporter = "importer";

// The one ABI version a module may target.
inline constexpr std::string_view kPluginABIVersion = "v1beta1";

struct PluginSignature {
  std::string Type;  // "sigstore-cosign"
  std::string SignatureRef;
  std::string PublicKeyRef;
  friend bool operator==(const PluginSignature&, const PluginSignature&) = default;
};

struct PluginRuntime {
  uint32_t MaxMemoryPages = 0;  // 0: the host's default cap
  uint64_t TimeoutMs = 0;       // 0: the host's default cap
  std::vector<std::string> HostFunctions;
  OrderedMap<std::string> ConfigKV;  // a key written twice is refused
  friend bool operator==(const PluginRuntime&, const PluginRuntime&) = default;
};

struct PluginExport {
  std::string Name;  // always
  std::string Operates;
  std::string Scope;
  std::string Selector;
  friend bool operator==(const PluginExport&, const PluginExport&) = default;
};

struct PluginCommandFlag {
  std::string Name;  // always
  std::string Shorthand;
  std::string Description;
  std::string Type;
  std::string Default;
  friend bool operator==(const PluginCommandFlag&, const PluginCommandFlag&) = default;
};

struct PluginCommand {
  std::string Name;  // always
  std::string Description;
  std::vector<PluginCommandFlag> Flags;
  friend bool operator==(const PluginCommand&, const PluginCommand&) = default;
};

struct WellKnownAnnotation {
  std::string Key;      // always
  std::string Purpose;  // always
  std::string DefaultBehavior;
  std::vector<std::string> Scope;
  friend bool operator==(const WellKnownAnnotation&, const WellKnownAnnotation&) = default;
};

struct PluginSpecProviderContractInputKinds {
  bool Sourced = false;
  bool Synthesized = false;
  bool ArtifactsStandalone = false;
  bool IsEmpty() const { return !Sourced && !Synthesized && !ArtifactsStandalone; }
  friend bool operator==(const PluginSpecProviderContractInputKinds&,
                         const PluginSpecProviderContractInputKinds&) = default;
};

struct PluginArtifactDelimiters {
  std::string Left;   // always
  std::string Right;  // always
  friend bool operator==(const PluginArtifactDelimiters&, const PluginArtifactDelimiters&) = default;
};

struct PluginAssemblyNameAnnotation {
  std::string Annotation;  // always
  bool RequireUnique = false;
  friend bool operator==(const PluginAssemblyNameAnnotation&, const PluginAssemblyNameAnnotation&) = default;
};

struct PluginSourceIgnore {
  std::vector<std::string> Patterns;
  std::vector<std::string> Files;
  friend bool operator==(const PluginSourceIgnore&, const PluginSourceIgnore&) = default;
};

// A provider's render-behaviour contract. A zero contract is left out by both writers and read by
// the rest of the system as no contract at all.
struct PluginSpecProviderContract {
  PluginSpecProviderContractInputKinds InputKinds;
  std::string BoundaryAssembly;  // "none", "merge" or "nest"
  std::optional<PluginArtifactDelimiters> ArtifactDelimiters;
  std::optional<PluginAssemblyNameAnnotation> AssemblyNameAnnotation;
  bool ReusableInstance = false;
  bool CrossBoundaryLinking = false;
  bool Omits = false;
  bool BoundaryArtifacts = false;
  std::string NestSegment;
  std::optional<PluginSourceIgnore> SourceIgnore;

  // Every field at its empty value; a present but empty delimiter pair is not zero.
  bool IsZero() const;
  bool IsEmpty() const { return IsZero(); }
  friend bool operator==(const PluginSpecProviderContract&, const PluginSpecProviderContract&) = default;
};

struct PluginSpecProvider {
  std::vector<std::string> Capabilities;
  std::string WorkloadSchema;
  std::vector<WellKnownAnnotation> WellKnownAnnotations;
  bool ReadsNoWellKnownAnnotations = false;
  PluginSpecProviderContract Contract;

  bool IsEmpty() const {
    return Capabilities.empty() && WorkloadSchema.empty() && WellKnownAnnotations.empty() &&
           !ReadsNoWellKnownAnnotations && Contract.IsZero();
  }
  friend bool operator==(const PluginSpecProvider&, const PluginSpecProvider&) = default;
};

struct PluginPipelineStep {
  std::vector<std::string> Capabilities;
  friend bool operator==(const PluginPipelineStep&, const PluginPipelineStep&) = default;
};

struct PluginParser {
  std::vector<std::string> Capabilities;  // "parse:<format>"
  friend bool operator==(const PluginParser&, const PluginParser&) = default;
};

struct PluginPathMatch {
  std::string Path;  // always
  std::string Is;    // always
  std::string Equals;
  std::string Prefix;
  friend bool operator==(const PluginPathMatch&, const PluginPathMatch&) = default;
};

struct PluginDetectSignature {
  std::string Syntax;  // always
  std::vector<std::string> Files;
  std::vector<PluginPathMatch> Match;
  friend bool operator==(const PluginDetectSignature&, const PluginDetectSignature&) = default;
};

struct PluginImporter {
  std::vector<std::string> Capabilities;  // "import:<format>"
  std::vector<PluginDetectSignature> Detect;
  friend bool operator==(const PluginImporter&, const PluginImporter&) = default;
};

struct PluginSpec {
  std::string AbiVersion;  // always
  std::optional<PluginSignature> Signature;
  std::optional<PluginRuntime> Runtime;
  std::vector<PluginExport> Exports;
  std::vector<PluginCommand> Commands;
  PluginSpecProvider Provider;
  std::optional<PluginPipelineStep> PipelineStep;
  std::optional<PluginParser> Parser;
  std::optional<PluginImporter> Importer;

  // Stores the capabilities in the block of that plug-in type, as generated from a module's
  // describe record. A block that is absent is made only for a non-empty list; other plug-in types
  // change nothing.
  void SetCapabilitiesFor(std::string_view pluginType, std::vector<std::string> capabilities);
  friend bool operator==(const PluginSpec&, const PluginSpec&) = default;
};

struct Plugin {
  std::string APIVersion;
  std::string Kind;
  PluginMetadata Metadata;
  PluginSpec Spec;

  // "<pluginType>/<name>", such as "provider/helm".
  std::string Coordinate() const;
  // The repository path of the plug-in's artifact under the configured registry: the coordinate.
  std::string ArtifactReference() const;
  // The capabilities of the block of the entity's own plug-in type; none for other types.
  std::vector<std::string> DeclaredCapabilities() const;
  friend bool operator==(const Plugin&, const Plugin&) = default;
};

// Refuses the first well-known annotation declared at an input-kind scope that the provider's
// contract does not claim; wraps well-known-annotation-scope (E0198).
Error ValidateWellKnownAnnotationScopes(const Plugin& p);

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::PluginSignature> {
  using R = types::PluginSignature;
  static constexpr auto list = fields(field("type", &R::Type, always), field("signatureRef", &R::SignatureRef, omitempty),
                                      field("publicKeyRef", &R::PublicKeyRef, omitempty));
};

template <>
struct Fields<types::PluginRuntime> {
  using R = types::PluginRuntime;
  static constexpr auto list =
      fields(field("maxMemoryPages", &R::MaxMemoryPages, omitempty), field("timeoutMs", &R::TimeoutMs, omitempty),
             field("hostFunctions", &R::HostFunctions, omitempty), field("configKV", &R::ConfigKV, omitempty));
};

template <>
struct Fields<types::PluginExport> {
  using R = types::PluginExport;
  static constexpr auto list = fields(field("name", &R::Name, always), field("operates", &R::Operates, omitempty),
                                      field("scope", &R::Scope, omitempty), field("selector", &R::Selector, omitempty));
};

template <>
struct Fields<types::PluginCommandFlag> {
  using R = types::PluginCommandFlag;
  static constexpr auto list =
      fields(field("name", &R::Name, always), field("shorthand", &R::Shorthand, omitempty),
             field("description", &R::Description, omitempty), field("type", &R::Type, omitempty),
             field("default", &R::Default, omitempty));
};

template <>
struct Fields<types::PluginCommand> {
  using R = types::PluginCommand;
  static constexpr auto list = fields(field("name", &R::Name, always), field("description", &R::Description, omitempty),
                                      field("flags", &R::Flags, omitempty));
};

template <>
struct Fields<types::WellKnownAnnotation> {
  using R = types::WellKnownAnnotation;
  static constexpr auto list =
      fields(field("key", &R::Key, always), field("purpose", &R::Purpose, always),
             field("defaultBehavior", &R::DefaultBehavior, omitempty), field("scope", &R::Scope, omitempty));
};

template <>
struct Fields<types::PluginSpecProviderContractInputKinds> {
  using R = types::PluginSpecProviderContractInputKinds;
  static constexpr auto list =
      fields(field("sourced", &R::Sourced, omitempty), field("synthesized", &R::Synthesized, omitempty),
             field("artifactsStandalone", &R::ArtifactsStandalone, omitempty));
};

template <>
struct Fields<types::PluginArtifactDelimiters> {
  using R = types::PluginArtifactDelimiters;
  static constexpr auto list = fields(field("left", &R::Left, always), field("right", &R::Right, always));
};

template <>
struct Fields<types::PluginAssemblyNameAnnotation> {
  using R = types::PluginAssemblyNameAnnotation;
  static constexpr auto list =
      fields(field("annotation", &R::Annotation, always), field("requireUnique", &R::RequireUnique, omitempty));
};

template <>
struct Fields<types::PluginSourceIgnore> {
  using R = types::PluginSourceIgnore;
  static constexpr auto list =
      fields(field("patterns", &R::Patterns, omitempty), field("files", &R::Files, omitempty));
};

template <>
struct Fields<types::PluginSpecProviderContract> {
  using R = types::PluginSpecProviderContract;
  static constexpr auto list = fields(
      field("inputKinds", &R::InputKinds, omitempty), field("boundaryAssembly", &R::BoundaryAssembly, omitempty),
      field("artifactDelimiters", &R::ArtifactDelimiters, omitempty),
      field("assemblyNameAnnotation", &R::AssemblyNameAnnotation, omitempty),
      field("reusableInstance", &R::ReusableInstance, omitempty),
      field("crossBoundaryLinking", &R::CrossBoundaryLinking, omitempty), field("omits", &R::Omits, omitempty),
      field("boundaryArtifacts", &R::BoundaryArtifacts, omitempty), field("nestSegment", &R::NestSegment, omitempty),
      field("sourceIgnore", &R::SourceIgnore, omitempty));
};

template <>
struct Fields<types::PluginSpecProvider> {
  using R = types::PluginSpecProvider;
  static constexpr auto list =
      fields(field("capabilities", &R::Capabilities, omitempty), field("workloadSchema", &R::WorkloadSchema, omitempty),
             field("wellKnownAnnotations", &R::WellKnownAnnotations, omitempty),
             field("readsNoWellKnownAnnotations", &R::ReadsNoWellKnownAnnotations, omitempty),
             field("contract", &R::Contract, omitempty));
};

template <>
struct Fields<types::PluginPipelineStep> {
  static constexpr auto list = fields(field("capabilities", &types::PluginPipelineStep::Capabilities, omitempty));
};

template <>
struct Fields<types::PluginParser> {
  static constexpr auto list = fields(field("capabilities", &types::PluginParser::Capabilities, omitempty));
};

template <>
struct Fields<types::PluginPathMatch> {
  using R = types::PluginPathMatch;
  static constexpr auto list = fields(field("path", &R::Path, always), field("is", &R::Is, always),
                                      field("equals", &R::Equals, omitempty), field("prefix", &R::Prefix, omitempty));
};

template <>
struct Fields<types::PluginDetectSignature> {
  using R = types::PluginDetectSignature;
  static constexpr auto list = fields(field("syntax", &R::Syntax, always), field("files", &R::Files, omitempty),
                                      field("match", &R::Match, omitempty));
};

template <>
struct Fields<types::PluginImporter> {
  using R = types::PluginImporter;
  static constexpr auto list =
      fields(field("capabilities", &R::Capabilities, omitempty), field("detect", &R::Detect, omitempty));
};

template <>
struct Fields<types::PluginSpec> {
  using R = types::PluginSpec;
  static constexpr auto list = fields(
      field("abiVersion", &R::AbiVersion, always), field("signature", &R::Signature, omitempty),
      field("runtime", &R::Runtime, omitempty), field("exports", &R::Exports, omitempty),
      field("commands", &R::Commands, omitempty), field("provider", &R::Provider, omitempty),
      field("pipelineStep", &R::PipelineStep, omitempty), field("parser", &R::Parser, omitempty),
      field("importer", &R::Importer, omitempty));
};

template <>
struct Fields<types::Plugin> {
  using R = types::Plugin;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion, always), field("kind", &R::Kind, always),
                                      field("metadata", &R::Metadata, always), field("spec", &R::Spec, always));
};

}  // namespace vorlane::record
