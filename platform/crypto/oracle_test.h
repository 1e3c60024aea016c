#pragma once

// The Go oracle of the crypto tests (Go's crypto packages and the sprig template library).

#include <string>
#include <string_view>
#include <vector>

#include "internal/testmain/peer.h"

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
