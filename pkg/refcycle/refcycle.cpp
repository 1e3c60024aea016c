#include "pkg/refcycle/refcycle.h"

#include <algorithm>

#include "pkg/errors/slot.h"
#include "platform/base/fmt.h"

namespace vorlane::refcycle {

namespace {

constinit errors::Slot kCondition("refcycle", "reference-cycle");

}  // namespace

void Init() {
  kCondition.Register("circular reference expansion", "E0146", "", 3,
      "Reference expansion evaluates the rule, as a cross-document $ref or $import is followed and each new key is "
      "checked against the chain already in flight. That chain exists only inside the recursion doing the "
      "expanding, so no declared stage of a compilation holds the fact the rule turns on.");
}

const errors::Identity& ErrReferenceCycle() {
  return kCondition.Get();
}

Error Check(const std::vector<std::string>& chain, std::string_view key) {
  if (std::find(chain.begin(), chain.end(), key) == chain.end()) return nullptr;
  std::string cycle;
  for (const std::string& k : chain) {
    cycle += k;
    cycle += " -> ";
  }
  cycle += key;
  return Errorf("%w: %s", Error(ErrReferenceCycle()), cycle);
}

std::vector<std::string> Push(const std::vector<std::string>& chain, std::string_view key) {
  std::vector<std::string> next = chain;
  next.emplace_back(key);
  return next;
}

}  // namespace vorlane::refcycle
