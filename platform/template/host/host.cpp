#include "platform/template/host/host.h"

#include "platform/template/host/host_internal.h"
#include "platform/template/lib.h"
#include "platform/template/lib_names.h"

namespace vorlane::tmpl {

FuncMap HostLibraryFuncs(const os::Location& local) {
  FuncMap m;
  host::AddDateFuncs(m, local);
  host::AddCryptoFuncs(m);
  host::AddRandomFuncs(m);
  host::AddEnvFuncs(m);
  return m;
}

FuncMap FullLibraryFuncs(const os::Location& local) {
  FuncMap m = LibraryFuncs();
  host::AddDurationRoundOfTime(m);
  m.merge(HostLibraryFuncs(local));
  return m;
}

FuncMap HermeticFullLibraryFuncs() { return HermeticOnly(FullLibraryFuncs(os::Location::UTC())); }

}  // namespace vorlane::tmpl
