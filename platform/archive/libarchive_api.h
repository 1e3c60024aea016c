#pragma once

// libarchive, opened on the first tar read rather than linked: it and its own dependencies (XML,
// ICU, the compressors, ACLs) cost more to load than the rest of a short run, which mostly reads
// no tar. Its headers still give the types.

#include <archive.h>
#include <archive_entry.h>

#include <string_view>

#include "platform/base/error.h"

namespace vorlane::archive {

// The libarchive functions the tar reader calls, named without their archive_ prefix.
#define VORLANE_LIBARCHIVE_FUNCTIONS(X)                                                            \
  X(read_new) X(read_free) X(read_open) X(read_next_header) X(read_data)                          \
  X(read_support_format_tar) X(read_support_format_gnutar) X(read_support_format_empty)           \
  X(error_string) X(entry_pathname) X(entry_pathname_utf8) X(entry_hardlink)                      \
  X(entry_hardlink_utf8) X(entry_symlink) X(entry_symlink_utf8) X(entry_filetype) X(entry_mode)   \
  X(entry_size) X(entry_size_is_set)

struct LibarchiveApi {
#define VORLANE_LIBARCHIVE_MEMBER(name) decltype(&::archive_##name) name = nullptr;
  VORLANE_LIBARCHIVE_FUNCTIONS(VORLANE_LIBARCHIVE_MEMBER)
#undef VORLANE_LIBARCHIVE_MEMBER
};

// The soname the process's libarchive is opened by.
inline constexpr std::string_view kLibarchiveLibrary = "libarchive.so.13";

// Opens soname and binds every function of LibarchiveApi.
Result<LibarchiveApi> LoadLibarchiveApi(std::string_view soname);

// The process's libarchive, opened on the first call (from any thread, once); later calls give
// the same answer, the failure included.
Result<const LibarchiveApi*> Libarchive();

}  // namespace vorlane::archive
