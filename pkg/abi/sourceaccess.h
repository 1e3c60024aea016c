#pragma once

// The requests and reply envelopes of the source-access host functions a provider guest calls
// while it renders a sourced node (vorlane_pack_source, vorlane_read_source_file,
// vorlane_fetch_external_input). The host decodes the requests and encodes the replies; a failure
// travels in the reply (a message and a code of hostfuncerror.h), never as a trap. A reply with
// no member at all is a success with an empty payload.

#include <optional>
#include <string>
#include <vector>

#include "pkg/abi/codec.h"
#include "pkg/abi/hostfuncerror.h"

namespace vorlane::abi {

// The selection operations of a pack request.
inline constexpr std::string_view kPackFile = "file";  // the single file at path
inline constexpr std::string_view kPackDir = "dir";    // the immediate files of the directory at path
inline constexpr std::string_view kPackTree = "tree";  // the whole subtree at path, in walk order

struct SourceFile {
  std::string Path;       // relative to the source root, slash-separated
  vorlane::Bytes Content; // exactly as read; written also when empty
  friend bool operator==(const SourceFile&, const SourceFile&) = default;
};

struct SourceProjection {
  std::vector<SourceFile> Files;  // in the host's walk order; written also when empty
  friend bool operator==(const SourceProjection&, const SourceProjection&) = default;
};

struct SourcePackRequest {
  std::string Op;    // file, dir or tree
  std::string Path;  // empty or "." names the source root
  friend bool operator==(const SourcePackRequest&, const SourcePackRequest&) = default;
};

struct SourcePackResponse {
  std::string Error;
  std::optional<abi::SourceProjection> SourceProjection;  // written whenever present, also empty
  std::string HostfuncErrorCode;
  friend bool operator==(const SourcePackResponse&, const SourcePackResponse&) = default;
};

struct SourceFileRequest {
  std::string Path;
  friend bool operator==(const SourceFileRequest&, const SourceFileRequest&) = default;
};

struct SourceFileResponse {
  std::string Error;
  vorlane::Bytes Content;  // left out when the file is empty
  std::string HostfuncErrorCode;
  friend bool operator==(const SourceFileResponse&, const SourceFileResponse&) = default;
};

struct FetchExternalInputResponse {
  std::string Error;
  vorlane::Bytes Content;  // left out when the payload is empty
  std::string HostfuncErrorCode;
  friend bool operator==(const FetchExternalInputResponse&, const FetchExternalInputResponse&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::SourceFile> {
  using Convention = abi::Convention;
  static constexpr auto list =
      fields(field("path", &abi::SourceFile::Path), field("content", &abi::SourceFile::Content));
};

template <>
struct Fields<abi::SourceProjection> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("files", &abi::SourceProjection::Files));
};

template <>
struct Fields<abi::SourcePackRequest> {
  using Convention = abi::Convention;
  static constexpr auto list =
      fields(field("op", &abi::SourcePackRequest::Op), field("path", &abi::SourcePackRequest::Path));
};

template <>
struct Fields<abi::SourcePackResponse> {
  using Convention = abi::Convention;
  using R = abi::SourcePackResponse;
  static constexpr auto list = fields(field("error", &R::Error, omitempty),
                                      field("source_projection", &R::SourceProjection, omitempty),
                                      field("hostfunc_error_code", &R::HostfuncErrorCode, omitempty));
};

template <>
struct Fields<abi::SourceFileRequest> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("path", &abi::SourceFileRequest::Path));
};

template <>
struct Fields<abi::SourceFileResponse> {
  using Convention = abi::Convention;
  using R = abi::SourceFileResponse;
  static constexpr auto list = fields(field("error", &R::Error, omitempty), field("content", &R::Content, omitempty),
                                      field("hostfunc_error_code", &R::HostfuncErrorCode, omitempty));
};

template <>
struct Fields<abi::FetchExternalInputResponse> {
  using Convention = abi::Convention;
  using R = abi::FetchExternalInputResponse;
  static constexpr auto list = fields(field("error", &R::Error, omitempty), field("content", &R::Content, omitempty),
                                      field("hostfunc_error_code", &R::HostfuncErrorCode, omitempty));
};

}  // namespace vorlane::record
