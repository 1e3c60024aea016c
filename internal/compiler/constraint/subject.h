#pragma once

// The interface every subject kind shares: its locator, its file and the raise operations that
// turn a rule's finding into an objection placed at the subject.

#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/constraint/objection.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

struct frameworkAccess;

// The pass key of the subject interfaces: only the framework can make one, so only the
// framework's own records can construct, and so implement, a subject kind.
class SubjectKey {
 public:
  SubjectKey(const SubjectKey&) = default;
  SubjectKey& operator=(const SubjectKey&) = default;

 private:
  friend struct frameworkAccess;
  explicit SubjectKey() = default;
};

// A located coordinate a rule is asked about. Subjects are immutable; a rule may keep one as long
// as it likes.
class Subject {
 public:
  virtual ~Subject() = default;

  // "." and the authored keys that lead to the subject; empty when the place has no keys.
  virtual const std::string& Locator() const = 0;
  // An objection with the values as uncaptioned details.
  virtual Objection Raise(const Error& sentinel, const std::vector<std::string>& values = {}) const = 0;
  // As RaiseAtWith, with the values as uncaptioned details.
  virtual Objection RaiseAt(const Error& sentinel, std::string_view subPath,
                            const std::vector<std::string>& values = {}) const = 0;
  // An objection placed below the subject at the dotted sub-path, which is also its first detail.
  virtual Objection RaiseAtWith(const Error& sentinel, std::string_view subPath,
                                const std::vector<DetailValue>& details = {}) const = 0;
  virtual Objection RaiseWith(const Error& sentinel, const std::vector<DetailValue>& details = {}) const = 0;
  virtual Objection RaiseWithAdvice(const Error& sentinel, std::string_view advice,
                                    const std::vector<DetailValue>& details = {}) const = 0;
  virtual const std::string& SourceFile() const = 0;

 protected:
  explicit Subject(SubjectKey) {}
  Subject(const Subject&) = default;
  Subject& operator=(const Subject&) = default;

 private:
  virtual void sealed() const = 0;
};

}  // namespace vorlane::compiler::constraint
