#include "pkg/pluginpath/forms.h"
#include "pkg/pluginpath/resolver.h"
#include "pkg/readscope/readscope.h"
#include "platform/base/fmt.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::pluginpath {

namespace {

std::string besideEntity(const ColocatedDir& dir, std::string_view reference) {
  return os::filepath::Join({dir.Dir, pluginLeaf(reference)});
}

}  // namespace

bool ColocatedDir::HoldsModule(std::string_view reference) const {
  if (Dir.empty()) return false;
  const std::string path = besideEntity(*this, reference);
  if (readscope::CheckBesideEntityRead(Root, path)) return true;
  return static_cast<bool>(os::Stat(path));
}

Result<std::optional<Bytes>> Resolver::readColocated(std::string_view reference) const {
  auto entry = colocatedDirs.find(std::string(reference));
  if (entry == colocatedDirs.end() || entry->second.Dir.empty()) return std::optional<Bytes>();
  const std::string path = besideEntity(entry->second, reference);
  // Nothing is read through a link that leaves the catalog directory.
  if (Error refused = readscope::CheckBesideEntityRead(entry->second.Root, path)) return std::unexpected(refused);
  Result<Bytes> bytes = os::ReadFile(path);
  if (bytes) return std::optional<Bytes>(std::move(*bytes));
  if (Is(bytes.error(), os::ErrNotExist())) return std::optional<Bytes>();
  return std::unexpected(Errorf("read colocated plugin %q at %s: %w", reference, path, bytes.error()));
}

}  // namespace vorlane::pluginpath
