#include <optional>
#include <string>

#include "pkg/catalog/init_internal.h"
#include "pkg/entitykind/entitykind.h"
#include "platform/base/error.h"

namespace vorlane::catalog {

namespace {

struct kindConstants {
  std::string Component, Feature, Aggregate, Plugin;
};
constinit std::optional<kindConstants> kinds;

// The kind a registry kind hint names: the kind whose lower-case name is the hint.
std::string kindForHint(std::string_view hint) {
  std::optional<entitykind::Kind> kind = entitykind::BySegment(hint);
  if (!kind) Fatal("catalog: no entity kind for the kind hint " + std::string(hint));
  return *kind;
}

const kindConstants& built() {
  if (!kinds) Fatal("catalog: entity-kind constants used before start-up built them");
  return *kinds;
}

}  // namespace

void detail::initKindConstants() {
  kinds = kindConstants{kindForHint("component"), kindForHint("feature"), kindForHint("aggregate"),
                        kindForHint("plugin")};
}

const std::string& componentKind() { return built().Component; }
const std::string& featureKind() { return built().Feature; }
const std::string& aggregateKind() { return built().Aggregate; }
const std::string& pluginKind() { return built().Plugin; }

}  // namespace vorlane::catalog
