// Where a new entry under a container belongs, and how deep it is indented.

#include <algorithm>
#include <map>

#include "pkg/yamlpos/yamlpos_internal.h"

namespace vorlane::yamlpos {

namespace {

struct indentStep {
  int step = 2;
  bool measured = false;
};

// The most common indentation of a nested block collection below its key; ties go to the
// smaller step.
indentStep measureIndentStep(const yaml::Node* root) {
  std::map<int, int> votes;
  std::vector<const yaml::Node*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    const yaml::Node* n = stack.back();
    stack.pop_back();
    if (n->kind == yaml::Kind::kMapping && !detail::flow(n)) {
      for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
        const yaml::Node* k = n->content[i].get();
        const yaml::Node* v = n->content[i + 1].get();
        if (v == nullptr || detail::flow(v)) continue;
        if (v->kind != yaml::Kind::kMapping && v->kind != yaml::Kind::kSequence) continue;
        if (int d = v->column - k->column; d > 0) ++votes[d];
      }
    }
    for (const yaml::NodePtr& c : n->content) {
      if (c) stack.push_back(c.get());
    }
  }
  indentStep out;
  int best = 0;
  for (const auto& [d, count] : votes) {
    if (count > best) {
      best = count;
      out = indentStep{d, true};
    }
  }
  return out;
}

std::pair<Insertion, InsertionRefusal> refuse(std::string_view code) { return {Insertion{}, std::string(code)}; }

}  // namespace

std::string Reason(std::string_view refusal) {
  if (refusal == kRefusalEmptyContainerPath) {
    return "the container path names nothing: it has no segments, or one of its segments is empty";
  }
  if (refusal == kRefusalFlowCollection) {
    return "the container path reaches a collection written in flow style, and appending an entry to one rewrites "
           "bytes the author already wrote rather than adding a line";
  }
  if (refusal == kRefusalSequenceIndexOutOfRange) {
    return "the container path addresses a block sequence with something that is not one of its indices, and a "
           "sequence's entries are addressed by position";
  }
  if (refusal == kRefusalPathIsNotAContainer) {
    return "the container path runs through a value the document carries as a scalar, and nothing can be appended "
           "inside a scalar";
  }
  return "";
}

std::pair<Insertion, InsertionRefusal> InsertionPointIn(const yaml::Node* root, const LineIndex& index,
                                                        const std::vector<std::string>& containerSegments) {
  if (containerSegments.empty()) return refuse(kRefusalEmptyContainerPath);
  for (const std::string& s : containerSegments) {
    if (s.empty()) return refuse(kRefusalEmptyContainerPath);
  }
  const indentStep step = measureIndentStep(detail::documentRoot(root));

  const yaml::Node* node = detail::documentRoot(root);
  int lastLine = -1;
  int lastColumn = 0;
  size_t missingFrom = containerSegments.size();
  for (size_t j = 0; j < containerSegments.size(); ++j) {
    const std::string& s = containerSegments[j];
    if (detail::empty(node)) {
      missingFrom = j;
      break;
    }
    if (detail::flow(node)) return refuse(kRefusalFlowCollection);
    if (node->kind == yaml::Kind::kSequence) {
      const yaml::Node* e = detail::sequenceEntry(node, s);
      if (e == nullptr) return refuse(kRefusalSequenceIndexOutOfRange);
      lastLine = e->line - 1;
      lastColumn = node->column - 1;
      node = e;
    } else if (node->kind == yaml::Kind::kMapping) {
      auto kv = detail::mappingEntry(node, s);
      if (!kv) {
        missingFrom = j;
        break;
      }
      lastLine = kv->key->line - 1;
      lastColumn = kv->key->column - 1;
      node = kv->value;
    } else {
      return refuse(kRefusalPathIsNotAContainer);
    }
  }
  const size_t missing = containerSegments.size() - missingFrom;

  Insertion ins;
  int floor = -1;
  int startLine = 0;
  int indent = 0;
  bool sequenceFlag = false;
  if (detail::empty(node)) {
    ins.EntryShape = kShapeUnknown;
    floor = lastLine;
    startLine = lastLine + 1;
    indent = lastLine == -1 ? 0 : lastColumn + step.step;
  } else if (detail::flow(node)) {
    return refuse(kRefusalFlowCollection);
  } else if (node->kind == yaml::Kind::kMapping || node->kind == yaml::Kind::kSequence) {
    sequenceFlag = node->kind == yaml::Kind::kSequence;
    ins.EntryShape = missing > 0 ? kShapeUnknown : (sequenceFlag ? kShapeSequence : kShapeMapping);
    startLine = node->line - 1;
    indent = node->column - 1;
  } else {
    return refuse(kRefusalPathIsNotAContainer);
  }

  const int last = std::max(detail::blockEnd(index, startLine, indent, sequenceFlag), floor);
  if (last >= 0) {
    ins.Position = detail::endOfLine(index, last);
    ins.PrecededByLineBreak = true;
  }
  ins.EntryIndent = indent + step.step * static_cast<int>(missing);
  ins.IndentStep = step.step;
  ins.IndentStepMeasured = step.measured;
  if (missing > 0) {
    ins.MissingContainerKeys.emplace(containerSegments.begin() + static_cast<std::ptrdiff_t>(missingFrom),
                                     containerSegments.end());
  }
  return {std::move(ins), InsertionRefusal()};
}

}  // namespace vorlane::yamlpos
