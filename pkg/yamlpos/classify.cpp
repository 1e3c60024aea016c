// What the text under an editor's cursor means: the path to the node under it, whether it is a
// key or a value, and which kind of reference that path holds in an entity document.

#include <span>

#include "pkg/yamlpos/yamlpos_internal.h"
#include "platform/base/utf8.h"

namespace vorlane::yamlpos {

namespace {

using Path = std::vector<std::string>;
using Segs = std::span<const std::string>;

struct found {
  const yaml::Node* node;
  Path path;
  CursorRole role;
};

Path appendPath(const Path& path, std::string segment) {
  Path out = path;
  out.push_back(std::move(segment));
  return out;
}

// The end is inclusive, so a cursor just after the last character (or closing quote) counts.
bool nodeContains(const yaml::Node* n, int line, int column) {
  if (n == nullptr || n->kind != yaml::Kind::kScalar || n->line != line) return false;
  int width = utf8::RuneCount(n->value);
  if (n->style == yaml::Style::kDoubleQuoted || n->style == yaml::Style::kSingleQuoted) width += 2;
  return n->column <= column && column <= n->column + width;
}

bool containsRecursive(const yaml::Node* n, int line, int column) {
  if (n == nullptr) return false;
  if (n->kind == yaml::Kind::kScalar) return nodeContains(n, line, column);
  for (const yaml::NodePtr& c : n->content) {
    if (containsRecursive(c.get(), line, column)) return true;
  }
  return false;
}

found descend(const yaml::Node* n, int line, int column, const Path& path) {
  if (n == nullptr) return {nullptr, path, RoleNone};
  switch (n->kind) {
    case yaml::Kind::kSequence:
      for (size_t i = 0; i < n->content.size(); ++i) {
        const yaml::Node* e = n->content[i].get();
        if (!containsRecursive(e, line, column)) continue;
        found r = descend(e, line, column, appendPath(path, std::to_string(i)));
        if (r.role == RoleNone && e->kind == yaml::Kind::kScalar && nodeContains(e, line, column)) r.role = RoleValue;
        return r;
      }
      return {nullptr, path, RoleNone};
    case yaml::Kind::kMapping:
      for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
        const yaml::Node* k = n->content[i].get();
        const yaml::Node* v = n->content[i + 1].get();
        if (k->kind == yaml::Kind::kScalar && nodeContains(k, line, column)) {
          return {k, appendPath(path, k->value), RoleKey};
        }
        if (containsRecursive(v, line, column)) {
          found r = descend(v, line, column, appendPath(path, k->value));
          if (r.role == RoleNone && v->kind == yaml::Kind::kScalar && nodeContains(v, line, column)) {
            r.role = RoleValue;
          }
          return r;
        }
      }
      return {nullptr, path, RoleNone};
    case yaml::Kind::kScalar:
      if (nodeContains(n, line, column)) return {n, path, RoleNone};
      return {nullptr, path, RoleNone};
    default:
      return {nullptr, path, RoleNone};
  }
}

bool isCompOrFeat(std::string_view s) { return s == "components" || s == "features"; }
bool isTypeOrName(std::string_view s) { return s == "type" || s == "name"; }

bool isNumericSegment(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// [head..., *, ...] patterns: an empty pattern entry matches any one segment.
bool matches(Segs segs, std::initializer_list<std::string_view> pattern) {
  if (segs.size() != pattern.size()) return false;
  size_t i = 0;
  for (std::string_view p : pattern) {
    if (!p.empty() && segs[i] != p) return false;
    ++i;
  }
  return true;
}

bool startsWith(Segs segs, std::initializer_list<std::string_view> pattern) {
  return segs.size() >= pattern.size() && matches(segs.first(pattern.size()), pattern);
}

bool classifyManifestMapping(const Path& path, CursorRole role) {
  return role == RoleValue && path.size() == 5 && path[1] == "mappings" && isCompOrFeat(path[2]) &&
         isTypeOrName(path[3]);
}

bool classifyUsesTarget(Segs rest, int depth, CursorRole role) {
  Segs tail;
  if (startsWith(rest, {"components", "", "uses"})) {
    tail = rest.subspan(3);
  } else if (startsWith(rest, {"components", "", "features", "", "uses"})) {
    tail = rest.subspan(5);
  } else if (depth >= 1 && startsWith(rest, {"features", "", "uses"})) {
    tail = rest.subspan(3);
  } else {
    return false;
  }
  if (tail.size() == 3 && tail[2] == "target") return true;
  if (tail.size() != 2) return false;
  if (isNumericSegment(tail[1])) return true;
  return tail[1] != "target" && role == RoleValue;
}

NavigationContext classifyContext(const Path& path, CursorRole role) {
  if (path.size() == 2 && path[0] == "metadata" && path[1] == "name") return ContextMetadataName;
  if (path.empty() || path[0] != "spec") return ContextNone;
  if (path.size() == 2) {
    if (path[1] == "extends") return ContextExtends;
    if (path[1] == "implements") return ContextImplements;
    if (path[1] == "aggregate") return ContextReleaseAggregatePath;
    if (path[1] == "manifest") return ContextReleaseManifestPath;
  }
  if (path.size() >= 4 && path[1] == "schema" && path[2] == "properties") return ContextSchemaProperties;
  if (classifyManifestMapping(path, role)) return ContextManifestRecipeReference;
  Segs rest = Segs(path).subspan(1);
  int depth = 0;
  while (rest.size() >= 2 && rest[0] == "subsystems") {
    rest = rest.subspan(2);
    ++depth;
  }
  if (matches(rest, {"components", "", "type"})) return ContextComponentsType;
  if (matches(rest, {"components", "", "features", "", "type"})) return ContextFeaturesType;
  if (depth >= 1 && matches(rest, {"features", "", "type"})) return ContextFeaturesType;
  if (classifyUsesTarget(rest, depth, role)) return ContextUsesTarget;
  return ContextNone;
}

}  // namespace

NavigationContext ClassifyPath(const std::vector<std::string>& path, CursorRole role) {
  return classifyContext(path, role);
}

Result<Classification> Classify(const yaml::Node* root, const LineIndex& index, Position position) {
  auto coords = index.PositionToNodeCoords(position);
  if (!coords) return std::unexpected(coords.error());
  found f = descend(detail::documentRoot(root), coords->Line, coords->Column, {});
  Classification c;
  c.Path = std::move(f.path);
  c.Role = f.role;
  if (f.node != nullptr && f.node->kind == yaml::Kind::kScalar) c.Value = f.node->value;
  c.Context = classifyContext(c.Path, c.Role);
  return c;
}

}  // namespace vorlane::yamlpos
