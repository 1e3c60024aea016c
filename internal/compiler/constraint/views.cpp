// The refusals of the bases and the forwarding of the forwarding bases, generated from views.def.

#include "internal/compiler/constraint/views.h"

#include <cctype>

#include "internal/compiler/constraint/views_internal.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

std::string factKebabName(std::string_view fact) {
  std::string out;
  for (size_t i = 0; i < fact.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(fact[i]);
    if (std::isupper(ch) && i > 0) out += '-';
    out += static_cast<char>(std::tolower(ch));
  }
  return out;
}

std::string factRefusal(std::string_view fact, std::string_view kind, std::string_view readFrom) {
  std::string out = "this view does not carry " + factKebabName(fact) + ", which ";
  if (!kind.empty()) {
    out += kind == "Aggregate" ? "an " : "a ";
    out += kind;
    out += " document carries";
  } else {
    out += "is read from ";
    out += readFrom;
  }
  return out;
}

namespace {

[[noreturn]] void viewsRefuse(std::string_view fact, std::string_view kind, std::string_view readFrom) {
  Fatal(factRefusal(fact, kind, readFrom));
}

}  // namespace

#define VORLANE_CF_DEFINE_REFUSAL(name, args, result, kind, from)                               \
  VORLANE_CF_PLAIN result VORLANE_CF_BASE::name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const { \
    viewsRefuse(#name, #kind, from);                                                        \
  }

// The document bases.
#define VORLANE_CF_DOCUMENT_REFUSAL(name, args, result, kind) \
  VORLANE_CF_UNLESS_SAME(kind, VORLANE_CF_KIND, VORLANE_CF_DEFINE_REFUSAL, (name, args, result, kind, ""))
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, Document, VORLANE_CF_DOCUMENT_REFUSAL, (name, args, result, kind))

#define VORLANE_CF_KIND Aggregate
#define VORLANE_CF_BASE AggregateDocumentBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_KIND
#define VORLANE_CF_KIND Component
#define VORLANE_CF_BASE ComponentDocumentBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_KIND
#define VORLANE_CF_KIND Feature
#define VORLANE_CF_BASE FeatureDocumentBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_KIND
#define VORLANE_CF_KIND FeatureRecipe
#define VORLANE_CF_BASE FeatureRecipeDocumentBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_KIND
#define VORLANE_CF_KIND Manifest
#define VORLANE_CF_BASE ManifestDocumentBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_KIND
#define VORLANE_CF_KIND Recipe
#define VORLANE_CF_BASE RecipeDocumentBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_KIND
#define VORLANE_CF_KIND Release
#define VORLANE_CF_BASE ReleaseDocumentBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_KIND

#undef FACT
#undef VORLANE_CF_DOCUMENT_REFUSAL

// The catalog bases.
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_EARLIER(VORLANE_CF_LAYER, layer, VORLANE_CF_DEFINE_REFUSAL, (name, args, result, kind, from))

#define VORLANE_CF_LAYER Catalog
#define VORLANE_CF_BASE CatalogViewBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Normalized
#define VORLANE_CF_BASE NormalizedViewBase
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER

#undef FACT
#undef VORLANE_CF_DEFINE_REFUSAL

// The forwarding bases.
#define VORLANE_CF_FORWARD_ARG(pair) VORLANE_CF_FORWARD_ARG_ pair
#define VORLANE_CF_FORWARD_ARG_(name, type) name
#define VORLANE_CF_DEFINE_FORWARD(name, args, result)                                    \
  VORLANE_CF_PLAIN result VORLANE_CF_BASE::name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM, args)) const { \
    return previous_->name(VORLANE_CF_JOIN(VORLANE_CF_FORWARD_ARG, args));           \
  }
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_EARLIER(VORLANE_CF_LAYER, layer, VORLANE_CF_DEFINE_FORWARD, (name, args, result))

// A forwarding view without the view before it could answer nothing.
#define VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(view, before)                                       \
  view##ForwardingBase::view##ForwardingBase(std::shared_ptr<const before> previous)                 \
      : previous_(std::move(previous)) {                                                             \
    if (!previous_) Fatal("constraint: a " #view " that forwards needs the " #before " before it"); \
  }

#define VORLANE_CF_LAYER Normalized
#define VORLANE_CF_BASE NormalizedViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(NormalizedView, CatalogView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Topology
#define VORLANE_CF_BASE TopologyViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(TopologyView, NormalizedView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Graph
#define VORLANE_CF_BASE GraphViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(GraphView, TopologyView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Described
#define VORLANE_CF_BASE DescribedViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(DescribedView, GraphView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Hydrated
#define VORLANE_CF_BASE HydratedViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(HydratedView, DescribedView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Emitted
#define VORLANE_CF_BASE EmittedViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(EmittedView, HydratedView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Dispatched
#define VORLANE_CF_BASE DispatchedViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(DispatchedView, EmittedView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Rendered
#define VORLANE_CF_BASE RenderedViewForwardingBase
VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR(RenderedView, DispatchedView)
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_BASE
#undef VORLANE_CF_LAYER

#undef FACT
#undef VORLANE_CF_DEFINE_FORWARD
#undef VORLANE_CF_DEFINE_FORWARDING_CONSTRUCTOR

}  // namespace vorlane::compiler::constraint
