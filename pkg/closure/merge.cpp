#include "pkg/closure/merge.h"

#include <set>

namespace vorlane::closure {

entityIndex indexEntities(const std::vector<ResolvedRef>& entities) {
  entityIndex out;
  for (size_t i = 0; i < entities.size(); ++i) out[entities[i].Key()] = i;
  return out;
}

std::string keptKindHint(std::string_view present, std::string_view given) {
  if (!given.empty() && (present.empty() || present == kReleaseAggregateHint)) return std::string(given);
  return std::string(present);
}

void mergeReferencedFrom(std::vector<std::string>& present, const std::vector<std::string>& given) {
  std::vector<std::string> out;
  out.reserve(present.size() + given.size());
  std::set<std::string_view> seen;  // views into present and given, which outlive it
  auto add = [&](const std::string& site) {
    if (seen.insert(site).second) out.push_back(site);
  };
  for (const std::string& site : present) add(site);
  for (const std::string& site : given) add(site);
  present = std::move(out);
}

void mergeEntity(Closure& c, entityIndex& index, std::string_view uri, std::string_view version,
                 std::string_view digest, std::string_view manifestDigest, std::string_view resolutionPath,
                 const std::vector<std::string>& referencedFrom, std::string_view kindHint) {
  EntityKey key{EntityKindOf(kindHint), std::string(uri)};
  if (auto it = index.find(key); it != index.end()) {
    ResolvedRef& member = c.Entities[it->second];
    mergeReferencedFrom(member.ReferencedFrom, referencedFrom);
    member.KindHint = keptKindHint(member.KindHint, kindHint);
    return;
  }
  c.Entities.push_back(ResolvedRef{std::string(uri), std::string(version), std::string(digest),
                                   std::string(manifestDigest), std::string(resolutionPath), referencedFrom,
                                   std::string(kindHint)});
  index[std::move(key)] = c.Entities.size() - 1;
}

}  // namespace vorlane::closure
