#pragma once

// The traversal tests' fixture: empty views of every stage, a recording stage that answers
// enumerators from fixed answers and logs each call, recording rules and checks, and where an
// objection points.

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "internal/compiler/constraint/constraint_internal.h"
#include "internal/compiler/constraint/traversals.h"
#include "internal/compiler/constraint/views_internal.h"
#include "pkg/errors/errors.h"

namespace vorlane::compiler::constraint::traversalfixture {

inline const errors::Identity& traversalProbe() {
  static const errors::Identity id =
      errors::Register("test-constraint-traversal-probe", "the stage coordinate was probed", "E9606", "", 1, "");
  return id;
}

// Empty views of every compiled stage, chained as the stages chain them. The traversals never
// ask a view for a fact; the rules here do not either.
#define VORLANE_TEST_EMPTY(name, args, result) \
  VORLANE_CF_PLAIN result name(VORLANE_CF_JOIN(VORLANE_CF_FACT_PARAM_TYPE, args)) const override { return result{}; }
#define FACT(layer, name, args, result, kind, from, meaning) \
  VORLANE_CF_WHEN_SAME(layer, VORLANE_CF_LAYER, VORLANE_TEST_EMPTY, (name, args, result))

class emptyNormalizedView final : public NormalizedViewBase {
 public:
#define VORLANE_CF_LAYER Normalized
#include "internal/compiler/constraint/views.def"
#undef VORLANE_CF_LAYER
};

#define VORLANE_CF_LAYER Topology
class emptyTopologyView final : public TopologyViewForwardingBase {
 public:
  using TopologyViewForwardingBase::TopologyViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Graph
class emptyGraphView final : public GraphViewForwardingBase {
 public:
  using GraphViewForwardingBase::GraphViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Described
class emptyDescribedView final : public DescribedViewForwardingBase {
 public:
  using DescribedViewForwardingBase::DescribedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Hydrated
class emptyHydratedView final : public HydratedViewForwardingBase {
 public:
  using HydratedViewForwardingBase::HydratedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Emitted
class emptyEmittedView final : public EmittedViewForwardingBase {
 public:
  using EmittedViewForwardingBase::EmittedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Dispatched
class emptyDispatchedView final : public DispatchedViewForwardingBase {
 public:
  using DispatchedViewForwardingBase::DispatchedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#define VORLANE_CF_LAYER Rendered
class emptyRenderedView final : public RenderedViewForwardingBase {
 public:
  using RenderedViewForwardingBase::RenderedViewForwardingBase;
#include "internal/compiler/constraint/views.def"
};
#undef VORLANE_CF_LAYER
#undef FACT
#undef VORLANE_TEST_EMPTY

// One view of each stage, built once.
struct stageViews {
  std::shared_ptr<const emptyNormalizedView> normalized = std::make_shared<emptyNormalizedView>();
  std::shared_ptr<const emptyTopologyView> topology = std::make_shared<emptyTopologyView>(normalized);
  std::shared_ptr<const emptyGraphView> graph = std::make_shared<emptyGraphView>(topology);
  std::shared_ptr<const emptyDescribedView> described = std::make_shared<emptyDescribedView>(graph);
  std::shared_ptr<const emptyHydratedView> hydrated = std::make_shared<emptyHydratedView>(described);
  std::shared_ptr<const emptyEmittedView> emitted = std::make_shared<emptyEmittedView>(hydrated);
  std::shared_ptr<const emptyDispatchedView> dispatched = std::make_shared<emptyDispatchedView>(emitted);
  std::shared_ptr<const emptyRenderedView> rendered = std::make_shared<emptyRenderedView>(dispatched);
};

inline const stageViews& views() {
  static const stageViews v;
  return v;
}

// A stage's coordinate set that answers every enumerator but AttachmentSiteEnumerator from fixed
// answers, keyed by the call as it is logged ("Op(a,b)"), and logs every call in order. A call
// without an answer gets an empty one.
struct recorderRoot {};
#define VORLANE_CF_SAME_AttachmentSiteEnumerator_AttachmentSiteEnumerator ~, ~
#define VORLANE_TEST_BASE(interface) public interface,
#define SUBJECT_KIND(...)
#define ENUMERATOR(interface, operation, parameters, result) \
  VORLANE_CF_UNLESS_SAME(interface, AttachmentSiteEnumerator, VORLANE_TEST_BASE, (interface))
class recordingStage :
#include "internal/compiler/constraint/framework.def"
    public recorderRoot {
#undef ENUMERATOR
#undef VORLANE_TEST_BASE
 public:
  explicit recordingStage(std::vector<std::string>& log) : log_(&log) {}

  // Sets the answer to the call logged as key.
  template <class R>
  void answer(const std::string& key, R value) {
    answers_[key] = std::move(value);
  }

#define VORLANE_TEST_PARAM(name) const std::string& name
#define VORLANE_TEST_ARG(name) name
#define VORLANE_TEST_ANSWER(interface, operation, parameters, result)                                    \
  result operation(VORLANE_CF_JOIN(VORLANE_TEST_PARAM, parameters)) const override {                     \
    return reply<result>(#operation, std::vector<std::string>{VORLANE_CF_JOIN(VORLANE_TEST_ARG, parameters)}); \
  }
#define ENUMERATOR(interface, operation, parameters, result) \
  VORLANE_CF_UNLESS_SAME(interface, AttachmentSiteEnumerator, VORLANE_TEST_ANSWER, (interface, operation, parameters, result))
#include "internal/compiler/constraint/framework.def"
#undef ENUMERATOR
#undef VORLANE_TEST_ANSWER

 protected:
  template <class R>
  R reply(const std::string& operation, const std::vector<std::string>& args) const {
    std::string key = operation + "(";
    for (size_t i = 0; i < args.size(); ++i) key += (i ? "," : "") + args[i];
    key += ")";
    log_->push_back(key);
    auto it = answers_.find(key);
    if (it == answers_.end()) return R{};
    return std::any_cast<R>(it->second);
  }

 private:
  std::vector<std::string>* log_;
  std::map<std::string, std::any> answers_;
};
#undef SUBJECT_KIND

// The same stage, knowing where its slots and attachments are written.
class recordingStageWithSites final : public recordingStage, public AttachmentSiteEnumerator {
 public:
  using recordingStage::recordingStage;

  std::optional<constraint::AttachmentSite> AttachmentSite(const std::string& node,
                                                           const std::string& attachment) const override {
    return reply<std::optional<constraint::AttachmentSite>>("AttachmentSite", {node, attachment});
  }
};

// What the rules record: every subject they are given (kept, as a rule may keep them) and the
// calls in the shared log.
struct ruleRecord {
  std::vector<std::string>& log;
  std::vector<std::shared_ptr<const Subject>> kept;
};

// Logs "rule " and the coordinates, keeps the subject and objects once, with the coordinates as
// the detail. Kept out of the per-kind rules, which only describe their subject.
inline std::vector<Objection> recordSubject(ruleRecord& record, std::string coordinates,
                                     std::shared_ptr<const Subject> subject) {
  record.log.push_back("rule " + coordinates);
  std::vector<Objection> out{subject->Raise(traversalProbe(), {std::move(coordinates)})};
  record.kept.push_back(std::move(subject));
  return out;
}

// A rule over V and S that records each subject it is given.
template <class V, class S>
inline Check<V, S> recordingRule(ruleRecord& record, std::string (*describe)(const S&)) {
  return Check<V, S>{traversalProbe(), kSeverityFatal, "",
                     [&record, describe](const V&, std::shared_ptr<const S> s) {
                       return recordSubject(record, describe(*s), s);
                     }};
}

// A cancellation check that logs "check" and fails with err on the failAt-th consultation
// (never when failAt is 0).
inline Cancellation countingCheck(std::vector<std::string>& log, int failAt, Error err) {
  auto count = std::make_shared<int>(0);
  return Cancellation([&log, failAt, err, count]() -> Error {
    log.push_back("check");
    return ++*count == failAt ? err : Error();
  });
}

inline NodeInstance node(std::string id, std::string file = "agg.yaml", std::string name = "", std::string subsystem = "",
                  bool synthesized = false) {
  if (name.empty()) name = id;
  return NodeInstance{std::move(id), std::move(file), std::move(name), std::move(subsystem), synthesized};
}

inline std::vector<AuthoredCoordinate> coords(std::vector<std::string> values, const std::string& file = "r.yaml") {
  std::vector<AuthoredCoordinate> out;
  for (std::string& v : values) out.push_back({std::move(v), file});
  return out;
}

using texts = std::vector<std::string>;

// A component web in the subsystem shop.front of agg.yaml, and one at the top level.
inline const NodeInstance kWeb = node("shop.front.web", "agg.yaml", "web", "shop.front");
inline const NodeInstance kApi = node("api", "api.yaml", "api");

// Where one objection points and what its subject recorded.
struct placed {
  std::string file, locator, document, coordinates;
  friend bool operator==(const placed&, const placed&) = default;
  friend std::ostream& operator<<(std::ostream& os, const placed& p) {
    return os << "{" << p.file << " " << p.locator << " [" << p.document << "] " << p.coordinates << "}";
  }
};

inline std::vector<placed> placesOf(const Objections& found) {
  std::vector<placed> out;
  if (!found) return out;
  for (const Objection& o : *found) {
    out.push_back({o.SourceFile(), o.Locator(), o.AuthoringDocument(), o.Detail().empty() ? "" : o.Detail()[0]});
  }
  return out;
}

}  // namespace vorlane::compiler::constraint::traversalfixture
