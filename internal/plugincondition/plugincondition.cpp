#include "internal/plugincondition/plugincondition.h"

#include <string_view>

#include "pkg/errors/slot.h"

namespace vorlane::plugincondition {

namespace {

constinit errors::Slot kExpress("plugincondition", "plugin-cannot-express-input");
constinit errors::Slot kRequired("plugincondition", "plugin-required-input-unresolved");
constinit errors::Slot kCollision("plugincondition", "plugin-output-name-collision");
constinit errors::Slot kRepresent("plugincondition", "plugin-value-not-representable");
constinit errors::Slot kUnclassified("plugincondition", "plugin-failure-unclassified");

// Every one of these rules is decided inside the guest, where no view of a compilation reaches.
constexpr std::string_view kNoView =
    " The rule runs where no view of a compilation reaches, so there is no view for the rule dispatch to invoke a "
    "rule over.";

}  // namespace

void Init() {
  kExpress.Register("a plugin has no expression for a construct this build declares", "E0288", "", 2,
      std::string("A guest plugin decides whether it can express a construct, inside its own module and over the "
                  "input the host handed it, and the host's plugin socket raises the condition on the failure that "
                  "guest returned.") +
          std::string(kNoView));
  kRequired.Register("a plugin could not resolve something it requires to exactly one value",
      "E0289", "", 2,
      std::string("A guest plugin resolves what it requires, inside its own module and over the input the host "
                  "handed it, and the host's plugin socket raises the condition on the failure that guest returned.") +
          std::string(kNoView));
  kCollision.Register("two things a plugin produced occupy one name in its output", "E0290", "", 2,
      "A guest plugin names the things it produces, inside its own module, and discovers the collision there; the "
      "host's plugin socket raises the condition on the failure that guest returned. The rule runs over the "
      "plugin's own output where no view of a compilation reaches, so there is no view for the rule dispatch to "
      "invoke a rule over.");
  kRepresent.Register("a plugin has no representation for a value it was given", "E0291", "", 2,
      std::string("A guest plugin decides whether a value it was given can be represented, inside its own module, "
                  "and the host's plugin socket raises the condition on the failure that guest returned.") +
          std::string(kNoView));
  kUnclassified.Register("a plugin reported a failure that none of the declared kinds names", "E0292", "",
      2,
      std::string("A guest plugin decides that its failure fits none of the declared kinds, inside its own module, "
                  "and the host's plugin socket raises the condition on the failure that guest returned.") +
          std::string(kNoView));
}

const errors::Identity& ErrPluginCannotExpressInput() { return kExpress.Get(); }
const errors::Identity& ErrPluginRequiredInputUnresolved() { return kRequired.Get(); }
const errors::Identity& ErrPluginOutputNameCollision() { return kCollision.Get(); }
const errors::Identity& ErrPluginValueNotRepresentable() { return kRepresent.Get(); }
const errors::Identity& ErrPluginFailureUnclassified() { return kUnclassified.Get(); }

}  // namespace vorlane::plugincondition
