#include "platform/archive/libarchive_api.h"

#include "platform/base/fmt.h"
#include "platform/os/dynlib.h"

namespace vorlane::archive {

Result<LibarchiveApi> LoadLibarchiveApi(std::string_view soname) {
  auto lib = os::DynamicLibrary::Open(soname);
  if (!lib) return std::unexpected(lib.error());
  LibarchiveApi api;
#define VORLANE_LIBARCHIVE_BIND(name)                                  \
  if (auto p = lib->Symbol("archive_" #name); !p) {                    \
    return std::unexpected(p.error());                                 \
  } else {                                                             \
    api.name = reinterpret_cast<decltype(api.name)>(*p);               \
  }
  VORLANE_LIBARCHIVE_FUNCTIONS(VORLANE_LIBARCHIVE_BIND)
#undef VORLANE_LIBARCHIVE_BIND
  return api;
}

Result<const LibarchiveApi*> Libarchive() {
  static const Result<LibarchiveApi> api = []() -> Result<LibarchiveApi> {
    auto a = LoadLibarchiveApi(kLibarchiveLibrary);
    if (!a) return std::unexpected(Errorf("tar: libarchive is not available: %w", a.error()));
    return a;
  }();
  if (!api) return std::unexpected(api.error());
  return &*api;
}

}  // namespace vorlane::archive
