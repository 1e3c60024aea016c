#pragma once

// What the plug-in host reads a guest's answer into, and how the answer's failure fields become
// errors: an output record with a strict CBOR reader (a failed read is an output that is not the
// shape the socket reads, with the reader's message attached), the guest's own failure message
// with the condition it names, and the closed set of diagnostic severities.

#include <concepts>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/host.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/abi/importoutput.h"
#include "pkg/abi/parse.h"
#include "pkg/abi/policy.h"
#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/base/fmt.h"

namespace vorlane::wasm {

template <class T>
concept GuestOutputCBOR = requires(T& out, std::span<const uint8_t> answer) {
  { abi::DecodeCBORStrict(answer, out) } -> std::same_as<Error>;
};

static_assert(GuestOutputCBOR<abi::ParseOutput> && GuestOutputCBOR<abi::ImportOutput> &&
              GuestOutputCBOR<abi::PolicyOutput>);

// The reader's own error is not kept in the chain, only its message: the failure is the guest's
// output, not the reader. A failed read leaves the record partly filled; callers discard it.
template <GuestOutputCBOR T>
Error DecodeGuestOutputCBOR(std::string_view call, std::span<const uint8_t> output, T& record) {
  Error err = abi::DecodeCBORStrict(output, record);
  if (!err) return nullptr;
  return Errorf("call %q: %w: %s", call, Error(ErrWasmOutputShape()), err.Text());
}

// The guest's failure message raised as an error; none for an empty message, whatever the code
// fields hold. A correctly named condition is raised as that condition, a wrongly named one as
// wasm-guest-condition-undeclared; both also test as wasm-guest-error.
Error GuestReturnedError(std::string_view plugin, std::string_view call, std::string_view message,
                         std::string_view conditionCode, std::string_view shortCode);

// The first diagnostic whose severity is not exactly halt, warn or info is refused.
Error GuestDiagnosticSeverities(std::string_view plugin, std::string_view call,
                                const std::vector<abi::Diagnostic>& diagnostics);

// A guest failure that named a registered condition correctly.
class reportedCondition final : public errors::CodedError, public errors::PluginRaisedError {
 public:
  reportedCondition(Error host, errors::Condition condition, std::string plugin)
      : host(std::move(host)), condition(std::move(condition)), plugin(std::move(plugin)) {}
  std::string Text() const override { return condition.Message; }
  Unwrapped Unwrap() const override { return Unwrapped::One(host); }
  bool Is(const Error& target) const override;
  std::string ErrorCode() const override { return condition.Code; }
  std::string ErrorShortCode() const override { return condition.ShortCode; }
  std::string ErrorRaisingPlugin() const override { return plugin; }

  Error host;
  errors::Condition condition;
  std::string plugin;
};

// A guest failure that named a condition wrongly.
class undeclaredGuestCondition final : public errors::CodedError, public errors::PluginRaisedError {
 public:
  undeclaredGuestCondition(Error refusal, Error host, std::string plugin, std::string offered, std::string reason)
      : refusal(std::move(refusal)),
        host(std::move(host)),
        plugin(std::move(plugin)),
        offered(std::move(offered)),
        reason(std::move(reason)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(host); }
  bool Is(const Error& target) const override { return target == refusal; }
  std::string ErrorCode() const override;
  std::string ErrorShortCode() const override;
  std::string ErrorRaisingPlugin() const override { return plugin; }

  Error refusal;
  Error host;
  std::string plugin;
  std::string offered;
  std::string reason;
};

// The host error, or the condition the guest named over it.
Error reportedOver(const Error& host, std::string_view plugin, std::string_view code, std::string_view shortCode);

// The condition a guest's naming resolves to, or why it resolves to none.
struct guestSelection {
  std::optional<errors::Condition> condition;
  std::string reason;
};
guestSelection guestSelected(std::string_view code, std::string_view shortCode);

// "plugin-cannot-express-input (E0288), ..." in the order of guestSelectableConditions.
std::string selectableConditionList();

}  // namespace vorlane::wasm
