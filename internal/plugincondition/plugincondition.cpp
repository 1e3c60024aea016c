#include "internal/plugincondition/plugincondition.h"

#include <array>
#include <string_view>

namespace vorlane::plugincondition {

namespace {

enum which { kExpress, kRequired, kCollision, kRepresent, kUnclassified, kCount };

std::array<errors::Identity, kCount>& ids() {
  static std::array<errors::Identity, kCount> all;
  return all;
}

const errors::Identity& get(which w, std::string_view code) {
  const errors::Identity& id = ids()[w];
  if (!id) Fatal(std::string("plugincondition: ") + std::string(code) + " used before start-up registered it");
  return id;
}

// Every one of these rules is decided inside the guest, where no view of a compilation reaches.
constexpr std::string_view kNoView =
    " The rule runs where no view of a compilation reaches, so there is no view for the rule dispatch to invoke a "
    "rule over.";

}  // namespace

void Init() {
  auto& all = ids();
  all[kExpress] = errors::Register(
      "plugin-cannot-express-input", "a plugin has no expression for a construct this build declares", "E0288", "", 2,
      std::string("A guest plugin decides whether it can express a construct, inside its own module and over the "
                  "input the host handed it, and the host's plugin socket raises the condition on the failure that "
                  "guest returned.") +
          std::string(kNoView));
  all[kRequired] = errors::Register(
      "plugin-required-input-unresolved", "a plugin could not resolve something it requires to exactly one value",
      "E0289", "", 2,
      std::string("A guest plugin resolves what it requires, inside its own module and over the input the host "
                  "handed it, and the host's plugin socket raises the condition on the failure that guest returned.") +
          std::string(kNoView));
  all[kCollision] = errors::Register(
      "plugin-output-name-collision", "two things a plugin produced occupy one name in its output", "E0290", "", 2,
      "A guest plugin names the things it produces, inside its own module, and discovers the collision there; the "
      "host's plugin socket raises the condition on the failure that guest returned. The rule runs over the "
      "plugin's own output where no view of a compilation reaches, so there is no view for the rule dispatch to "
      "invoke a rule over.");
  all[kRepresent] = errors::Register(
      "plugin-value-not-representable", "a plugin has no representation for a value it was given", "E0291", "", 2,
      std::string("A guest plugin decides whether a value it was given can be represented, inside its own module, "
                  "and the host's plugin socket raises the condition on the failure that guest returned.") +
          std::string(kNoView));
  all[kUnclassified] = errors::Register(
      "plugin-failure-unclassified", "a plugin reported a failure that none of the declared kinds names", "E0292", "",
      2,
      std::string("A guest plugin decides that its failure fits none of the declared kinds, inside its own module, "
                  "and the host's plugin socket raises the condition on the failure that guest returned.") +
          std::string(kNoView));
}

const errors::Identity& ErrCannotExpressInput() { return get(kExpress, "plugin-cannot-express-input"); }
const errors::Identity& ErrRequiredInputUnresolved() { return get(kRequired, "plugin-required-input-unresolved"); }
const errors::Identity& ErrOutputNameCollision() { return get(kCollision, "plugin-output-name-collision"); }
const errors::Identity& ErrValueNotRepresentable() { return get(kRepresent, "plugin-value-not-representable"); }
const errors::Identity& ErrFailureUnclassified() { return get(kUnclassified, "plugin-failure-unclassified"); }

}  // namespace vorlane::plugincondition
