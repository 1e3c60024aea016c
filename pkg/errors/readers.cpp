// Reading a condition back out of an error chain.

#include "pkg/errors/condition.h"

namespace vorlane::errors {

std::optional<std::string> CodeOf(const Error& err) {
  if (const auto* coded = As<CodedError>(err)) return coded->ErrorCode();
  return std::nullopt;
}

std::optional<std::string> ShortCodeOf(const Error& err) {
  if (const auto* coded = As<CodedError>(err)) return coded->ErrorShortCode();
  return std::nullopt;
}

std::optional<std::string> MessageOf(const Error& err) {
  if (const auto* coded = As<CodedError>(err)) return coded->Text();
  return std::nullopt;
}

std::optional<std::string> RaisingPluginOf(const Error& err) {
  if (const auto* raised = As<PluginRaisedError>(err)) return raised->ErrorRaisingPlugin();
  return std::nullopt;
}

std::string QualifiedShortCodeOf(const Error& err) {
  std::string code = ShortCodeOf(err).value_or("");
  if (code.empty()) return code;
  std::string plugin = RaisingPluginOf(err).value_or("");
  if (plugin.empty()) return code;
  return plugin + "/" + code;
}

}  // namespace vorlane::errors
