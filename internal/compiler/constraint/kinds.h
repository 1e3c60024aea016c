#pragma once

// The subject kinds: one interface per coordinate a rule can be written against, generated from
// the rows of framework.def. Each adds to Subject the read accessors of its coordinates and a
// private marker of its own, so no kind can be taken for another even when their coordinates
// agree; the records behind them are the framework's own.

#include <string>

#include "internal/compiler/constraint/framework_macros.h"
#include "internal/compiler/constraint/subject.h"

namespace vorlane::compiler::constraint {

#define VORLANE_CF_DECLARE_ACCESSOR(pair) VORLANE_CF_DECLARE_ACCESSOR_ pair
#define VORLANE_CF_DECLARE_ACCESSOR_(name, field) virtual const std::string& name() const = 0;
#define ENUMERATOR(...)
#define SUBJECT_KIND(interface, record, marker, accessors, form, arguments) \
  class interface : public Subject {                                        \
   public:                                                                  \
    VORLANE_CF_EACH(VORLANE_CF_DECLARE_ACCESSOR, accessors)                 \
                                                                            \
   protected:                                                               \
    explicit interface(SubjectKey key) : Subject(key) {}                    \
                                                                            \
   private:                                                                 \
    virtual void marker() const = 0;                                        \
  };
#include "internal/compiler/constraint/framework.def"
#undef SUBJECT_KIND
#undef ENUMERATOR
#undef VORLANE_CF_DECLARE_ACCESSOR_
#undef VORLANE_CF_DECLARE_ACCESSOR

}  // namespace vorlane::compiler::constraint
