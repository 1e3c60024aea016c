#pragma once

// Objections become located ResolverErrors: each in order, its entity and field chosen by a
// locating function, its file kept only with a field, its rendered details as the message.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "internal/compiler/constraint/objection.h"
#include "pkg/resolver/errors.h"

namespace vorlane::resolver {

// The entity and the field of one objection.
using LocatingFunction = std::function<std::pair<std::string, std::string>(const compiler::constraint::Objection&)>;

// One finding per objection, in order.
std::vector<ResolverErrorRef> findings(const std::vector<compiler::constraint::Objection>& objections,
                                       const LocatingFunction& locate);

// The fixed label and the locator.
std::vector<ResolverErrorRef> FindingsFromObjections(const std::vector<compiler::constraint::Objection>& objections,
                                                     const std::string& entity);
// DocumentEntity of the kind, the objection's file and the fallback; the locator.
std::vector<ResolverErrorRef> FindingsAtTheirOwnDocument(
    const std::vector<compiler::constraint::Objection>& objections, const std::string& kind,
    const std::string& fallback);
// The Release label for an objection authored exactly in "release", else the Aggregate label.
std::vector<ResolverErrorRef> findingsAtTheirAuthoringDocument(
    const std::vector<compiler::constraint::Objection>& objections, const std::string& releaseLabel,
    const std::string& aggregateLabel);
// Neither entity nor field.
std::vector<ResolverErrorRef> findingsWithNoSubject(const std::vector<compiler::constraint::Objection>& objections);

// The kind, a blank and the file; the fallback when there is no file.
std::string DocumentEntity(const std::string& kind, const std::string& file, const std::string& fallback);

}  // namespace vorlane::resolver
