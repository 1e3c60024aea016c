// Objections, their rendered details, messages and halts.

#include "internal/compiler/constraint/objection.h"

#include "internal/compiler/constraint/constraint_internal.h"
#include "platform/base/strconv.h"

namespace vorlane::compiler::constraint {

DetailValue Captioned(std::string caption, std::string value) {
  return DetailValue(std::move(caption), std::move(value));
}

std::vector<std::string> Objection::Detail() const {
  std::vector<std::string> values;
  values.reserve(detail_.size());
  for (const DetailValue& d : detail_) values.push_back(d.value_);
  return values;
}

std::vector<std::string> Objection::RenderedDetail() const { return RenderDetail(detail_); }

std::vector<std::string> RenderDetail(const std::vector<DetailValue>& details) {
  std::vector<std::string> out;
  out.reserve(details.size());
  for (const DetailValue& d : details) {
    std::string quoted = strconv::Quote(d.value_);
    out.push_back(d.caption_.empty() ? std::move(quoted) : d.caption_ + " " + quoted);
  }
  return out;
}

std::string ObjectionMessage(const Objection& objection) {
  Error identity = objection.Sentinel();
  if (!errors::MessageOf(identity)) identity = Error::Make<unregisteredCondition>(objection.Sentinel());
  return errors::ComposeMessage(identity, objection.RenderedDetail(), objection.Advice());
}

errors::CompilerErrorRef ObjectionHalt(const errors::Category& category, const Objection& objection) {
  errors::SourceLocation location;
  location.File = objection.SourceFile();
  location.Locator = objection.Locator();
  return errors::Wrap(objection.Sentinel(), category, ObjectionMessage(objection), std::move(location));
}

std::optional<std::string> AuthoringDocumentKind(std::string_view word) {
  if (word == "release") return "Release";
  if (word == "aggregate") return "Aggregate";
  return std::nullopt;
}

errors::Category AuthoringDocumentCategory(std::string_view word) {
  if (std::optional<std::string> kind = AuthoringDocumentKind(word)) {
    errors::Category category = errors::ClassifyEntityKind(*kind);
    if (!category.Empty()) return category;
  }
  return errors::kDeveloperError;
}

}  // namespace vorlane::compiler::constraint
