#pragma once

// An importer plug-in's answer: the entities it produced, the decisions behind them, its
// diagnostics, its drafted files and, when the run did not complete, an error. Read by the host
// with the strict CBOR reader; everything nested is read leniently.

#include <string>
#include <vector>

#include "pkg/abi/codec.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/abi/importdecision.h"

namespace vorlane::abi {

struct EmittedEntity {
  std::string Kind;
  std::string Name;
  std::string Mode;  // reference or draft; the writers pass any mode
  std::string Body;  // the raw YAML body of a draft
  TextMap Labels;
  TextMap Annotations;
  std::string SourceRef;
  std::string DecisionRef;
  friend bool operator==(const EmittedEntity&, const EmittedEntity&) = default;
};

struct ScaffoldFile {
  std::string Path;  // relative to the import's output root
  std::string Content;
  friend bool operator==(const ScaffoldFile&, const ScaffoldFile&) = default;
};

struct ImportOutput {
  std::vector<EmittedEntity> Entities;
  std::vector<ImportDecision> Decisions;
  std::vector<Diagnostic> Diagnostics;
  std::vector<ScaffoldFile> Files;
  std::string Error;  // the operation itself did not complete
  friend bool operator==(const ImportOutput&, const ImportOutput&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::EmittedEntity> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("kind", &abi::EmittedEntity::Kind),
                                      field("name", &abi::EmittedEntity::Name),
                                      field("mode", &abi::EmittedEntity::Mode),
                                      field("body", &abi::EmittedEntity::Body, omitempty),
                                      field("labels", &abi::EmittedEntity::Labels, omitempty),
                                      field("annotations", &abi::EmittedEntity::Annotations, omitempty),
                                      field("sourceRef", &abi::EmittedEntity::SourceRef, omitempty),
                                      field("decisionRef", &abi::EmittedEntity::DecisionRef, omitempty));
};

template <>
struct Fields<abi::ScaffoldFile> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("path", &abi::ScaffoldFile::Path),
                                      field("content", &abi::ScaffoldFile::Content));
};

template <>
struct Fields<abi::ImportOutput> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("entities", &abi::ImportOutput::Entities, omitempty),
                                      field("decisions", &abi::ImportOutput::Decisions, omitempty),
                                      field("diagnostics", &abi::ImportOutput::Diagnostics, omitempty),
                                      field("files", &abi::ImportOutput::Files, omitempty),
                                      field("error", &abi::ImportOutput::Error, omitempty));
};

}  // namespace vorlane::record
