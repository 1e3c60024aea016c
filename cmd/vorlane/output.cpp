#include "cmd/vorlane/output.h"

#include "platform/json/writer.h"

namespace vorlane::shell {

Error writeIndentedJSON(os::Writer& w, std::string_view compact) {
  std::string text = json::IndentCompact(compact, "", "  ");
  text += '\n';
  return w.Write(text);
}

Result<std::string> parseFormat(std::string_view command, std::string_view given,
                                const std::vector<std::string>& allowed) {
  std::string joined;
  for (const std::string& a : allowed) {
    if (a == given) return a;
    if (!joined.empty()) joined += ", ";
    joined += a;
  }
  return std::unexpected(
      New(Sprintf("vorlane %s: unknown --output value %q; expected one of %s", command, given, joined)));
}

}  // namespace vorlane::shell
