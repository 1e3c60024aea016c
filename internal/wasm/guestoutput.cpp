#include "internal/wasm/guestoutput.h"

#include "internal/haltref/haltref.h"
#include "platform/base/strings.h"

namespace vorlane::wasm {

bool reportedCondition::Is(const Error& target) const {
  const std::optional<std::string> code = errors::CodeOf(target);
  return code && *code == condition.Code;
}

std::string undeclaredGuestCondition::Text() const {
  return Sprintf(
      "%s: the guest named %q, and %s; a plugin names a condition this compiler declares, and reaches for one of %s "
      "when it has none better",
      refusal.Text(), offered, reason, selectableConditionList());
}

std::string undeclaredGuestCondition::ErrorCode() const { return errors::CodeOf(refusal).value_or(""); }
std::string undeclaredGuestCondition::ErrorShortCode() const { return errors::ShortCodeOf(refusal).value_or(""); }

std::string selectableConditionList() {
  std::vector<std::string> parts;
  for (const errors::Identity& c : guestSelectableConditions()) {
    parts.push_back(c.ErrorCode() + " (" + c.ErrorShortCode() + ")");
  }
  return strings::Join(parts, ", ");
}

guestSelection guestSelected(std::string_view code, std::string_view shortCode) {
  Result<errors::Condition> resolved = haltref::Resolve(shortCode);
  if (!resolved) {
    if (const auto* retired = As<haltref::RetiredCodeError>(resolved.error())) {
      return {std::nullopt, "that number is retired and names no condition now: " + retired->Note};
    }
    return {std::nullopt, "no condition is registered under it"};
  }
  if (shortCode != resolved->ShortCode) {
    return {std::nullopt, "that is not the spelling the condition it resolves to is registered under, which is " +
                              resolved->ShortCode};
  }
  if (code != resolved->Code) {
    return {std::nullopt,
            Sprintf("the descriptive code reported beside it, %q, names a different condition: that short code is "
                    "registered for %s",
                    code, resolved->Code)};
  }
  return {std::move(*resolved), ""};
}

Error reportedOver(const Error& host, std::string_view plugin, std::string_view code, std::string_view shortCode) {
  if (code.empty() || shortCode.empty()) return host;
  guestSelection s = guestSelected(code, shortCode);
  if (!s.condition) {
    return Error::Make<undeclaredGuestCondition>(Error(ErrWasmGuestConditionUndeclared()), host, std::string(plugin),
                                                 std::string(shortCode), std::move(s.reason));
  }
  return Error::Make<reportedCondition>(host, std::move(*s.condition), std::string(plugin));
}

Error GuestReturnedError(std::string_view plugin, std::string_view call, std::string_view message,
                         std::string_view conditionCode, std::string_view shortCode) {
  if (message.empty()) return nullptr;
  Error reported = reportedOver(Error(ErrWasmGuestError()), plugin, conditionCode, shortCode);
  return Errorf("call %q: %w: %s", call, reported, message);
}

Error GuestDiagnosticSeverities(std::string_view plugin, std::string_view call,
                                const std::vector<abi::Diagnostic>& diagnostics) {
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    const std::string& s = diagnostics[i].Severity;
    if (s == "halt" || s == "info" || s == "warn") continue;
    return Errorf("plugin %q call %q: %w: diagnostic %d has severity %q; the declared severities are %q, %q and %q",
                  plugin, call, Error(ErrWasmDiagnosticSeverity()), i, s, "halt", "warn", "info");
  }
  return nullptr;
}

}  // namespace vorlane::wasm
