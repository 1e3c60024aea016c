#include "pkg/writescope/writescope.h"
#include "pkg/pathscope/hostpath.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::writescope {

std::string WriteTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    auto info = os::Lstat(target);
    if (!info || !info->IsSymlink()) break;
    auto link = os::Readlink(target);
    if (!link) break;
    target = pathscope::host::IsAbs(*link) ? *link : pathscope::host::Join({pathscope::host::Dir(target), *link});
  }
  return target;
}

}  // namespace vorlane::writescope
