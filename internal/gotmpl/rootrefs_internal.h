#pragma once

// The root-reference walk's whole answer, for the analyses built on it (internal).

#include <vector>

#include "internal/gotmpl/rootrefs.h"

namespace vorlane::gotmpl::detail {

struct RootRefWalk {
  std::vector<RootRef> refs;
  bool wholeRoot = false;  // the template reads the root data itself
};

RootRefWalk WalkRootRefs(const tmpl::Node& node);

}  // namespace vorlane::gotmpl::detail
