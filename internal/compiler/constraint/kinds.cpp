// The constructors of the subject kinds and the registry of kinds, generated from framework.def.

#include "internal/compiler/constraint/constraint_internal.h"

namespace vorlane::compiler::constraint {

#define VORLANE_CF_FIELD_ARG(pair) VORLANE_CF_FIELD_ARG_ pair
#define VORLANE_CF_FIELD_ARG_(name, field) , std::move(field)

#define VORLANE_CF_DEFINE_CONSTRUCTORS_plain(interface, record, accessors, arguments)                            \
  std::shared_ptr<const interface> new##interface(                                                               \
      std::string file, std::vector<std::string> segments VORLANE_CF_EACH(VORLANE_CF_RECORD_PARAM, accessors)) { \
    return std::make_shared<const record>(newProvenance(std::move(file), std::move(segments))                    \
                                              VORLANE_CF_EACH(VORLANE_CF_FIELD_ARG, accessors));                 \
  }
#define VORLANE_CF_DEFINE_CONSTRUCTORS_written_in(interface, record, accessors, arguments)                           \
  std::shared_ptr<const interface> new##interface##WrittenIn(                                                        \
      std::string document, std::string file VORLANE_CF_EACH(VORLANE_CF_ARGUMENT_PARAM, arguments),                  \
      std::vector<std::string> segments) {                                                                           \
    return std::make_shared<const record>(newProvenanceIn(std::move(document), std::move(file), std::move(segments)) \
                                              VORLANE_CF_EACH(VORLANE_CF_FIELD_ARG, accessors));                     \
  }
#define VORLANE_CF_DEFINE_CONSTRUCTORS_plain_and_written_in(interface, record, accessors, arguments) \
  VORLANE_CF_DEFINE_CONSTRUCTORS_plain(interface, record, accessors, arguments)                      \
      VORLANE_CF_DEFINE_CONSTRUCTORS_written_in(interface, record, accessors, arguments)
// The document word is both the provenance's and the kind's own coordinate `document`.
#define VORLANE_CF_DEFINE_CONSTRUCTORS_delivery(interface, record, accessors, arguments)                  \
  std::shared_ptr<const interface> new##interface(                                                        \
      std::string file, std::string document VORLANE_CF_EACH(VORLANE_CF_ARGUMENT_PARAM, arguments),       \
      std::vector<std::string> segments) {                                                                \
    provenance p = newProvenanceIn(document, std::move(file), std::move(segments));                       \
    return std::make_shared<const record>(std::move(p) VORLANE_CF_EACH(VORLANE_CF_FIELD_ARG, accessors)); \
  }

#define ENUMERATOR(...)
#define SUBJECT_KIND(interface, record, marker, accessors, form, arguments) \
  VORLANE_CF_DEFINE_CONSTRUCTORS_##form(interface, record, accessors, arguments)
#include "internal/compiler/constraint/framework.def"
#undef SUBJECT_KIND
#undef ENUMERATOR

namespace {

template <class Kind>
const Kind& kindOf(const Subject& subject, std::string_view kind) {
  const auto* k = dynamic_cast<const Kind*>(&subject);
  if (k == nullptr) Fatal(std::string("constraint: the registry read a subject that is not a ") + std::string(kind));
  return *k;
}

const std::string& valueAt(const std::vector<std::string>& values, size_t i) {
  if (i >= values.size()) Fatal("constraint: the registry was given fewer coordinate values than the kind has");
  return values[i];
}

}  // namespace

#define VORLANE_CF_REGISTRY_ACCESSOR(pair) VORLANE_CF_REGISTRY_ACCESSOR_ pair
#define VORLANE_CF_REGISTRY_ACCESSOR_(name, field) \
  kindAccessor{#name, #field,                      \
               [](const Subject& s) -> const std::string& { return kindOf<kindType>(s, kindName).name(); }},
#define VORLANE_CF_REGISTRY_LOCAL(pair) VORLANE_CF_REGISTRY_LOCAL_ pair
#define VORLANE_CF_REGISTRY_LOCAL_(name, field) [[maybe_unused]] std::string field = valueAt(values, next++);
#define VORLANE_CF_REGISTRY_FIELD(pair) VORLANE_CF_REGISTRY_FIELD_ pair
#define VORLANE_CF_REGISTRY_FIELD_(name, field) , field
#define VORLANE_CF_REGISTRY_ARGUMENT(field) , field

