#pragma once

// The framework's own pieces: provenance and the locator rule, the unregistered-condition wrapper,
// the nestings and segment builders behind the public locators, the records behind the subject
// kinds with their constructors, and the registry of kinds the agreement test reads. Only the
// framework's files (its traversals included) include this header.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/constraint/constraint.h"
#include "internal/compiler/constraint/framework_macros.h"
#include "pkg/errors/errors.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

// The framework's way past the private parts of the public types.
struct frameworkAccess {
  static SubjectKey subjectKey() { return SubjectKey(); }
  static Error cancellationErr(const Cancellation& cancellation) { return cancellation.err(); }
};

// Lets a condition nobody registered still give a message: its own error text, with no code and
// no short code.
class unregisteredCondition final : public errors::CodedError {
 public:
  explicit unregisteredCondition(Error sentinel) : sentinel_(std::move(sentinel)) {}

  // An empty sentinel has no text to offer.
  std::string Text() const override { return sentinel_ ? sentinel_.Text() : std::string(); }
  std::string ErrorCode() const override { return std::string(); }
  std::string ErrorShortCode() const override { return std::string(); }

 private:
  Error sentinel_;
};

// "." and the segments joined by ".", empty segments skipped, stopping before the first segment
// that holds a "."; empty when no segment is taken.
std::string authoredLocator(const std::vector<std::string>& segments);

// The located origin of one subject; immutable, with its own copy of the segments.
class provenance {
 public:
  const std::string& file() const noexcept { return file_; }
  const std::vector<std::string>& segments() const noexcept { return segments_; }
  const std::string& locator() const noexcept { return locator_; }
  const std::string& document() const noexcept { return document_; }

  Objection Raise(const Error& sentinel, const std::vector<std::string>& values) const;
  Objection RaiseAt(const Error& sentinel, std::string_view subPath, const std::vector<std::string>& values) const;
  Objection RaiseAtWith(const Error& sentinel, std::string_view subPath, const std::vector<DetailValue>& details) const;
  Objection RaiseWith(const Error& sentinel, const std::vector<DetailValue>& details) const;
  Objection RaiseWithAdvice(const Error& sentinel, std::string_view advice,
                            const std::vector<DetailValue>& details) const;

 private:
  friend provenance newProvenance(std::string file, std::vector<std::string> segments);
  friend provenance newProvenanceIn(std::string document, std::string file, std::vector<std::string> segments);

  provenance(std::string file, std::vector<std::string> segments, std::string document);

  std::string file_;
  std::vector<std::string> segments_;
  std::string locator_;
  std::string document_;
};

// A provenance that records no authoring document.
provenance newProvenance(std::string file, std::vector<std::string> segments);
// A provenance that records the document word ("release", "aggregate") it was written in.
provenance newProvenanceIn(std::string document, std::string file, std::vector<std::string> segments);

// How nested scopes are written: the collection key of each level and the separator of the path.
struct nesting {
  std::string_view key;
  std::string_view separator;

  friend bool operator==(const nesting&, const nesting&) = default;
};

inline constexpr nesting boundaryNesting{"boundaries", "/"};
inline constexpr nesting subsystemNesting{"subsystems", "."};
inline constexpr nesting moduleNesting{"aggregates", "."};

// "release" nests boundaries, "aggregate" subsystems; nothing for any other word.
std::optional<nesting> originNesting(std::string_view document);
// "infra" nests boundaries, "values" subsystems; nothing for any other pillar.
std::optional<nesting> pillarNesting(std::string_view pillar);

// The segment builders. A segment list is empty where the place cannot be named.
std::vector<std::string> nestedScopeSegments(std::string_view key, std::string_view separator, const std::string& path,
                                             const std::vector<std::string>& tail);
std::vector<std::string> componentAuthoredSegments(const std::string& name, const std::string& subsystemPath,
                                                   bool synthesized);
