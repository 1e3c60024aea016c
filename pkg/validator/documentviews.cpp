#include "pkg/validator/documentviews.h"

#include <string_view>

#include "platform/base/fmt.h"

namespace vorlane::validator {

namespace {

void viewsCheckPresentation(const char* view, const char* fact, const std::string& asked, const std::string& path,
                            const char* presents, const char* needed) {
  if (asked != path) {
    Fatal(Sprintf("%s.%s asked about document %q while presenting %q: a view presents one document, so present the "
                  "document being asked about",
                  view, fact, asked, path));
  }
  if (std::string_view(presents) != needed) {
    Fatal(Sprintf("%s.%s asked of a view built from %s: the fact is read from %s, so present that", view, fact,
                  presents, needed));
  }
}

Flagged<cf::ExtendsChainCycleEdge> viewsCycleOf(const extendsChainShape& shape) { return {shape.cycle, shape.closes}; }

Flagged<int64_t> viewsLengthOf(const extendsChainShape& shape) {
  if (shape.closes) return {0, false};
  return {shape.reached, true};
}

std::vector<cf::DeclaredSelector> viewsSocketSelectors(const types::OrderedMap<types::UsesSchemaEntry>& uses) {
  std::vector<cf::DeclaredSelector> out;
  for (const std::string& socket : uses.KeyList()) out.push_back({socket, "", uses.Find(socket)->Selector});
  return out;
}

void viewsAppendSlots(std::vector<cf::DeclaredSelector>& out, const std::string& socket,
                      const types::OrderedMap<types::AttachmentSlot>& slots) {
  for (const std::string& slot : slots.KeyList()) out.push_back({socket, slot, slots.Find(slot)->Selector});
}

// The chain views answer for the shape only, which no file holds.
void viewsCheckChainPath(const char* view, const char* fact, const std::string& asked) {
  if (asked.empty()) return;
  Fatal(Sprintf("%s.%s asked about document %q while presenting a chain assembled from links reached by reference, "
                "which has no file of its own: ask about that chain",
                view, fact, asked));
}

[[noreturn]] void viewsRefuseChainFact(const char* view, const char* fact, const char* kind) {
  Fatal(Sprintf("%s.%s asked of a view built from the shape of the chain the %s extends: the fact is read from the "
                "%s's own document, so present that",
                view, fact, kind, kind));
}

}  // namespace

void componentDocumentView::check(const char* fact, const std::string& asked, const char* needed) const {
  viewsCheckPresentation("componentDocumentView", fact, asked, path, presents, needed);
}

void featureDocumentView::check(const char* fact, const std::string& asked, const char* needed) const {
  viewsCheckPresentation("featureDocumentView", fact, asked, path, presents, needed);
}

componentDocumentView newComponentDocumentView(std::string path, const std::vector<types::Component>& chain) {
  componentDocumentView v;
  v.presents = kPresentsChainAssertions;
  v.path = std::move(path);
  std::map<std::string, std::string> recorded;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const types::OrderedMap<std::string>& assertions = it->Spec.Assertions;
    for (const std::string& name : assertions.KeyList()) {
      const std::string& rule = *assertions.Find(name);
      auto seen = recorded.find(name);
      if (seen != recorded.end() && seen->second == rule) continue;
      if (seen == recorded.end()) {
        v.names.push_back(name);
        v.declaredBy[name] = it->Metadata.Name;
      }
      recorded[name] = rule;
      v.declarations.push_back(name);
    }
  }
  return v;
}

std::vector<std::string> chainAssertionNames(const componentDocumentView& view) { return view.names; }

componentDocumentView presentComponentSchemaBlock(std::string path, std::vector<std::string> keys) {
  componentDocumentView v;
  v.presents = kPresentsComponentSchemaBlock;
  v.path = std::move(path);
  v.pillarKeys = std::move(keys);
  return v;
}

componentDocumentView presentComponentChainShape(std::string path, extendsChainShape shape) {
  componentDocumentView v;
  v.presents = kPresentsComponentChainShape;
  v.path = std::move(path);
  v.shape = std::move(shape);
  return v;
}

