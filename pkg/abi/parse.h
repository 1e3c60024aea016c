#pragma once

// The parser socket: what a parser plug-in's parse export receives and returns, and the reply of
// the host function through which one plug-in has the host run a parser for it. Trees and
// options are JSON texts carried verbatim, never parsed by these records.

#include <string>
#include <vector>

#include "pkg/abi/codec.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/abi/hostfuncerror.h"

namespace vorlane::abi {

// Also the request a guest passes to vorlane_parse_source.
struct ParseInput {
  std::string Format;  // the bare format name, as in the parser's "parse:" capability
  vorlane::Bytes Bytes;
  RawJSON Options;     // for the parser alone; the host passes it through
  friend bool operator==(const ParseInput&, const ParseInput&) = default;
};

// The same fields, keys and wire forms as the diagnostic's Span; a record of its own.
using SourceSpan = ByteSpan<struct SourceSpanTag>;

// A tree node, by JSON Pointer into the tree, and its place in the parsed bytes.
struct NodeSpan {
  std::string Pointer;  // the empty pointer is the whole tree
  SourceSpan Span;
  friend bool operator==(const NodeSpan&, const NodeSpan&) = default;
};

struct ParseOutput {
  RawJSON Tree;  // always written, also when empty
  std::vector<Diagnostic> Diagnostics;
  std::vector<NodeSpan> Spans;
  std::string Error;  // the parse itself did not complete
  friend bool operator==(const ParseOutput&, const ParseOutput&) = default;
};

// Either the tree alone, or a message with its code from the host-function failure codes
// (hostfuncerror.h).
struct ParseSourceResponse {
  RawJSON Tree;
  std::string Error;
  std::string HostfuncErrorCode;
  friend bool operator==(const ParseSourceResponse&, const ParseSourceResponse&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::ParseInput> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("format", &abi::ParseInput::Format),
                                      field("bytes", &abi::ParseInput::Bytes),
                                      field("options", &abi::ParseInput::Options, omitempty));
};

template <>
struct Fields<abi::NodeSpan> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("pointer", &abi::NodeSpan::Pointer),
                                      field("span", &abi::NodeSpan::Span));
};

template <>
struct Fields<abi::ParseOutput> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("tree", &abi::ParseOutput::Tree),
                                      field("diagnostics", &abi::ParseOutput::Diagnostics, omitempty),
                                      field("spans", &abi::ParseOutput::Spans, omitempty),
                                      field("error", &abi::ParseOutput::Error, omitempty));
};

template <>
struct Fields<abi::ParseSourceResponse> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("tree", &abi::ParseSourceResponse::Tree, omitempty),
                                      field("error", &abi::ParseSourceResponse::Error, omitempty),
                                      field("hostfunc_error_code", &abi::ParseSourceResponse::HostfuncErrorCode,
                                            omitempty));
};

}  // namespace vorlane::record
