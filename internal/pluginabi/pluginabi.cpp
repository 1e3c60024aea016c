#include "internal/pluginabi/pluginabi.h"

#include <array>

namespace vorlane::pluginabi {

namespace {

// The host speaks v1beta1; its refusal of anything else is worded by the plug-in host.
constexpr std::array<std::string_view, 1> kRetired = {"v1alpha1"};

errors::Identity& retiredABIVersion() {
  static errors::Identity id;
  return id;
}

}  // namespace

void Init() {
  retiredABIVersion() = errors::Register("retired-abi-version",
                                         "a plugin declares a plugin ABI version this compiler no longer speaks",
                                         "E0374", "", 1, "");
}

const errors::Identity& ErrRetiredABIVersion() {
  const errors::Identity& id = retiredABIVersion();
  if (!id) Fatal("pluginabi: retired-abi-version used before start-up registered it");
  return id;
}

bool IsRetired(std::string_view version) {
  for (std::string_view r : kRetired) {
    if (r == version) return true;
  }
  return false;
}

}  // namespace vorlane::pluginabi