componentDocumentView PresentComponentDeclaredSelectors(std::string path, const types::Component& component) {
  componentDocumentView v;
  v.presents = kPresentsComponentSelectors;
  v.path = std::move(path);
  const types::ComponentSpec& spec = component.Spec;
  v.socketSelectors = viewsSocketSelectors(spec.UsesSchema);
  viewsAppendSlots(v.slotSelectors, "", spec.FeaturesSchema);
  for (const std::string& socket : spec.UsesSchema.KeyList()) {
    viewsAppendSlots(v.slotSelectors, socket, spec.UsesSchema.Find(socket)->FeaturesSchema);
  }
  return v;
}

std::vector<std::string> componentDocumentView::EntityAssertionNameSet(const std::string& p) const {
  check("EntityAssertionNameSet", p, kPresentsChainAssertions);
  return declarations;
}

Flagged<std::string> componentDocumentView::EntityAssertionDeclaringEntity(const std::string& p,
                                                                           const std::string& assertionName) const {
  check("EntityAssertionDeclaringEntity", p, kPresentsChainAssertions);
  auto it = declaredBy.find(assertionName);
  if (it == declaredBy.end()) return {"", false};
  return {it->second, true};
}

std::vector<std::string> componentDocumentView::ComponentSchemaPillarKeys(const std::string& p) const {
  check("ComponentSchemaPillarKeys", p, kPresentsComponentSchemaBlock);
  return pillarKeys;
}

Flagged<cf::ExtendsChainCycleEdge> componentDocumentView::ComponentExtendsChainCycleEdge(const std::string& p) const {
  check("ComponentExtendsChainCycleEdge", p, kPresentsComponentChainShape);
  return viewsCycleOf(shape);
}

Flagged<int64_t> componentDocumentView::ComponentExtendsChainLength(const std::string& p) const {
  check("ComponentExtendsChainLength", p, kPresentsComponentChainShape);
  return viewsLengthOf(shape);
}

std::vector<cf::DeclaredSelector> componentDocumentView::ComponentSocketSelectors(const std::string& p) const {
  check("ComponentSocketSelectors", p, kPresentsComponentSelectors);
  return socketSelectors;
}

std::vector<cf::DeclaredSelector> componentDocumentView::ComponentSlotSelectors(const std::string& p) const {
  check("ComponentSlotSelectors", p, kPresentsComponentSelectors);
  return slotSelectors;
}

featureDocumentView presentFeatureSchemaBlock(std::string path, std::vector<std::string> keys) {
  featureDocumentView v;
  v.presents = kPresentsFeatureSchemaBlock;
  v.path = std::move(path);
  v.pillarKeys = std::move(keys);
  return v;
}

featureDocumentView presentFeatureChainShape(std::string path, extendsChainShape shape) {
  featureDocumentView v;
  v.presents = kPresentsFeatureChainShape;
  v.path = std::move(path);
  v.shape = std::move(shape);
  return v;
}

featureDocumentView PresentFeatureDeclaredSelectors(std::string path, const types::Feature& feature) {
  featureDocumentView v;
  v.presents = kPresentsFeatureSelectors;
  v.path = std::move(path);
  v.socketSelectors = viewsSocketSelectors(feature.Spec.UsesSchema);
  viewsAppendSlots(v.slotSelectors, "", feature.Spec.FeaturesSchema);
  return v;
}

std::vector<std::string> featureDocumentView::FeatureSchemaPillarKeys(const std::string& p) const {
  check("FeatureSchemaPillarKeys", p, kPresentsFeatureSchemaBlock);
  return pillarKeys;
}

Flagged<cf::ExtendsChainCycleEdge> featureDocumentView::FeatureExtendsChainCycleEdge(const std::string& p) const {
  check("FeatureExtendsChainCycleEdge", p, kPresentsFeatureChainShape);
  return viewsCycleOf(shape);
}

Flagged<int64_t> featureDocumentView::FeatureExtendsChainLength(const std::string& p) const {
  check("FeatureExtendsChainLength", p, kPresentsFeatureChainShape);
  return viewsLengthOf(shape);
}

std::vector<cf::DeclaredSelector> featureDocumentView::FeatureSocketSelectors(const std::string& p) const {
  check("FeatureSocketSelectors", p, kPresentsFeatureSelectors);
  return socketSelectors;
}

std::vector<cf::DeclaredSelector> featureDocumentView::FeatureSlotSelectors(const std::string& p) const {
  check("FeatureSlotSelectors", p, kPresentsFeatureSelectors);
  return slotSelectors;
}