#define VORLANE_CF_REGISTRY_PLAIN(interface, accessors) \
  new##interface(file, segments VORLANE_CF_EACH(VORLANE_CF_REGISTRY_FIELD, accessors))
#define VORLANE_CF_REGISTRY_WRITTEN_IN(interface, arguments) \
  new##interface##WrittenIn(word, file VORLANE_CF_EACH(VORLANE_CF_REGISTRY_ARGUMENT, arguments), segments)

#define VORLANE_CF_REGISTRY_MAKE_plain(interface, accessors, arguments) VORLANE_CF_REGISTRY_PLAIN(interface, accessors)
#define VORLANE_CF_REGISTRY_MAKE_written_in(interface, accessors, arguments) \
  VORLANE_CF_REGISTRY_WRITTEN_IN(interface, arguments)
#define VORLANE_CF_REGISTRY_MAKE_plain_and_written_in(interface, accessors, arguments) \
  VORLANE_CF_REGISTRY_WRITTEN_IN(interface, arguments)
#define VORLANE_CF_REGISTRY_MAKE_delivery(interface, accessors, arguments) \
  new##interface(file, word VORLANE_CF_EACH(VORLANE_CF_REGISTRY_ARGUMENT, arguments), segments)

#define VORLANE_CF_REGISTRY_PLAIN_plain(interface, accessors) \
  VORLANE_CF_REGISTRY_MAKER(VORLANE_CF_REGISTRY_PLAIN(interface, accessors), accessors)
#define VORLANE_CF_REGISTRY_PLAIN_plain_and_written_in(interface, accessors) \
  VORLANE_CF_REGISTRY_MAKER(VORLANE_CF_REGISTRY_PLAIN(interface, accessors), accessors)
#define VORLANE_CF_REGISTRY_PLAIN_written_in(interface, accessors) nullptr
#define VORLANE_CF_REGISTRY_PLAIN_delivery(interface, accessors) nullptr
#define VORLANE_CF_REGISTRY_MAKER(call, accessors)                               \
  [](const std::string& file, const std::vector<std::string>& segments,          \
     const std::vector<std::string>& values) -> std::shared_ptr<const Subject> { \
    (void)values;                                                                \
    [[maybe_unused]] size_t next = 0;                                            \
    VORLANE_CF_EACH(VORLANE_CF_REGISTRY_LOCAL, accessors)                        \
    return call;                                                                 \
  }

std::vector<subjectKindEntry> subjectKindRegistry() {
  std::vector<subjectKindEntry> out;
#define ENUMERATOR(...)
#define SUBJECT_KIND(kindInterface, kindRecord, kindMarker, kindAccessors, kindForm, kindArguments)             \
  {                                                                                                             \
    using kindType = kindInterface;                                                                             \
    static constexpr std::string_view kindName = #kindInterface;                                                \
    subjectKindEntry entry;                                                                                     \
    entry.name = kindName;                                                                                      \
    entry.record = #kindRecord;                                                                                 \
    entry.marker = #kindMarker;                                                                                 \
    entry.form = #kindForm;                                                                                     \
    entry.accessors = {VORLANE_CF_EACH(VORLANE_CF_REGISTRY_ACCESSOR, kindAccessors)};                           \
    entry.make = [](const std::string& file, const std::vector<std::string>& segments, const std::string& word, \
                    const std::vector<std::string>& values) -> std::shared_ptr<const Subject> {                 \
      (void)word;                                                                                               \
      (void)values;                                                                                             \
      [[maybe_unused]] size_t next = 0;                                                                         \
      VORLANE_CF_EACH(VORLANE_CF_REGISTRY_LOCAL, kindAccessors)                                                 \
      return VORLANE_CF_REGISTRY_MAKE_##kindForm(kindInterface, kindAccessors, kindArguments);                  \
    };                                                                                                          \
    entry.makePlain = VORLANE_CF_REGISTRY_PLAIN_##kindForm(kindInterface, kindAccessors);                       \
    entry.isKind = [](const Subject& s) { return dynamic_cast<const kindType*>(&s) != nullptr; };               \
    out.push_back(std::move(entry));                                                                            \
  }
#include "internal/compiler/constraint/framework.def"
#undef SUBJECT_KIND
#undef ENUMERATOR
  return out;
}

}  // namespace vorlane::compiler::constraint
