// Every value type the records keep in ordered maps, with the way each of its values is read and
// written in both formats: by its own codec or by the record layer's plain one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "pkg/types/aggregate.h"
#include "pkg/types/component.h"
#include "pkg/types/importable.h"
#include "pkg/types/ir.h"
#include "pkg/types/manifest.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/rawjson.h"
#include "pkg/types/release.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/templatecontext.h"
#include "pkg/types/workload.h"
#include "platform/record/custom.h"

namespace vorlane::types {
namespace {

enum R : uint8_t { kOwn, kPlain };

template <class V>
constexpr R jsonRead() {
  return kJSONRoute<V> == ValueRoute::kOwn ? kOwn : kPlain;
}
template <class V>
constexpr R yamlRead() {
  return kYAMLRoute<V> == ValueRoute::kOwn ? kOwn : kPlain;
}
template <class V>
constexpr R jsonWrite() {
  return record::Custom::OwnJSONEncoder<V> ? kOwn : kPlain;
}
template <class V>
constexpr R yamlWrite() {
  return record::Custom::OwnYAMLEncoder<V> ? kOwn : kPlain;
}

template <class V, R JR, R YR, R JW, R YW>
struct Row {
  using Value = V;
  static constexpr R kJR = JR, kYR = YR, kJW = JW, kYW = YW;
};

// Read from JSON, read from YAML, written to JSON, written to YAML. Raw JSON text is read from
// YAML through a decoder of its own that gives the plain reading of a byte string (a list of
// byte values; anything else a type error), which the probe counts as its own.
using Catalogue = std::tuple<
    Row<ReleaseUsesEntry, kPlain, kPlain, kPlain, kPlain>, Row<OrderedMap<ReleaseUsesEntry>, kOwn, kOwn, kOwn, kOwn>,
    Row<AggregateRouting, kPlain, kPlain, kPlain, kPlain>, Row<AttachmentSlot, kPlain, kPlain, kPlain, kPlain>,
    Row<UsesSchemaEntry, kPlain, kPlain, kPlain, kPlain>, Row<ArtifactEntry, kPlain, kOwn, kPlain, kOwn>,
    Row<ComponentInstance, kPlain, kPlain, kPlain, kPlain>, Row<Subsystem, kPlain, kPlain, kPlain, kPlain>,
    Row<BoundaryComponent, kPlain, kPlain, kPlain, kPlain>, Row<Boundary, kPlain, kPlain, kPlain, kPlain>,
    Row<IRNode, kPlain, kPlain, kPlain, kPlain>, Row<OrderedMap<std::string>, kOwn, kOwn, kOwn, kOwn>,
    Row<RawJSON, kOwn, kOwn, kOwn, kOwn>, Row<FieldProvenance, kPlain, kPlain, kPlain, kPlain>,
    Row<IRFeatureEntry, kPlain, kPlain, kPlain, kPlain>, Row<OrderedMap<IRFeatureEntry>, kOwn, kOwn, kOwn, kOwn>,
    Row<IRBoundaryFeature, kPlain, kPlain, kPlain, kPlain>, Row<OrderedMap<IRBoundaryFeature>, kOwn, kOwn, kOwn, kOwn>,
    Row<AnnotationBinding, kPlain, kPlain, kPlain, kPlain>, Row<ParamDecl, kPlain, kPlain, kPlain, kPlain>,
    Row<SchemaEntry, kPlain, kOwn, kPlain, kOwn>, Row<TemplateEntry, kPlain, kOwn, kPlain, kOwn>,
    Row<TemplateAttachment, kPlain, kPlain, kPlain, kPlain>, Row<List, kPlain, kPlain, kPlain, kPlain>,
    Row<EnrichedEdge, kPlain, kPlain, kPlain, kPlain>, Row<StepOutput, kPlain, kPlain, kPlain, kPlain>,
    Row<AttachmentRef, kPlain, kPlain, kPlain, kPlain>, Row<PortSpec, kOwn, kOwn, kOwn, kOwn>,
    Row<ContainerSpec, kPlain, kPlain, kPlain, kPlain>, Row<VolumeSpec, kPlain, kPlain, kPlain, kPlain>,
    Row<int64_t, kPlain, kPlain, kPlain, kPlain>, Row<ServiceSpec, kPlain, kPlain, kPlain, kPlain>,
    Row<ComponentInfo, kPlain, kPlain, kPlain, kPlain>, Row<WorkloadEntry, kPlain, kOwn, kPlain, kOwn>,
    Row<MappingEntry, kPlain, kOwn, kPlain, kOwn>>;

static_assert(std::tuple_size_v<Catalogue> == 35);

template <class Row>
void checkRow() {
  using V = typename Row::Value;
  const std::string name(fmt::detail::TypeNameOf<V>());
  EXPECT_EQ(jsonRead<V>(), Row::kJR) << name << " read from JSON";
  EXPECT_EQ(yamlRead<V>(), Row::kYR) << name << " read from YAML";
  EXPECT_EQ(jsonWrite<V>(), Row::kJW) << name << " written to JSON";
  EXPECT_EQ(yamlWrite<V>(), Row::kYW) << name << " written to YAML";
  // No value type of the catalogue is read untyped.
  EXPECT_FALSE(vIsInterface<V>) << name;
}

TEST(OrderedMapCatalogue, RoutesOfEveryValueType) {
  std::apply([](auto... rows) { (checkRow<decltype(rows)>(), ...); }, Catalogue{});
}

}  // namespace
}  // namespace vorlane::types
