#include "pkg/workspaceconfig/resolved.h"

namespace vorlane::workspaceconfig {

ResolvedWorkspace newResolvedWorkspace(detail::resolvedFields f) {
  ResolvedWorkspace w;
  w.root_ = std::move(f.root);
  w.config_ = std::move(f.config);
  w.source_ = f.source;
  w.marker_ = f.marker;
  w.files_ = std::move(f.files);
  w.warnings_ = std::move(f.warnings);
  w.configFiles_ = f.configFiles;
  w.start_ = std::move(f.start);
  w.flagRoot_ = std::move(f.flagRoot);
  w.lookup_ = std::move(f.lookup);
  w.withoutGlobal_ = f.withoutGlobal;
  w.platform_ = std::move(f.platform);
  w.flags_ = std::move(f.flags);
  w.catalogDirsFrom_ = std::move(f.catalogDirsFrom);
  return w;
}

}  // namespace vorlane::workspaceconfig