// The Release chain view.

Flagged<cf::ExtendsChainCycleEdge> releaseChainDocumentView::ReleaseExtendsChainCycleEdge(const std::string& p) const {
  viewsCheckChainPath("releaseChainDocumentView", "ReleaseExtendsChainCycleEdge", p);
  return viewsCycleOf(shape);
}

Flagged<int64_t> releaseChainDocumentView::ReleaseExtendsChainLength(const std::string& p) const {
  viewsCheckChainPath("releaseChainDocumentView", "ReleaseExtendsChainLength", p);
  return viewsLengthOf(shape);
}

std::vector<cf::BoundaryPlacement> releaseChainDocumentView::ReleaseBoundaryPlacements() const {
  viewsRefuseChainFact("releaseChainDocumentView", "ReleaseBoundaryPlacements", "Release");
}

Flagged<std::string> releaseChainDocumentView::ReleaseExtendsChainBoundariesDeclaredBy(const std::string&) const {
  viewsRefuseChainFact("releaseChainDocumentView", "ReleaseExtendsChainBoundariesDeclaredBy", "Release");
}

Flagged<std::string> releaseChainDocumentView::ReleaseExtendsChainComponentsDeclaredBy(const std::string&) const {
  viewsRefuseChainFact("releaseChainDocumentView", "ReleaseExtendsChainComponentsDeclaredBy", "Release");
}

std::vector<std::string> releaseChainDocumentView::ReleaseExtendsChainInheritedLiteralDirectories(
    const std::string&) const {
  viewsRefuseChainFact("releaseChainDocumentView", "ReleaseExtendsChainInheritedLiteralDirectories", "Release");
}

// The Manifest chain view.

Flagged<cf::ExtendsChainCycleEdge> manifestChainDocumentView::ManifestExtendsChainCycleEdge(
    const std::string& p) const {
  viewsCheckChainPath("manifestChainDocumentView", "ManifestExtendsChainCycleEdge", p);
  return viewsCycleOf(shape);
}

Flagged<int64_t> manifestChainDocumentView::ManifestExtendsChainLength(const std::string& p) const {
  viewsCheckChainPath("manifestChainDocumentView", "ManifestExtendsChainLength", p);
  return viewsLengthOf(shape);
}

std::vector<std::string> manifestChainDocumentView::ManifestAnnotationBindingKeys(const std::string&) const {
  viewsRefuseChainFact("manifestChainDocumentView", "ManifestAnnotationBindingKeys", "Manifest");
}

Flagged<std::string> manifestChainDocumentView::ManifestAnnotationBindingFeature(const std::string&,
                                                                                 const std::string&) const {
  viewsRefuseChainFact("manifestChainDocumentView", "ManifestAnnotationBindingFeature", "Manifest");
}

std::vector<cf::AnnotationBindingRoute> manifestChainDocumentView::ManifestAnnotationBindingRoutes(
    const std::string&, const std::string&) const {
  viewsRefuseChainFact("manifestChainDocumentView", "ManifestAnnotationBindingRoutes", "Manifest");
}

Flagged<cf::AnnotationSubkeyTarget> manifestChainDocumentView::AnnotationBindingSubkeyTarget(
    const std::string&, const std::string&, const std::string&) const {
  viewsRefuseChainFact("manifestChainDocumentView", "AnnotationBindingSubkeyTarget", "Manifest");
}

Flagged<std::vector<cf::AnnotationBindingRoute>> manifestChainDocumentView::AnnotationBindingDeclaredRoutes(
    const std::string&, const std::string&) const {
  viewsRefuseChainFact("manifestChainDocumentView", "AnnotationBindingDeclaredRoutes", "Manifest");
}

std::vector<cf::ManifestRecipeMapping> manifestChainDocumentView::ManifestRecipeMappingEntries(
    const std::string&) const {
  viewsRefuseChainFact("manifestChainDocumentView", "ManifestRecipeMappingEntries", "Manifest");
}

Flagged<std::string> manifestChainDocumentView::ManifestRecipeMappingReference(const std::string&,
                                                                               const std::string&,
                                                                               const std::string&,
                                                                               const std::string&) const {
  viewsRefuseChainFact("manifestChainDocumentView", "ManifestRecipeMappingReference", "Manifest");
}

}  // namespace vorlane::validator
