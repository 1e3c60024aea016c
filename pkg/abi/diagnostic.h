#pragma once

// The one shape in which every plug-in socket reports a finding: a diagnostic, where it points
// and the byte range of raw source inside that place. Every emitter fills the fields it uses.
// The codecs carry any text in any field: the closed severity set (halt, warn, info) is the
// plug-in host's to enforce.

#include <cstdint>
#include <optional>
#include <string>

#include "pkg/abi/codec.h"

namespace vorlane::abi {

// A byte range of raw source; offsets count from 0, lines and columns from 1. The diagnostic's
// Span and the parser's SourceSpan share this shape and wire form but are records of their own.
template <class Tag>
struct ByteSpan {
  int64_t StartOffset = 0;
  int64_t EndOffset = 0;  // one past the last byte
  int64_t StartLine = 0;
  int64_t StartColumn = 0;
  int64_t EndLine = 0;
  int64_t EndColumn = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

using Span = ByteSpan<struct SpanTag>;

// Where a diagnostic points; an emitter fills the representation it can produce.
struct Location {
  std::optional<abi::Span> Span;
  std::string KeyPath;  // dotted path within a structured source document
  std::string URI;      // the source artifact, never an instance of the build
  int64_t Line = 0;     // within the structured source document
  std::string Kind;     // an open name of the source surface
  std::string Instance; // the instance of the build, by the identity the build gives it
  friend bool operator==(const Location&, const Location&) = default;
};

struct Diagnostic {
  std::string Severity;  // halt, warn or info
  std::string Message;
  std::string Code;
  std::string RuleID;
  std::string Classification;  // PATCH, MINOR or MAJOR
  std::string SourceRef;
  std::optional<abi::Location> Location;
  std::string Suggest;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <class Tag>
struct Fields<abi::ByteSpan<Tag>> {
  using Convention = abi::Convention;
  using S = abi::ByteSpan<Tag>;
  static constexpr auto list = fields(field("start_offset", &S::StartOffset), field("end_offset", &S::EndOffset),
                                      field("start_line", &S::StartLine), field("start_column", &S::StartColumn),
                                      field("end_line", &S::EndLine), field("end_column", &S::EndColumn));
};

template <>
struct Fields<abi::Location> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("span", &abi::Location::Span, omitempty),
                                      field("key_path", &abi::Location::KeyPath, omitempty),
                                      field("uri", &abi::Location::URI, omitempty),
                                      field("line", &abi::Location::Line, omitempty),
                                      field("kind", &abi::Location::Kind, omitempty),
                                      field("instance", &abi::Location::Instance, omitempty));
};

template <>
struct Fields<abi::Diagnostic> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("severity", &abi::Diagnostic::Severity),
                                      field("message", &abi::Diagnostic::Message),
                                      field("code", &abi::Diagnostic::Code, omitempty),
                                      field("rule_id", &abi::Diagnostic::RuleID, omitempty),
                                      field("classification", &abi::Diagnostic::Classification, omitempty),
                                      field("source_ref", &abi::Diagnostic::SourceRef, omitempty),
                                      field("location", &abi::Diagnostic::Location, omitempty),
                                      field("suggest", &abi::Diagnostic::Suggest, omitempty));
};

}  // namespace vorlane::record
