#include "internal/pluginabi/pluginabi.h"

#include <array>

#include "pkg/errors/slot.h"

namespace vorlane::pluginabi {

namespace {

// The host speaks v1beta1; its refusal of anything else is worded by the plug-in host.
constexpr std::array<std::string_view, 1> kRetired = {"v1alpha1"};

constinit errors::Slot kCondition("pluginabi", "retired-abi-version");

}  // namespace

void Init() {
  kCondition.Register("a plugin declares a plugin ABI version this compiler no longer speaks",
                                         "E0374", "", 1, "");
}

const errors::Identity& ErrRetiredABIVersion() {
  return kCondition.Get();
}

bool IsRetired(std::string_view version) {
  for (std::string_view r : kRetired) {
    if (r == version) return true;
  }
  return false;
}

}  // namespace vorlane::pluginabi
