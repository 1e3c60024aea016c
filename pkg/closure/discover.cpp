// The two instantiations of library discovery: schema trees walked for "$ref" into the schema
// axis, and template texts (or import references) followed into a template axis.

#include "pkg/closure/discover.h"

namespace vorlane::closure {

namespace {

// A template consumer's reference when it has one, else its text.
struct discoverTemplateBody {
  std::string text;
  std::string reference;
};

}  // namespace

Error Closure::DiscoverSchemaLibraries(const os::Context& ctx, Lookup& lookup,
                                       const std::vector<SchemaConsumer>& consumers, const LibraryBodyFunc& bodies) {
  using Node = std::shared_ptr<const yaml::Node>;
  std::vector<discoveryConsumer<Node>> given;
  for (const SchemaConsumer& sc : consumers) {
    if (sc.Schema == nullptr) continue;
    given.push_back({{sc.Kind, sc.URI}, Node(Node(), sc.Schema)});  // borrowed: the caller keeps it alive
  }
  discoveryScan<Node> scan = [](walkState& s, const discoveryConsumer<Node>& dc) {
    return s.walkSchemaRefsInto(*dc.body, dc.id.Kind, dc.id.URI);
  };
  discoveryBodyFunc<Node> bodyOf = [&bodies](const ResolvedLibrary& lib) -> Result<discoveryBodies<Node>> {
    Result<SchemaBodies> read = bodies(lib);
    if (!read) return std::unexpected(read.error());
    discoveryBodies<Node> out;
    out.found = read->Found;
    for (Node& n : read->Bodies) {
      if (n != nullptr) out.bodies.push_back(std::move(n));
    }
    return out;
  };
  return discoverLibraries(ctx, *this, lookup, given, LibraryAxisNamed("SchemaLibraries"), scan, bodyOf);
}

Error Closure::DiscoverTemplateLibraries(const os::Context& ctx, const LibraryAxis& axis, Lookup& lookup,
                                         const std::vector<TemplateConsumer>& consumers,
                                         const TemplateBodyFunc& bodies) {
  std::vector<discoveryConsumer<discoverTemplateBody>> given;
  given.reserve(consumers.size());
  for (const TemplateConsumer& tc : consumers) given.push_back({{tc.Kind, tc.URI}, {tc.Template, tc.Reference}});
  discoveryScan<discoverTemplateBody> scan = [&axis](walkState& s, const discoveryConsumer<discoverTemplateBody>& dc) {
    if (!dc.body.reference.empty()) return s.walkImportRef(dc.body.reference, dc.id.Kind, dc.id.URI, axis);
    return s.walkImportInto(dc.body.text, dc.id.Kind, dc.id.URI, axis);
  };
  discoveryBodyFunc<discoverTemplateBody> bodyOf = [&bodies](const ResolvedLibrary& lib) -> Result<discoveryBodies<discoverTemplateBody>> {
    Result<TemplateBodies> read = bodies(lib);
    if (!read) return std::unexpected(read.error());
    discoveryBodies<discoverTemplateBody> out;
    out.found = read->Found;
    for (std::string& text : read->Bodies) out.bodies.push_back({std::move(text), ""});
    return out;
  };
  return discoverLibraries(ctx, *this, lookup, given, axis, scan, bodyOf);
}

Error Closure::DiscoverMappingLibraries(const os::Context& ctx, Lookup& lookup,
                                        const std::vector<TemplateConsumer>& consumers, const TemplateBodyFunc& bodies) {
  return DiscoverTemplateLibraries(ctx, LibraryAxisNamed("MappingLibraries"), lookup, consumers, bodies);
}

Error Closure::DiscoverWorkloadLibraries(const os::Context& ctx, Lookup& lookup,
                                         const std::vector<TemplateConsumer>& consumers,
                                         const TemplateBodyFunc& bodies) {
  return DiscoverTemplateLibraries(ctx, LibraryAxisNamed("WorkloadLibraries"), lookup, consumers, bodies);
}

Error Closure::DiscoverArtifactLibraries(const os::Context& ctx, Lookup& lookup,
                                         const std::vector<TemplateConsumer>& consumers,
                                         const TemplateBodyFunc& bodies) {
  return DiscoverTemplateLibraries(ctx, LibraryAxisNamed("ArtifactLibraries"), lookup, consumers, bodies);
}

}  // namespace vorlane::closure
