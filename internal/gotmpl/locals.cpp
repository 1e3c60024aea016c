// The phrases the locals checks compose their messages from.

#include "internal/gotmpl/gotmpl.h"
#include "platform/base/fmt.h"

namespace vorlane::gotmpl {

namespace locals_detail {

// The keys as ".locals.<key>", in the given order, joined by ", ".
std::string localsKeyList(std::span<const std::string> keys) {
  std::string out;
  for (const std::string& key : keys) {
    if (!out.empty()) out += ", ";
    out += ".locals." + key;
  }
  return out;
}

}  // namespace locals_detail

std::string LocalsForwardRemedy(std::string_view key, std::string_view entry) {
  if (key == entry) return "a locals entry cannot read itself; compute the value from .values and .infra directly";
  return Sprintf("define %q above %q in the locals block", key, entry);
}

std::string LocalsForwardPosition(std::string_view key, std::string_view entry) {
  if (key == entry) return Sprintf("the locals block defines %q at this entry", key);
  return Sprintf("the locals block defines %q later", key);
}

std::string LocalsReadablePhrase(std::span<const std::string> resolved) {
  if (resolved.empty()) return "no locals are resolved yet";
  return locals_detail::localsKeyList(resolved);
}

std::string LocalsDeclaredList(std::span<const std::string> declared) {
  if (declared.empty()) return "none";
  return locals_detail::localsKeyList(declared);
}

std::string LocalsDeclaredPhrase(std::span<const std::string> declared) {
  if (declared.empty()) return "no locals are declared";
  return "it declares " + locals_detail::localsKeyList(declared);
}

}  // namespace vorlane::gotmpl
