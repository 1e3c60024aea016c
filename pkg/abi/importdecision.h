#pragma once

// How an importer mapped one source node to a catalog entity: the node, the candidates it
// weighed with their per-signal scores, and the choice it made. Scores are doubles: JSON cannot
// carry a NaN or an infinity, and CBOR reads them only from floats.

#include <optional>
#include <string>
#include <vector>

#include "pkg/abi/codec.h"

namespace vorlane::abi {

struct DecisionSourceNode {
  std::string ID;
  std::string Type;           // as the source names it
  std::string ParamsSummary;  // for display beside the decision
  friend bool operator==(const DecisionSourceNode&, const DecisionSourceNode&) = default;
};

// Each signal's contribution to a candidate's score; a fixed set, so the keys never vary.
struct CandidateSignals {
  double Table = 0;
  double Category = 0;
  double DomainLabels = 0;
  double Shape = 0;
  double Name = 0;
  friend bool operator==(const CandidateSignals&, const CandidateSignals&) = default;
};

struct ImportCandidate {
  std::string ComponentName;
  double Score = 0;
  std::string Tier;  // a band over the score, named by the importer
  CandidateSignals Signals;
  friend bool operator==(const ImportCandidate&, const ImportCandidate&) = default;
};

struct DecisionChoice {
  std::string Target;
  std::string Mode;  // reference or draft, as an emitted entity's mode; not checked here
  std::string Tier;
  friend bool operator==(const DecisionChoice&, const DecisionChoice&) = default;
};

struct ImportDecision {
  DecisionSourceNode SourceNode;
  std::vector<ImportCandidate> Candidates;  // in the importer's order, whatever the scores
  std::optional<DecisionChoice> Chosen;     // absent: no choice was made
  std::string Rationale;
  std::string SwapHint;
  friend bool operator==(const ImportDecision&, const ImportDecision&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::DecisionSourceNode> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("id", &abi::DecisionSourceNode::ID),
                                      field("type", &abi::DecisionSourceNode::Type),
                                      field("paramsSummary", &abi::DecisionSourceNode::ParamsSummary));
};

template <>
struct Fields<abi::CandidateSignals> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("table", &abi::CandidateSignals::Table),
                                      field("category", &abi::CandidateSignals::Category),
                                      field("domainLabels", &abi::CandidateSignals::DomainLabels),
                                      field("shape", &abi::CandidateSignals::Shape),
                                      field("name", &abi::CandidateSignals::Name));
};

template <>
struct Fields<abi::ImportCandidate> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("componentName", &abi::ImportCandidate::ComponentName),
                                      field("score", &abi::ImportCandidate::Score),
                                      field("tier", &abi::ImportCandidate::Tier),
                                      field("signals", &abi::ImportCandidate::Signals));
};

template <>
struct Fields<abi::DecisionChoice> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("target", &abi::DecisionChoice::Target),
                                      field("mode", &abi::DecisionChoice::Mode),
                                      field("tier", &abi::DecisionChoice::Tier));
};

template <>
struct Fields<abi::ImportDecision> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("sourceNode", &abi::ImportDecision::SourceNode),
                                      field("candidates", &abi::ImportDecision::Candidates, omitempty),
                                      field("chosen", &abi::ImportDecision::Chosen, omitempty),
                                      field("rationale", &abi::ImportDecision::Rationale, omitempty),
                                      field("swapHint", &abi::ImportDecision::SwapHint, omitempty));
};

}  // namespace vorlane::record
