#pragma once

// Objections: the findings a compile-stage rule raises through a subject, their detail pairs, the
// composed message, and the halting error an objection becomes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/errors.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

class provenance;
class DetailValue;

// A detail pair with words that introduce the value inside the message.
DetailValue Captioned(std::string caption, std::string value);

// One detail of an objection. Rules build captioned pairs with Captioned and pass plain values
// through the text forms of the raise operations.
class DetailValue {
 public:
  friend bool operator==(const DetailValue&, const DetailValue&) = default;

 private:
  friend DetailValue Captioned(std::string caption, std::string value);
  friend class provenance;
  friend std::vector<std::string> RenderDetail(const std::vector<DetailValue>& details);
  friend class Objection;

  DetailValue(std::string caption, std::string value) : caption_(std::move(caption)), value_(std::move(value)) {}

  std::string caption_;
  std::string value_;
};

// One finding against one subject. Only the raise operations of a subject make one, so its file,
// locator and document are always the framework's.
class Objection {
 public:
  // The condition violated; as a rule a registered condition, but any error value is accepted.
  const Error& Sentinel() const noexcept { return sentinel_; }
  const std::string& SourceFile() const noexcept { return file_; }
  const std::string& Locator() const noexcept { return locator_; }
  // "release", "aggregate" or empty.
  const std::string& AuthoringDocument() const noexcept { return document_; }
  const std::string& Advice() const noexcept { return advice_; }
  // The values of the details, in order, without their captions.
  std::vector<std::string> Detail() const;
  // RenderDetail of the details.
  std::vector<std::string> RenderedDetail() const;

  friend bool operator==(const Objection&, const Objection&) = default;

 private:
  friend class provenance;

  Objection(Error sentinel, std::string file, std::string locator, std::vector<DetailValue> detail,
            std::string document, std::string advice)
      : sentinel_(std::move(sentinel)),
        file_(std::move(file)),
        locator_(std::move(locator)),
        detail_(std::move(detail)),
        document_(std::move(document)),
        advice_(std::move(advice)) {}

  Error sentinel_;
  std::string file_;
  std::string locator_;
  std::vector<DetailValue> detail_;
  std::string document_;
  std::string advice_;
};

// One text per pair: the value quoted as Go's %q quotes it, after the caption and a blank when
// there is a caption.
std::vector<std::string> RenderDetail(const std::vector<DetailValue>& details);

// The condition's message, the rendered details in parentheses, then ". " and the advice. A
// sentinel that names no registered condition opens the message with its own text.
std::string ObjectionMessage(const Objection& objection);

// A halt for the objection: a CompilerError of the category at the objection's file and locator
// (no line, no column), with ObjectionMessage as its message and the sentinel as its cause.
errors::CompilerErrorRef ObjectionHalt(const errors::Category& category, const Objection& objection);

// The entity kind an authoring-document word names: "release" is "Release", "aggregate" is
// "Aggregate"; nothing for any other word. Exact and case-sensitive.
std::optional<std::string> AuthoringDocumentKind(std::string_view word);

// The error category of an authoring document: its kind's category, DEVELOPER_ERROR when the word
// names no kind or the kind has none.
errors::Category AuthoringDocumentCategory(std::string_view word);

}  // namespace vorlane::compiler::constraint
