#include "pkg/resolver/errors.h"

#include "pkg/errors/chain.h"

namespace vorlane::resolver {

namespace {

std::vector<std::string> errorsSubjectParts(const std::string& entity, const std::string& field) {
  std::vector<std::string> parts;
  if (!entity.empty()) parts.push_back(entity);
  if (!field.empty()) parts.push_back("at " + field);
  return parts;
}

}  // namespace

std::string ResolverError::compose(std::vector<std::string> parts) const {
  if (Message.empty() && Advice.empty() && Err) return Err.Text();
  if (!Message.empty()) parts.push_back(Message);
  return errors::ComposeMessage(Err, parts, Advice);
}

std::string ResolverError::Text() const { return compose(errorsSubjectParts(Entity, Field)); }

std::string ResolverError::MessageWithoutSubject() const { return compose({}); }

errors::Category ResolverError::Category() const {
  if (std::optional<errors::Category> kind = errors::ClassifyEntityCategory(Entity)) return *kind;
  if (!Entity.empty()) return errors::Category(errors::kDeveloperError);
  return errors::Category();
}

errors::CompilerErrorRef ResolverError::ToCompilerError() const {
  errors::SourceLocation at;
  at.File = Field;
  // A finding is held by shared pointer; one that is not wraps a copy of itself.
  std::shared_ptr<const ResolverError> self = weak_from_this().lock();
  Error wrapped = self ? Error(std::shared_ptr<const ErrorNode>(self)) : Error::Make<ResolverError>(*this);
  return errors::Wrap(std::move(wrapped), Category(), Text(), std::move(at));
}

bool ResolverError::InAnotherDeveloperDocument(const std::string& path) const {
  return !File.empty() && File != path && Category() == errors::Category(errors::kDeveloperError);
}

std::string MultiResolverError::Text() const {
  std::vector<std::string> parts = errorsSubjectParts(Entity, Field);
  if (Sentinel) {
    std::string head = errors::ComposeMessage(Sentinel, parts, "");
    if (head.empty()) return Summary;
    if (Summary.empty()) return head;
    return head + ": " + Summary;
  }
  std::string head;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) head += " ";
    head += parts[i];
  }
  // Without a sentinel the subject always leads the summary.
  if (head.empty()) return Summary;
  return head + ": " + Summary;
}

Unwrapped MultiResolverError::Unwrap() const {
  std::vector<Error> causes;
  if (Sentinel) causes.push_back(Sentinel);
  for (const ResolverErrorRef& violation : Violations) causes.push_back(AsError(violation));
  return Unwrapped::Many(std::move(causes));
}

}  // namespace vorlane::resolver