std::vector<std::string> authoredSiteSegments(std::string_view key, std::string_view separator,
                                              const std::string& scopePath, const std::string& component,
                                              const std::vector<std::string>& tail);
std::vector<std::string> componentInnerSegments(const NodeInstance& node, const std::vector<std::string>& tail);
std::vector<std::string> connectionEntrySegments(std::string_view document, const std::string& scopePath,
                                                 const std::string& component,
                                                 const std::vector<std::string>& componentKeys,
                                                 const std::string& socket, const std::string& alias,
                                                 const std::vector<std::string>& tail);

// Where a connection is written: its file, the document word and the segments.
struct connectionPlace {
  std::string file;
  std::string document;
  std::vector<std::string> segments;

  friend bool operator==(const connectionPlace&, const connectionPlace&) = default;
};
connectionPlace connectionSite(const NodeInstance& node, const ConnectionOrigin& origin, const std::string& socket,
                               const std::string& alias, bool synthesizedAlias);

std::vector<std::string> moduleAuthoredSegments(const std::string& modulePath);
std::vector<std::string> attachmentSiteSegments(const AttachmentSite& site, const std::vector<std::string>& tail);
std::vector<std::string> releaseEdgeConfigurationSegments(const ReleaseEdgeConfigurationInstance& instance);
// spec, then the keys.
std::vector<std::string> documentSpecSegments(const std::vector<std::string>& keys);
// spec, then the field's authored keys.
std::vector<std::string> authoredFieldSegments(const TemplateFieldCoordinate& coordinate);

// The records behind the kinds: the provenance first, then the coordinates. Every Subject
// operation is the provenance's own.
template <class Kind>
class subjectRecord : public Kind {
 public:
  const std::string& Locator() const final { return provenance_.locator(); }
  Objection Raise(const Error& sentinel, const std::vector<std::string>& values) const final {
    return provenance_.Raise(sentinel, values);
  }
  Objection RaiseAt(const Error& sentinel, std::string_view subPath,
                    const std::vector<std::string>& values) const final {
    return provenance_.RaiseAt(sentinel, subPath, values);
  }
  Objection RaiseAtWith(const Error& sentinel, std::string_view subPath,
                        const std::vector<DetailValue>& details) const final {
    return provenance_.RaiseAtWith(sentinel, subPath, details);
  }
  Objection RaiseWith(const Error& sentinel, const std::vector<DetailValue>& details) const final {
    return provenance_.RaiseWith(sentinel, details);
  }
  Objection RaiseWithAdvice(const Error& sentinel, std::string_view advice,
                            const std::vector<DetailValue>& details) const final {
    return provenance_.RaiseWithAdvice(sentinel, advice, details);
  }
  const std::string& SourceFile() const final { return provenance_.file(); }

 protected:
  explicit subjectRecord(provenance p) : Kind(frameworkAccess::subjectKey()), provenance_(std::move(p)) {}

 private:
  void sealed() const final {}

  provenance provenance_;
};

#define VORLANE_CF_RECORD_PARAM(pair) VORLANE_CF_RECORD_PARAM_ pair
#define VORLANE_CF_RECORD_PARAM_(name, field) , std::string field
#define VORLANE_CF_RECORD_INIT(pair) VORLANE_CF_RECORD_INIT_ pair
#define VORLANE_CF_RECORD_INIT_(name, field) , field##_(std::move(field))
#define VORLANE_CF_RECORD_ACCESSOR(pair) VORLANE_CF_RECORD_ACCESSOR_ pair
#define VORLANE_CF_RECORD_ACCESSOR_(name, field) \
  const std::string& name() const override { return field##_; }
#define VORLANE_CF_RECORD_MEMBER(pair) VORLANE_CF_RECORD_MEMBER_ pair
#define VORLANE_CF_RECORD_MEMBER_(name, field) std::string field##_;
#define VORLANE_CF_ARGUMENT_PARAM(field) , std::string field

#define VORLANE_CF_DECLARE_CONSTRUCTORS_plain(interface, accessors, arguments) \
  std::shared_ptr<const interface> new##interface(                             \
      std::string file, std::vector<std::string> segments VORLANE_CF_EACH(VORLANE_CF_RECORD_PARAM, accessors));
