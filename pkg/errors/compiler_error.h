#pragma once

// The located error record CompilerError with its SourceLocation, the located wrapper that attaches
// a location to any error without changing its text, and the category of an entity kind.

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::errors {

// The category a diagnostic opens with; the empty text means no category.
class Category {
 public:
  Category() = default;
  Category(std::string text) : text_(std::move(text)) {}  // NOLINT: categories are text
  Category(std::string_view text) : text_(text) {}        // NOLINT
  Category(const char* text) : text_(text) {}             // NOLINT

  const std::string& String() const noexcept { return text_; }
  bool Empty() const noexcept { return text_.empty(); }

  friend bool operator==(const Category&, const Category&) = default;

 private:
  std::string text_;
};

inline constexpr std::string_view kCatalogError = "CATALOG_ERROR";
inline constexpr std::string_view kDeveloperError = "DEVELOPER_ERROR";
inline constexpr std::string_view kOpsError = "OPS_ERROR";
inline constexpr std::string_view kTranslationError = "TRANSLATION_ERROR";
inline constexpr std::string_view kFetchError = "FETCH_ERROR";
inline constexpr std::string_view kPolicyError = "POLICY_ERROR";
inline constexpr std::string_view kTrustError = "TRUST_ERROR";

// The category of the entity kind named by the first white-space-separated word of text; nothing
// for any other word or none.
std::optional<Category> ClassifyEntityCategory(std::string_view text);
// The same for a kind word as it stands; the empty category for any other word.
Category ClassifyEntityKind(std::string_view kind);

// Where in an authored document a failure sits. Line and Column are 1-based; 0 or less is unknown.
struct SourceLocation {
  std::string File;
  std::string Locator;  // a key path inside the document, ".metadata.name"
  int Line = 0;
  int Column = 0;
  std::string Instance;

  // "a.yaml:3:7 at .values (instance web)"; the empty text when nothing is known.
  std::string String() const;

  friend bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

// Extra facts a diagnostic renderer may print.
using ContextMap = std::map<std::string, std::any>;

class CompilerErrorRef;

// The structured error record. Its text is the category in brackets, the location and the message;
// the wrapped cause (for a raised condition, the condition itself) is never part of it.
class CompilerError final : public ErrorNode {
  struct token {
    explicit token() = default;
  };

 public:
  CompilerError(token, errors::Category category, SourceLocation source, std::string message,
                ContextMap context, Error wrap)
      : category_(std::move(category)),
        source_(std::move(source)),
        message_(std::move(message)),
        context_(std::move(context)),
        wrap_(std::move(wrap)) {}

  const errors::Category& Category() const noexcept { return category_; }
  const SourceLocation& Source() const noexcept { return source_; }
  const std::string& Message() const noexcept { return message_; }
  const std::string& Expression() const noexcept { return expression_; }
  const ContextMap& Context() const noexcept { return context_; }

  std::string Text() const override;
  Unwrapped Unwrap() const override { return wrap_ ? Unwrapped::One(wrap_) : Unwrapped::None(); }

 private:
  friend class CompilerErrorRef;
  friend CompilerErrorRef newCompilerError(errors::Category, SourceLocation, std::string, ContextMap, Error);

  errors::Category category_;
  SourceLocation source_;
  std::string message_;
  std::string expression_;
  ContextMap context_;
  Error wrap_;
};

// A CompilerError while it is being built, as Raise, Wrap and Unidentified return it; converts to
// Error. Every accessor on an absent handle gives the zero value.
class CompilerErrorRef {
 public:
  CompilerErrorRef() = default;

  explicit operator bool() const noexcept { return record_ != nullptr; }
  const CompilerError* get() const noexcept { return record_.get(); }

  errors::Category Category() const { return record_ ? record_->category_ : errors::Category(); }
  SourceLocation Source() const { return record_ ? record_->source_ : SourceLocation(); }
  std::string Message() const { return record_ ? record_->message_ : std::string(); }
  std::string Expression() const { return record_ ? record_->expression_ : std::string(); }
  ContextMap Context() const { return record_ ? record_->context_ : ContextMap(); }
  // The wrapped cause.
  Error Unwrap() const { return record_ ? record_->wrap_ : Error(); }
  // "<nil>" when absent.
  std::string Text() const { return record_ ? record_->Text() : std::string("<nil>"); }

  // Sets the authored expression on this very record (not a copy) and hands the same record back;
  // an absent handle stays absent.
  CompilerErrorRef WithExpression(std::string expression) {
    if (record_) record_->expression_ = std::move(expression);
    return *this;
  }

  operator Error() const { return Error(record_); }  // NOLINT: a record is an error value

 private:
  friend CompilerErrorRef newCompilerError(errors::Category, SourceLocation, std::string, ContextMap, Error);
  explicit CompilerErrorRef(std::shared_ptr<CompilerError> record) : record_(std::move(record)) {}

  std::shared_ptr<CompilerError> record_;
};

// A record for a registered condition: no context, the condition as its cause. Stops the program
// when condition is not a registered condition. The message is usually ComposeMessage's.
CompilerErrorRef Raise(Category category, const Identity& condition, std::string message,
                       SourceLocation location);
// A record around any cause, with no context.
CompilerErrorRef Wrap(Error cause, Category category, std::string message, SourceLocation location);
// A record for a failure that names no registered condition.
CompilerErrorRef Unidentified(Category category, std::string message, ContextMap context, Error cause,
                              SourceLocation location);

// err with a location attached, its text unchanged; err itself when it is empty or location.File
// is empty.
Error Locate(Error err, SourceLocation location);
// The location of the innermost located wrapper reached through single unwrap links.
std::optional<SourceLocation> LocatedAt(const Error& err);

}  // namespace vorlane::errors
