#pragma once

// The selectors that pick rows of views.def by their layer and kind words. The preprocessor
// cannot compare two words, so each comparison pastes them into the name of a probe: a probe
// defined below expands to two items, an unknown one stays one, and the third item of the list
// that follows then chooses whether the row's operation runs.
//
// VORLANE_CF_WHEN_SAME(a, b, op, args)      op args when a and b are the same word
// VORLANE_CF_UNLESS_SAME(a, b, op, args)    op args when they differ
// VORLANE_CF_WHEN_EARLIER(a, b, op, args)   op args when layer b comes before layer a

#include "internal/compiler/constraint/framework_macros.h"

#define VORLANE_CF_DROP(...)
#define VORLANE_CF_THIRD(...) VORLANE_CF_THIRD_(__VA_ARGS__)
#define VORLANE_CF_THIRD_(a, b, c, ...) c

// The indirection expands the words (a layer given as a macro) before they are pasted.
#define VORLANE_CF_WHEN_SAME(a, b, op, args) VORLANE_CF_WHEN_SAME_(a, b, op, args)
#define VORLANE_CF_WHEN_SAME_(a, b, op, args) VORLANE_CF_THIRD(VORLANE_CF_SAME_##a##_##b, op, VORLANE_CF_DROP, ~) args
#define VORLANE_CF_UNLESS_SAME(a, b, op, args) VORLANE_CF_UNLESS_SAME_(a, b, op, args)
#define VORLANE_CF_UNLESS_SAME_(a, b, op, args) \
  VORLANE_CF_THIRD(VORLANE_CF_SAME_##a##_##b, VORLANE_CF_DROP, op, ~) args
#define VORLANE_CF_WHEN_EARLIER(a, b, op, args) VORLANE_CF_WHEN_EARLIER_(a, b, op, args)
#define VORLANE_CF_WHEN_EARLIER_(a, b, op, args) \
  VORLANE_CF_THIRD(VORLANE_CF_EARLIER_##a##_##b, op, VORLANE_CF_DROP, ~) args

// The same word twice.
#define VORLANE_CF_SAME_Document_Document ~, ~
#define VORLANE_CF_SAME_Catalog_Catalog ~, ~
#define VORLANE_CF_SAME_Normalized_Normalized ~, ~
#define VORLANE_CF_SAME_Topology_Topology ~, ~
#define VORLANE_CF_SAME_Graph_Graph ~, ~
#define VORLANE_CF_SAME_Described_Described ~, ~
#define VORLANE_CF_SAME_Hydrated_Hydrated ~, ~
#define VORLANE_CF_SAME_Emitted_Emitted ~, ~
#define VORLANE_CF_SAME_Dispatched_Dispatched ~, ~
#define VORLANE_CF_SAME_Rendered_Rendered ~, ~
#define VORLANE_CF_SAME_Aggregate_Aggregate ~, ~
#define VORLANE_CF_SAME_Component_Component ~, ~
#define VORLANE_CF_SAME_Feature_Feature ~, ~
#define VORLANE_CF_SAME_FeatureRecipe_FeatureRecipe ~, ~
#define VORLANE_CF_SAME_Manifest_Manifest ~, ~
#define VORLANE_CF_SAME_Recipe_Recipe ~, ~
#define VORLANE_CF_SAME_Release_Release ~, ~

// A layer of views.def and a layer before it.
#define VORLANE_CF_EARLIER_Catalog_Document ~, ~
#define VORLANE_CF_EARLIER_Normalized_Document ~, ~
#define VORLANE_CF_EARLIER_Normalized_Catalog ~, ~
#define VORLANE_CF_EARLIER_Topology_Document ~, ~
#define VORLANE_CF_EARLIER_Topology_Catalog ~, ~
#define VORLANE_CF_EARLIER_Topology_Normalized ~, ~
#define VORLANE_CF_EARLIER_Graph_Document ~, ~
#define VORLANE_CF_EARLIER_Graph_Catalog ~, ~
#define VORLANE_CF_EARLIER_Graph_Normalized ~, ~
#define VORLANE_CF_EARLIER_Graph_Topology ~, ~
#define VORLANE_CF_EARLIER_Described_Document ~, ~
#define VORLANE_CF_EARLIER_Described_Catalog ~, ~
#define VORLANE_CF_EARLIER_Described_Normalized ~, ~
#define VORLANE_CF_EARLIER_Described_Topology ~, ~
#define VORLANE_CF_EARLIER_Described_Graph ~, ~
#define VORLANE_CF_EARLIER_Hydrated_Document ~, ~
#define VORLANE_CF_EARLIER_Hydrated_Catalog ~, ~
#define VORLANE_CF_EARLIER_Hydrated_Normalized ~, ~
#define VORLANE_CF_EARLIER_Hydrated_Topology ~, ~
#define VORLANE_CF_EARLIER_Hydrated_Graph ~, ~
#define VORLANE_CF_EARLIER_Hydrated_Described ~, ~
#define VORLANE_CF_EARLIER_Emitted_Document ~, ~
#define VORLANE_CF_EARLIER_Emitted_Catalog ~, ~
#define VORLANE_CF_EARLIER_Emitted_Normalized ~, ~
#define VORLANE_CF_EARLIER_Emitted_Topology ~, ~
#define VORLANE_CF_EARLIER_Emitted_Graph ~, ~
#define VORLANE_CF_EARLIER_Emitted_Described ~, ~
#define VORLANE_CF_EARLIER_Emitted_Hydrated ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Document ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Catalog ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Normalized ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Topology ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Graph ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Described ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Hydrated ~, ~
#define VORLANE_CF_EARLIER_Dispatched_Emitted ~, ~
#define VORLANE_CF_EARLIER_Rendered_Document ~, ~
#define VORLANE_CF_EARLIER_Rendered_Catalog ~, ~
#define VORLANE_CF_EARLIER_Rendered_Normalized ~, ~
#define VORLANE_CF_EARLIER_Rendered_Topology ~, ~
#define VORLANE_CF_EARLIER_Rendered_Graph ~, ~
#define VORLANE_CF_EARLIER_Rendered_Described ~, ~
#define VORLANE_CF_EARLIER_Rendered_Hydrated ~, ~
#define VORLANE_CF_EARLIER_Rendered_Emitted ~, ~
#define VORLANE_CF_EARLIER_Rendered_Dispatched ~, ~
