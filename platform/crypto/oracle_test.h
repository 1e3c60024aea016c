#pragma once

// The Go oracle of the crypto tests (Go's crypto packages and the sprig template library).
//
// Known departures from the reference, which the tests do not compare:
// - the reasons inside key and certificate parse errors are OpenSSL's, not Go's (the wrapping
//   texts, such as "parsing EC private key from PEM: ", are the same);
// - a bcrypt password with a NUL byte fails (the C bcrypt stops at it; Go hashes what follows);
// - decryptAES fails on input that makes sprig panic (shorter than two blocks, not whole
//   blocks, a padding length beyond the text);
// - a certificate validity ending past the year 9999 fails, where Go's duration arithmetic
//   wraps around.

#include <string>
#include <string_view>
#include <vector>

#include "platform/testsupport/peer.h"

namespace vorlane::crypto::testing {

inline std::vector<std::string> AskGo(const std::vector<std::string>& requests) {
  return testsupport::AskOracle(VORLANE_BINARY_DIR "/oracles/crypto", requests);
}

inline std::string AskGoOne(std::string_view op, const std::vector<std::string>& args) {
  auto out = AskGo({testsupport::HexRequest(op, args)});
  return out.size() == 1 ? out[0] : "no answer";
}

// The text after "ok " of an answer (empty for a failure).
inline std::string OkPart(const std::string& answer) { return answer.starts_with("ok ") ? answer.substr(3) : ""; }

}  // namespace vorlane::crypto::testing
