#pragma once

// The closed vocabulary of host-function failure codes: what a reply envelope carries under
// "hostfunc_error_code" beside the message, so a guest can branch without parsing text. The
// order is the enumeration's order in the wasm-hostfunc-error schema.

#include <array>
#include <string_view>

namespace vorlane::abi {

inline constexpr std::string_view kFetchRequestUnreadable = "fetch_request_unreadable";
inline constexpr std::string_view kFetchInputUnavailable = "fetch_input_unavailable";
inline constexpr std::string_view kFetchFailed = "fetch_failed";
inline constexpr std::string_view kRequestUnreadable = "request_unreadable";
inline constexpr std::string_view kRequestUndecodable = "request_undecodable";
inline constexpr std::string_view kSourceRootUnavailable = "source_root_unavailable";
inline constexpr std::string_view kSourceReadFailed = "source_read_failed";
inline constexpr std::string_view kUnknownSelectionOp = "unknown_selection_op";
inline constexpr std::string_view kSourceEscape = "source_escape";
inline constexpr std::string_view kProducerConsumptionReentry = "producer_consumption_reentry";
inline constexpr std::string_view kNoSourceParser = "no_source_parser";
inline constexpr std::string_view kNoParserForFormat = "no_parser_for_format";
inline constexpr std::string_view kParseFailed = "parse_failed";

inline constexpr std::array<std::string_view, 13> kHostfuncErrorCodes = {
    kFetchRequestUnreadable, kFetchInputUnavailable, kFetchFailed,      kRequestUnreadable,
    kRequestUndecodable,     kSourceRootUnavailable, kSourceReadFailed, kUnknownSelectionOp,
    kSourceEscape,           kProducerConsumptionReentry, kNoSourceParser, kNoParserForFormat,
    kParseFailed,
};

}  // namespace vorlane::abi
