#include "pkg/catalog/capability_diag.h"

#include <optional>

#include "pkg/catalog/conditions.h"
#include "pkg/catalog/init_internal.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::catalog {

namespace {

constinit std::optional<capabilityDiag> importerDiag;
constinit std::optional<capabilityDiag> providerDiag;

Error ambiguousImporter(std::string_view format, const std::vector<std::string>& candidates) {
  return Errorf("%w: format %q is advertised by importer plugins %v", Error(ErrAmbiguousImporterPlugin()),
                strings::TrimPrefix(format, "import:"), candidates);
}

Error ambiguousProvider(std::string_view capability, const std::vector<std::string>& candidates) {
  return Errorf("%w: capability %q is served by more than one provider plugin (%s); add a plugins.providers entry "
                "for %q selecting one",
                Error(ErrAmbiguousProviderPlugin()), capability, strings::Join(candidates, ", "), capability);
}

const capabilityDiag& wiredDiag(const std::optional<capabilityDiag>& diag) {
  if (!diag) Fatal("catalog: a plug-in routing description used before start-up built it");
  return *diag;
}

}  // namespace

void detail::wireCapabilityDiags() {
  importerDiag = capabilityDiag{"importer plugin", ErrNoImporterForFormat(), ErrImporterVersionUnsatisfiable(),
                                ambiguousImporter};
  providerDiag = capabilityDiag{"provider-rendering plugin", ErrProviderBindingUnsatisfied(),
                                ErrProviderVersionUnsatisfiable(), ambiguousProvider};
}

const capabilityDiag& importerCapabilityDiag() { return wiredDiag(importerDiag); }
const capabilityDiag& providerCapabilityDiag() { return wiredDiag(providerDiag); }

}  // namespace vorlane::catalog
