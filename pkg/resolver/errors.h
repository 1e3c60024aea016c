#pragma once

// The located errors of the resolve stage: one ResolverError per finding (the document it belongs
// to, where in it, the detail, the advice and the condition), and a MultiResolverError that
// groups the findings of one halted step under a summary. Both texts are composed on demand.

#include <memory>
#include <string>
#include <vector>

#include "pkg/errors/compiler_error.h"
#include "platform/base/error.h"

namespace vorlane::resolver {

class ResolverError final : public ErrorNode, public std::enable_shared_from_this<ResolverError> {
 public:
  // Such as "Aggregate shop", "Release prod", "Recipe recipe.yaml"; may be empty.
  std::string Entity;
  // The subject's locator (".spec.parameters.region"); may be empty.
  std::string Field;
  // The document's source file; set only with Field.
  std::string File;
  std::string Message;
  std::string Advice;
  // The condition, or a wrapped cause.
  Error Err;

  // The condition's message with the entity, "at " and the field, and the message in parentheses,
  // then the advice; Err's own text when there is neither message nor advice.
  std::string Text() const override;
  // The same without the entity and the field.
  std::string MessageWithoutSubject() const;
  Unwrapped Unwrap() const override { return Err ? Unwrapped::One(Err) : Unwrapped::None(); }

  // The category of the entity's first word: a catalog kind, Release or Manifest, Aggregate; any
  // other entity is the developer's; no entity, no category.
  errors::Category Category() const;
  // A CompilerError of that category at Field (in the file position), with Text as its message,
  // wrapping this error.
  errors::CompilerErrorRef ToCompilerError() const;
  // Whether the finding belongs to an Aggregate-side document other than the one at path.
  bool InAnotherDeveloperDocument(const std::string& path) const;

 private:
  std::string compose(std::vector<std::string> parts) const;
};

using ResolverErrorRef = std::shared_ptr<ResolverError>;

// This finding as an error value.
inline Error AsError(const ResolverErrorRef& finding) { return Error(std::shared_ptr<const ErrorNode>(finding)); }

class MultiResolverError final : public ErrorNode {
 public:
  std::string Entity;
  std::string Field;
  std::string Summary;
  // The condition the whole group stands for; may be empty.
  Error Sentinel;
  std::vector<ResolverErrorRef> Violations;

  std::string Text() const override;
  // The sentinel first when there is one, then every violation in order.
  Unwrapped Unwrap() const override;
};

}  // namespace vorlane::resolver
