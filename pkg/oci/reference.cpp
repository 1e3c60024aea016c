#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/ocidist/reference.h"

namespace vorlane::oci {

std::string markerFault(std::string_view marker, std::string_view value) {
  if (value.empty()) return Sprintf("carries an empty %s", marker);
  return Sprintf("carries the %s %q", marker, value);
}

Error RepositoryOnly(std::string_view url) {
  if (url.empty()) return New("is empty");
  auto rest = strings::CutPrefix(url, "oci://");
  if (!rest.found) return New("is not an oci:// reference");
  std::string_view r = rest.after;
  if (strings::Contains(r, "?")) return New("carries a query");
  if (strings::Contains(r, "#")) return New("carries a fragment");
  if (strings::Contains(r, "//")) return New("carries an empty path segment");
  auto split = strings::Cut(r, "/");
  if (!split.found || split.before.empty() || split.after.empty()) return New("names no repository");
  std::string_view host = split.before;
  std::string_view path = split.after;
  if (auto at = strings::Cut(path, "@"); at.found) return New(markerFault("digest", at.after));
  // A port sits before the first "/", so a colon in the path can only open a tag.
  if (auto colon = strings::Cut(path, ":"); colon.found) return New(markerFault("tag", colon.after));
  if (!ocidist::IsRegistryAuthority(host)) return New("names an invalid registry");
  if (!ocidist::IsRepositoryName(path)) return New(Sprintf("names an invalid repository %q", path));
  return nullptr;
}

Error TagOrDigest(std::string_view version) {
  if (version.empty()) return New("is empty");
  if (version.starts_with("sha256:")) {
    if (sha256Digest(version)) return nullptr;
    return New(Sprintf("is the malformed digest %q", version));
  }
  if (ocidist::IsTag(version)) return nullptr;
  return New(Sprintf("is neither a tag nor a sha256 digest: %q", version));
}

}  // namespace vorlane::oci
