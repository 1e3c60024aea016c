#pragma once

// The host's eight functions under "extism:host/user", and wrappers that speak their request and
// reply records. Each wrapper lives in a source file of its own, so a guest imports only the host
// functions it calls (the host compares a module's imports with what it declares).
//
// A request-and-reply wrapper answers with the host's reply record; a failure the host reports
// travels in the record (Error and HostfuncErrorCode), and an error result means no reply could
// be read at all.

#include <cstdint>
#include <string_view>

#include "guests/kit/kit.h"
#include "pkg/abi/parse.h"
#include "pkg/abi/sourceaccess.h"
#include "platform/base/error.h"

VORLANE_HOST_FUNCTION(void, vorlane_log, (uint64_t level, uint64_t message));
VORLANE_HOST_FUNCTION(void, vorlane_emit_warning, (uint64_t code, uint64_t message, uint64_t path));
VORLANE_HOST_FUNCTION(uint64_t, vorlane_fetch_external_input, (uint64_t url));
VORLANE_HOST_FUNCTION(uint64_t, vorlane_pack_source, (uint64_t request));
VORLANE_HOST_FUNCTION(uint64_t, vorlane_read_source_file, (uint64_t request));
VORLANE_HOST_FUNCTION(uint64_t, vorlane_parse_source, (uint64_t request));
// These two take a byte offset and a count in the block space, not a block.
VORLANE_HOST_FUNCTION(void, vorlane_cli_write_stdout, (uint64_t offset, uint64_t count));
VORLANE_HOST_FUNCTION(void, vorlane_cli_write_stderr, (uint64_t offset, uint64_t count));

namespace vorlane::kit {

// A line in the host's process log (not the calling layer's log_*, which the host may filter).
void HostLog(LogLevel level, std::string_view message);
// A warning the host keeps for the plug-in's caller.
void EmitWarning(std::string_view code, std::string_view message, std::string_view path);

Result<abi::FetchExternalInputResponse> FetchExternalInput(std::string_view url);
Result<abi::SourcePackResponse> PackSource(const abi::SourcePackRequest& request);
Result<abi::SourceFileResponse> ReadSourceFile(const abi::SourceFileRequest& request);
Result<abi::ParseSourceResponse> ParseSource(const abi::ParseInput& request);

// The bytes go to the terminal unchanged.
void WriteStdout(std::string_view bytes);
void WriteStderr(std::string_view bytes);

namespace detail {
// The reply block at offset decoded as R; an error for offset 0 (no reply) or an unreadable one.
template <class R>
Result<R> readReply(std::string_view hostFunction, uint64_t offset) {
  if (offset == 0) return std::unexpected(Errorf("%s: the host delivered no reply", hostFunction));
  R reply{};
  Bytes bytes = ReadBlock(offset);
  FreeBlock(offset);
  if (Error err = abi::DecodeCBOR(bytes, reply)) return std::unexpected(Errorf("%s: reading the reply: %w", hostFunction, err));
  return reply;
}
// The request encoded into a new block; an error when it cannot be.
template <class Q>
Result<uint64_t> writeRequest(std::string_view hostFunction, const Q& request) {
  auto encoded = abi::EncodeCBOR(request);
  if (!encoded) return std::unexpected(Errorf("%s: encoding the request: %w", hostFunction, encoded.error()));
  const uint64_t offset = WriteBlock(*encoded);
  if (offset == 0) return std::unexpected(Errorf("%s: the block space is full", hostFunction));
  return offset;
}
}  // namespace detail

}  // namespace vorlane::kit
