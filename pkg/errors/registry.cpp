// The registry: the registered record, the tables filled during start-up, Register and lookups.

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "pkg/errors/condition.h"
#include "pkg/errors/errors_internal.h"
#include "platform/base/strconv.h"

namespace vorlane::errors {

namespace {

// A registered condition: an error whose text is its message, compared by identity. The note, rule
// place and reason given to Register are not kept; they serve the published condition reference.
class sealed final : public CodedError {
 public:
  sealed(std::string code, std::string shortCode, std::string message)
      : code_(std::move(code)), shortCode_(std::move(shortCode)), message_(std::move(message)) {}

  std::string Text() const override { return message_; }
  std::string ErrorCode() const override { return code_; }
  std::string ErrorShortCode() const override { return shortCode_; }
  // Marks the registry's own record; nothing else has it.
  void sealedIdentity() const {}

  Condition AsCondition() const { return Condition{code_, shortCode_, message_}; }

 private:
  std::string code_;
  std::string shortCode_;
  std::string message_;
};

using recordMap = std::map<std::string, std::shared_ptr<const sealed>, std::less<>>;

struct registryTables {
  std::shared_mutex registryMu;  // guards registry and shortCodeIndex
  recordMap registry;            // code -> record
  recordMap shortCodeIndex;      // short code -> record
  // Built by Init before any registration and never changed, so read without the lock.
  retiredIndexMap retiredIndex;
};

// Created on first use (Init), never in a static initialiser; lives for the whole process.
registryTables& tables() {
  static registryTables* t = new registryTables();
  return *t;
}

// Releases the write lock first: the stop aborts, and nothing may be left waiting on the lock.
[[noreturn]] void stopUnlocked(std::unique_lock<std::shared_mutex>& lock, const std::string& message) {
  lock.unlock();
  Fatal(message);
}

}  // namespace

void Init() { tables().retiredIndex = indexRetirements(retiredShortCodes()); }

bool wellFormedShortCode(std::string_view text) {
  if (text.size() != 5 || text[0] != 'E') return false;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool carriesNoReason(RulePlace place, std::string_view reason) {
  return place >= 2 && place <= 4 && trimSpace(reason).empty();
}

Identity Register(std::string_view code, std::string_view message, std::string_view shortCode,
                  std::string_view declaredAheadNote, RulePlace place, std::string_view reason) {
  registryTables& t = tables();
  std::unique_lock lock(t.registryMu);
  if (code.empty()) stopUnlocked(lock, "errors: Register called with an empty code");
  const std::string qCode = strconv::Quote(code);
  if (message.empty()) stopUnlocked(lock, "errors: Register called with an empty message for code " + qCode);
  if (t.registry.contains(code)) stopUnlocked(lock, "errors: Register called twice for code " + qCode);
  if (shortCode.empty()) {
    stopUnlocked(lock, "errors: Register called with an empty short code for code " + qCode);
  }
  const std::string qShort = strconv::Quote(shortCode);
  if (!wellFormedShortCode(shortCode)) {
    stopUnlocked(lock, "errors: Register called with a malformed short code " + qShort + " for code " +
                           qCode + "; a short code is the letter E followed by exactly four decimal digits");
  }
  if (!declaredAheadNote.empty() && trimSpace(declaredAheadNote).empty()) {
    stopUnlocked(
        lock, "errors: Register called with a blank declared-ahead note for code " + qCode +
                  "; a condition nothing raises reaches the published reference only by naming the work that "
                  "will raise it, so a note carrying no text would publish the condition and tell a reader "
                  "nothing; write the note, or leave the field unset and let the condition be reported as "
                  "unraised");
  }
  if (carriesNoReason(place, reason)) {
    stopUnlocked(
        lock, "errors: Register called with a rule place whose reason says nothing for code " + qCode +
                  "; a place that is a departure from a rule over authored input is a claim about this "
                  "condition, and a claim with no reason behind it moves the condition out of the count of "
                  "rules not yet expressed as the dispatch's own while saying nothing about why; write the "
                  "reason, or declare the place the condition is actually in");
  }
  if (auto held = t.shortCodeIndex.find(shortCode); held != t.shortCodeIndex.end()) {
    stopUnlocked(lock,
                 "errors: Register called with short code " + qShort + " for code " + qCode +
                     ", which is already registered for code " + strconv::Quote(held->second->ErrorCode()) +
                     "; short codes are handed out from E0001 upward and never reused, so take the next "
                     "number above the highest already allocated");
  }
  if (auto retired = t.retiredIndex.find(shortCode); retired != t.retiredIndex.end()) {
    stopUnlocked(lock,
                 "errors: Register called with the retired short code " + qShort + " for code " + qCode +
                     "; a retired number is never handed to a different condition, so a short code quoted "
                     "from an old report is never sent somewhere else. " +
                     retired->second +
                     " Take the next number above the highest already allocated, counting the retired ones");
  }
  auto record =
      std::make_shared<const sealed>(std::string(code), std::string(shortCode), std::string(message));
  t.registry.emplace(std::string(code), record);
  t.shortCodeIndex.emplace(std::string(shortCode), record);
  lock.unlock();
  return Identity(Error(std::move(record)));
}

std::optional<Condition> ConditionByCode(std::string_view code) {
  registryTables& t = tables();
  std::shared_lock lock(t.registryMu);
  auto it = t.registry.find(code);
  if (it == t.registry.end()) return std::nullopt;
  return it->second->AsCondition();
}

std::optional<Condition> ConditionByShortCode(std::string_view shortCode) {
  registryTables& t = tables();
  std::shared_lock lock(t.registryMu);
  auto it = t.shortCodeIndex.find(shortCode);
  if (it == t.shortCodeIndex.end()) return std::nullopt;
  return it->second->AsCondition();
}

std::optional<std::string> RetiredShortCode(std::string_view shortCode) {
  const retiredIndexMap& index = tables().retiredIndex;
  auto it = index.find(shortCode);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

Error conditionOf(const Identity& condition, std::string_view name) {
  Error err = condition;
  if (!err) {
    Fatal("errors: " + std::string(name) +
          " called with a nil condition; pass the identity the condition's Register call returned, or call "
          "Unidentified if the failure names no registered condition");
  }
  if (dynamic_cast<const sealed*>(err.Node()) == nullptr) {
    Fatal("errors: " + std::string(name) +
          " called with a condition no Register call produced; a type that embeds Identity satisfies the "
          "interface without registering anything, so pass the value the condition's Register call returned, "
          "or call Unidentified if the failure names no registered condition");
  }
  return err;
}

std::string Identity::ErrorCode() const {
  const auto* coded = dynamic_cast<const CodedError*>(err_.Node());
  return coded != nullptr ? coded->ErrorCode() : std::string();
}

std::string Identity::ErrorShortCode() const {
  const auto* coded = dynamic_cast<const CodedError*>(err_.Node());
  return coded != nullptr ? coded->ErrorShortCode() : std::string();
}

}  // namespace vorlane::errors
