#pragma once

// The condition registry: every package registers each of its conditions once at start-up and
// keeps the returned Identity; failing code raises or wraps it, reporting code reads the code,
// short code, message and raising plug-in back out of an error chain.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::errors {

// Builds the registry's own tables (the index of retired short codes); runs once, before any
// package registers its conditions.
void Init();

// Anything in an error chain that names a condition. Derives virtually from ErrorNode so that one
// node may also be a PluginRaisedError.
class CodedError : public virtual ErrorNode {
 public:
  virtual std::string ErrorCode() const = 0;
  virtual std::string ErrorShortCode() const = 0;
};

// A failure raised inside a plug-in; implemented by the plug-in host's error records.
class PluginRaisedError : public virtual ErrorNode {
 public:
  virtual std::string ErrorRaisingPlugin() const = 0;
};

// A registered condition as handed out by Register. It converts to an Error whose text is the
// condition's message, so it can be wrapped, tested for with Is and used as a cause; it compares
// by identity, never by content. An Identity built from any other error is not a condition:
// Raise and Occurrence refuse it.
class Identity {
 public:
  Identity() = default;
  explicit Identity(Error err) : err_(std::move(err)) {}

  std::string Text() const { return err_.Text(); }
  // Empty when the value names no condition.
  std::string ErrorCode() const;
  std::string ErrorShortCode() const;

  operator Error() const { return err_; }  // NOLINT: a condition is an error value
  explicit operator bool() const noexcept { return static_cast<bool>(err_); }

  friend bool operator==(const Identity& a, const Identity& b) noexcept { return a.err_ == b.err_; }

 private:
  Error err_;
};

// A registered condition as a plain value.
struct Condition {
  std::string Code;
  std::string ShortCode;
  std::string Message;

  friend bool operator==(const Condition&, const Condition&) = default;
};

// Where the rule behind a condition sits: 1 a rule over authored input; 2 decided inside a
// plug-in; 3 evaluated outside every compile stage; 4 no rule over authored content. Places 2 to 4
// need a reason.
using RulePlace = uint8_t;

// Registers a condition; called only from package start-up code, once per condition. A fault
// (empty or duplicate code, malformed, taken or retired short code, blank note, missing reason)
// stops the program. The declared-ahead note (empty: none) and the reason are checked, then
// dropped.
Identity Register(std::string_view code, std::string_view message, std::string_view shortCode,
                  std::string_view declaredAheadNote, RulePlace place, std::string_view reason);

// Exact, case-sensitive lookups.
std::optional<Condition> ConditionByCode(std::string_view code);
std::optional<Condition> ConditionByShortCode(std::string_view shortCode);

// The published note of a retired short code.
std::optional<std::string> RetiredShortCode(std::string_view shortCode);

// Readers: the first link of the chain (as the "as" search finds it, stand-ins included) that is a
// CodedError, or a PluginRaisedError for RaisingPluginOf. Nothing found for an empty error.
std::optional<std::string> CodeOf(const Error& err);
std::optional<std::string> ShortCodeOf(const Error& err);
// The condition's registered message, not the text of the outer error.
std::optional<std::string> MessageOf(const Error& err);
std::optional<std::string> RaisingPluginOf(const Error& err);

// The short code, led by the raising plug-in's name and "/" when a plug-in with a name raised it
// ("helm/E0054"); empty when the chain names no short code.
std::string QualifiedShortCodeOf(const Error& err);

// An error with a text of its own that still tests as the condition: Is is true exactly for the
// condition, and the "as" search finds the condition in its place. It has no unwrap link, so chain
// walks stop at it. Stops the program when condition is not a registered condition.
Error Occurrence(const Identity& condition, std::string text);

}  // namespace vorlane::errors
