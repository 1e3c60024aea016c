#pragma once

// Closure augmentation: what the release walk does not follow. The bases that components and
// features extend join the closure, then the libraries its schemas and templates consume are
// discovered on each of the four axes, through the bodies of the libraries themselves. Documents
// are read through a library source, which the lazy catalog lookup serves.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/closure/closure.h"
#include "pkg/closure/lookup.h"
#include "pkg/types/component.h"
#include "pkg/types/importable.h"
#include "pkg/types/manifest.h"
#include "pkg/types/recipe.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/workload.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/yaml/node.h"

namespace vorlane::closure {

// One schema that may reference schema libraries. Schema points into a document the caller keeps
// alive for the discovery; null for a schema that is not there.
struct SchemaConsumer {
  std::string URI;   // the consuming entity's name
  std::string Kind;  // "component" or "feature"
  const yaml::Node* Schema = nullptr;
};

// One place that may import a library entry: Reference when it is not empty, else Template when
// it begins with "$import:".
struct TemplateConsumer {
  std::string URI;
  std::string Kind;  // "recipe" or "feature_recipe"
  std::string Template;
  std::string Reference;
  friend bool operator==(const TemplateConsumer&, const TemplateConsumer&) = default;
};

// A library's bodies at its resolved version; Found is false when it could not be read.
struct SchemaBodies {
  std::vector<std::shared_ptr<const yaml::Node>> Bodies;
  bool Found = false;
};
struct TemplateBodies {
  std::vector<std::string> Bodies;
  bool Found = false;
};

// Where the extends descent reads components and features. A null answer: there is none.
class ExtendsSource {
 public:
  virtual ~ExtendsSource() = default;
  virtual std::shared_ptr<const types::Component> ClosureComponent(const os::Context& ctx,
                                                                   const ResolvedRef& member) = 0;
  virtual std::shared_ptr<const types::Feature> ClosureFeature(const os::Context& ctx, const ResolvedRef& member) = 0;
  // The bound on extends chains: levels run while their number is below it.
  virtual int ExtendsChainBound() = 0;
};

// Where augmentation reads entity and library documents. A library is read by its reference (the
// URI, ":" and the version when one is known); a null answer: none is held for it.
class LibrarySource : public ExtendsSource {
 public:
  virtual std::shared_ptr<const types::ArtifactLibrary> ArtifactLibrary(std::string_view reference) = 0;
  virtual std::shared_ptr<const types::MappingLibrary> MappingLibrary(std::string_view reference) = 0;
  virtual std::shared_ptr<const types::SchemaLibrary> SchemaLibrary(std::string_view reference) = 0;
  virtual std::shared_ptr<const types::WorkloadLibrary> WorkloadLibrary(std::string_view reference) = 0;
  virtual std::shared_ptr<const types::FeatureRecipe> FeatureRecipeByURI(std::string_view uri) = 0;
  virtual std::shared_ptr<const types::Recipe> RecipeByURI(std::string_view uri) = 0;
  // Makes the copy of the library at its resolved version available to the readers above, or
  // says why it cannot.
  virtual Error HoldResolvedLibrary(const LibraryAxis& axis, const ResolvedLibrary& library) = 0;
};

// The bases of the closure's components and features, level by level while the level number is
// below the source's bound; a base the lookup does not find is left out. Nothing without a closure
// or a source. A lookup fault is returned unchanged, the closure then not in canonical order.
Error DescendExtendsBases(const os::Context& ctx, Closure* c, ExtendsSource* source, Lookup& lookup);

// The extends bases, then the schema, mapping, workload and artifact libraries, in place. The
// first failure ends it: "resolving the base a Component or Feature extends: %w", or
// "%s discovery: %w" with the axis's label.
Error AugmentClosure(const os::Context& ctx, Closure& c, LibrarySource& source, Lookup& lookup);

// The template consumers of each axis in one Recipe or FeatureRecipe (URI and Reference set):
// the fields written as an import of a library entry or a file.
std::vector<TemplateConsumer> MappingConsumers(std::string_view uri, const types::RecipeSpec& spec);
std::vector<TemplateConsumer> MappingConsumers(std::string_view uri, const types::FeatureRecipeSpec& spec);
std::vector<TemplateConsumer> WorkloadConsumers(std::string_view uri, const types::RecipeSpec& spec);
std::vector<TemplateConsumer> WorkloadConsumers(std::string_view uri, const types::FeatureRecipeSpec& spec);
std::vector<TemplateConsumer> ArtifactConsumers(std::string_view uri, const types::RecipeSpec& spec);
std::vector<TemplateConsumer> ArtifactConsumers(std::string_view uri, const types::FeatureRecipeSpec& spec);

}  // namespace vorlane::closure
