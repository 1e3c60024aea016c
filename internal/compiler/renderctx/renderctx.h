#pragma once

// The render context a provider guest and every pipeline step of the same node receive: the
// release's parameters, the node's annotations by where they were written, the boundary the node
// sits in and the indentation width the guest writes its YAML at. It travels as the JSON text of
// the record layer's writer; readers keep its numbers as their text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"

namespace vorlane::compiler::renderctx {

// The node's annotations, split by where each was written.
struct RenderAnnotations {
  types::OrderedMap<std::string> Aggregate;
  types::OrderedMap<std::string> Release;
  types::OrderedMap<std::string> Catalog;
  friend bool operator==(const RenderAnnotations&, const RenderAnnotations&) = default;
};

// The boundary the node sits in (not the template context's record of the same name).
struct BoundaryContext {
  std::string Name;               // the boundary path's last segment
  std::optional<std::vector<std::string>> Path;  // the boundary path's segments; none: null
  int64_t SyncWave = 0;
  std::string Directory;
  std::string SubDirectory;
  types::OrderedMap<std::string> Annotations;
  friend bool operator==(const BoundaryContext&, const BoundaryContext&) = default;
};

struct RenderContext {
  types::OrderedMap<types::Any> Parameters;
  RenderAnnotations Annotations;
  BoundaryContext Boundary;
  int64_t YAMLIndent = 0;
  friend bool operator==(const RenderContext&, const RenderContext&) = default;
};

// The context's JSON text, and its reading (numbers kept as their text, undeclared keys ignored).
Result<std::string> MarshalJSON(const RenderContext& c);
Error UnmarshalJSON(std::string_view text, RenderContext& c);

}  // namespace vorlane::compiler::renderctx

namespace vorlane::record {

template <>
struct Fields<compiler::renderctx::RenderAnnotations> {
  using R = compiler::renderctx::RenderAnnotations;
  static constexpr auto list = fields(field("aggregate", &R::Aggregate, omitempty),
                                      field("release", &R::Release, omitempty),
                                      field("catalog", &R::Catalog, omitempty));
};

template <>
struct Fields<compiler::renderctx::BoundaryContext> {
  using R = compiler::renderctx::BoundaryContext;
  static constexpr auto list = fields(field("name", &R::Name), field("path", &R::Path),
                                      field("sync_wave", &R::SyncWave, omitempty),
                                      field("directory", &R::Directory),
                                      field("sub_directory", &R::SubDirectory, omitempty),
                                      field("annotations", &R::Annotations, omitempty));
};

template <>
struct Fields<compiler::renderctx::RenderContext> {
  using R = compiler::renderctx::RenderContext;
  static constexpr auto list = fields(field("parameters", &R::Parameters, omitempty),
                                      field("annotations", &R::Annotations),
                                      field("boundary", &R::Boundary),
                                      field("yaml_indent", &R::YAMLIndent, omitempty));
};

}  // namespace vorlane::record