#define VORLANE_CF_DECLARE_CONSTRUCTORS_written_in(interface, accessors, arguments)                 \
  std::shared_ptr<const interface> new##interface##WrittenIn(                                       \
      std::string document, std::string file VORLANE_CF_EACH(VORLANE_CF_ARGUMENT_PARAM, arguments), \
      std::vector<std::string> segments);
#define VORLANE_CF_DECLARE_CONSTRUCTORS_plain_and_written_in(interface, accessors, arguments) \
  VORLANE_CF_DECLARE_CONSTRUCTORS_plain(interface, accessors, arguments)                      \
      VORLANE_CF_DECLARE_CONSTRUCTORS_written_in(interface, accessors, arguments)
#define VORLANE_CF_DECLARE_CONSTRUCTORS_delivery(interface, accessors, arguments)                   \
  std::shared_ptr<const interface> new##interface(                                                  \
      std::string file, std::string document VORLANE_CF_EACH(VORLANE_CF_ARGUMENT_PARAM, arguments), \
      std::vector<std::string> segments);

#define ENUMERATOR(...)
#define SUBJECT_KIND(interface, record, marker, accessors, form, arguments)                            \
  class record final : public subjectRecord<interface> {                                               \
   public:                                                                                             \
    explicit record(provenance p VORLANE_CF_EACH(VORLANE_CF_RECORD_PARAM, accessors))                  \
        : subjectRecord<interface>(std::move(p)) VORLANE_CF_EACH(VORLANE_CF_RECORD_INIT, accessors) {} \
    VORLANE_CF_EACH(VORLANE_CF_RECORD_ACCESSOR, accessors)                                             \
                                                                                                       \
   private:                                                                                            \
    void marker() const override {}                                                                    \
    VORLANE_CF_EACH(VORLANE_CF_RECORD_MEMBER, accessors)                                               \
  };                                                                                                   \
  VORLANE_CF_DECLARE_CONSTRUCTORS_##form(interface, accessors, arguments)
#include "internal/compiler/constraint/framework.def"
#undef SUBJECT_KIND
#undef ENUMERATOR

// A node subject at the component place of the node's authored name and subsystem path.
std::shared_ptr<const NodeSubject> newComponentNodeSubject(std::string file, std::string nodeID,
                                                           const std::string& authoredName,
                                                           const std::string& subsystemPath, bool synthesized);

// One accessor of a kind as the registry lists it.
struct kindAccessor {
  std::string_view name;
  std::string_view field;
  // Stops the program when the subject is not of the accessor's kind.
  const std::string& (*read)(const Subject&);
};

// One kind as the registry lists it, in the order of framework.def.
struct subjectKindEntry {
  std::string_view name;
  std::string_view record;
  std::string_view marker;
  std::string_view form;
  std::vector<kindAccessor> accessors;
  // Builds the kind with one value per accessor, in accessor order: through the constructor that
  // takes a document word when the kind has one, else through the plain one (the word unused).
  // The delivery form takes the word for its document coordinate and leaves that value unused.
  std::function<std::shared_ptr<const Subject>(const std::string& file, const std::vector<std::string>& segments,
                                               const std::string& word, const std::vector<std::string>& values)>
      make;
  // The plain constructor; empty for the kinds that have none.
  std::function<std::shared_ptr<const Subject>(const std::string& file, const std::vector<std::string>& segments,
                                               const std::vector<std::string>& values)>
      makePlain;
  // Whether the subject is of this kind.
  bool (*isKind)(const Subject&);
};

std::vector<subjectKindEntry> subjectKindRegistry();

}  // namespace vorlane::compiler::constraint
