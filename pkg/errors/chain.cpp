// Composed messages and one-line renderings of error chains.

#include "pkg/errors/chain.h"

#include "pkg/errors/compiler_error.h"
#include "pkg/errors/condition.h"

namespace vorlane::errors {

std::string ComposeMessage(const Error& err, const std::vector<std::string>& details,
                           std::string_view remedy) {
  std::string out = MessageOf(err).value_or("");
  if (!details.empty()) {
    if (!out.empty()) out += ' ';
    out += '(';
    for (size_t i = 0; i < details.size(); ++i) {
      if (i > 0) out += ", ";
      out += details[i];
    }
    out += ')';
  }
  if (!remedy.empty()) {
    if (!out.empty()) out += ". ";
    out += remedy;
  }
  return out;
}

std::string CauseChain(const Error& err) {
  std::vector<std::string> kept;
  // Unwrap gives nothing for a list of causes, so a list ends the walk.
  for (Error cur = err; cur; cur = Unwrap(cur)) {
    std::string text = cur.Text();
    if (text.empty()) continue;
    bool repeated = false;
    for (const std::string& k : kept) {
      if (k.find(text) != std::string::npos) {
        repeated = true;
        break;
      }
    }
    if (!repeated) kept.push_back(std::move(text));
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += ": ";
    out += kept[i];
  }
  return out;
}

std::string HeadedCauseChain(const Error& err) {
  std::string chain = CauseChain(err);
  std::string code = QualifiedShortCodeOf(err);
  if (code.empty()) return chain;
  if (const auto* record = As<CompilerError>(err); record != nullptr && !record->Category().Empty()) {
    const std::string& category = record->Category().String();
    std::string bracket = "[" + category + "]";
    if (size_t at = chain.find(bracket); at != std::string::npos) {
      return chain.replace(at, bracket.size(), "[" + category + " " + code + "]");
    }
  }
  return "[" + code + "] " + chain;
}

}  // namespace vorlane::errors
