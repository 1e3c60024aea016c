#pragma once

// Explaining a halting condition: resolving a code against the registry or, when the registry
// does not know it, against the table a published sentinels page carries; finding the sections
// of the fatal-halts page that walk through a condition's fix; finding a short code in free text;
// and the four ways such a lookup fails.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::haltref {

// Pages of the documentation bundle, by their path inside it.
inline constexpr std::string_view kSentinelsPage = "language-reference/errors/sentinels.md";
inline constexpr std::string_view kFatalHaltsPage = "language-reference/errors/fatal-halts.md";
inline constexpr std::string_view kShortCodesRegion = "condition-short-codes";
inline constexpr std::string_view kHaltSentencesRegion = "halt-condition-sentences";
inline constexpr std::string_view kEveryConditionAnchor = "every-condition-by-short-code";

struct Entry {
  std::string Heading;  // as written, without its "#" marks
  std::string Body;     // the section as a reader sees it, starting with its heading line
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The code names no registered and no published condition.
class UnknownCodeError final : public ErrorNode {
 public:
  explicit UnknownCodeError(std::string code) : Code(std::move(code)) {}
  std::string Text() const override;
  std::string Code;
};

// The registry does not know the code and the published reference could not be read.
class UnresolvedCodeError final : public ErrorNode {
 public:
  explicit UnresolvedCodeError(std::string code) : Code(std::move(code)) {}
  std::string Text() const override;
  std::string Code;
};

class RetiredCodeError final : public ErrorNode {
 public:
  RetiredCodeError(std::string shortCode, std::string note) : ShortCode(std::move(shortCode)), Note(std::move(note)) {}
  std::string Text() const override;
  std::string ShortCode;  // upper-cased
  std::string Note;
};

// The fatal-halts page has no walk-through for the condition.
class UndocumentedConditionError final : public ErrorNode {
 public:
  explicit UndocumentedConditionError(std::string shortCode) : ShortCode(std::move(shortCode)) {}
  std::string Text() const override;
  std::string ShortCode;
};

// Against the registry alone: a short code in any letter case, or a code exactly.
Result<errors::Condition> Resolve(std::string_view code);
// Against the short-code table of a published sentinels page.
Result<errors::Condition> ResolveIn(std::string_view sentinelsPage, std::string_view code);
// The sections of the fatal-halts page that explain the condition, in the order its table names.
Result<std::vector<Entry>> Entries(std::string_view fatalHaltsPage, std::string_view shortCode);
// The first short code standing alone in text ("see E0146." gives "E0146").
std::optional<std::string> ShortCodeIn(std::string_view text);

// The published address of a bundle page: the documentation base address (absolute, ending in
// "/"), the page's path without ".md", and "/".
std::string PublishedURL(std::string_view baseAddress, std::string_view pagePath);
// Where the list of every condition is published.
std::string ExplanationURL(std::string_view baseAddress);

}  // namespace vorlane::haltref
