#pragma once

// The extends-chain walk every chained kind shares: from the extending entity through each base
// it names to the root, refusing a reference no entity answers (and a malformed version pin in
// it), a chain that reaches an entity twice, and a chain longer than the bound. The caller says
// how an entity is keyed, named and looked up; the cycle and depth judgements are the chain rules
// of the package, run over a view that presents the chain's shape. One failure per chain.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pkg/validator/validator.h"

namespace vorlane::validator {

// The most entities a chain may hold, the extending one included.
inline constexpr int64_t kMaxExtendsChainLength = 10;

// The default remedy of an unresolvable base.
inline constexpr const char* kVerifyExtendsAdvice = "Verify the extends reference names an entity present in the catalog";

template <class T>
struct ExtendsChainSpec {
  // The identity the walk remembers an entity under.
  std::function<std::string(const T&)> Key;
  // How failures name an entity; Key when absent.
  std::function<std::string(const T&)> Name;
  // The extends reference as authored; empty for a root.
  std::function<std::string(const T&)> ParentLink;
  std::function<std::pair<T, bool>(const std::string& reference)> Lookup;
  // The constraint and suggestion for a reference Lookup could not resolve; when absent the
  // default explanation and the version-pin check apply.
  std::function<std::pair<std::string, std::string>(const std::string& from, const std::string& link)> MissingParent;
};

// Why a walk ended early: 0 the chain closes (a cycle), 1 a parent could not be resolved.
struct chainFault {
  int kind = 0;
  std::string from;
  std::string link;
};

using missingParentFunc = std::function<std::pair<std::string, std::string>(const std::string&, const std::string&)>;

// The failure of a walk's result: the unresolvable parent, or the first objection of the kind's
// chain rules over the shape; none for an accepted chain.
ValidationErrorRef judgeExtendsChain(const envelope::Kind& kind, const std::string& startName,
                                     const std::optional<chainFault>& fault, int64_t reached,
                                     const missingParentFunc& missingParent);

template <class T>
std::string chainNameOf(const ExtendsChainSpec<T>& spec, const T& entity) {
  return spec.Name ? spec.Name(entity) : spec.Key(entity);
}

// Start first, root last; stops at a root, a cycle or an unresolvable link, looking each link up
// once. It sets no length limit: the length is judged afterwards.
template <class T>
std::pair<std::vector<T>, std::optional<chainFault>> walkExtendsChain(const T& start, const ExtendsChainSpec<T>& spec) {
  std::vector<T> chain{start};
  std::set<std::string> reached{spec.Key(start)};
  while (true) {
    std::string link = spec.ParentLink(chain.back());
    if (link.empty()) return {std::move(chain), std::nullopt};
    auto [parent, found] = spec.Lookup(link);
    if (!found) return {std::move(chain), chainFault{1, chainNameOf(spec, chain.back()), link}};
    if (!reached.insert(spec.Key(parent)).second) {
      return {std::move(chain), chainFault{0, chainNameOf(spec, chain.back()), link}};
    }
    chain.push_back(std::move(parent));
  }
}

// The chain from the start entity to its root, or its one failure. The kind is "Component",
// "Feature", "Release" or "Manifest".
template <class T>
std::expected<std::vector<T>, ValidationErrorRef> ResolveExtendsChain(const envelope::Kind& kind, const T& start,
                                                                      const ExtendsChainSpec<T>& spec) {
  auto [chain, fault] = walkExtendsChain(start, spec);
  if (ValidationErrorRef failure = judgeExtendsChain(kind, chainNameOf(spec, start), fault,
                                                     static_cast<int64_t>(chain.size()), spec.MissingParent)) {
    return std::unexpected(std::move(failure));
  }
  return chain;
}

// Each unresolvable-base failure that carries the default remedy gains the sentence on fetching
// a base published to a registry; every other record keeps its place unchanged.
std::vector<ValidationErrorRef> WithPublishedBaseRemedy(const std::vector<ValidationErrorRef>& failures);

}  // namespace vorlane::validator
