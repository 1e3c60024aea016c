#include "pkg/pathscope/hostpath.h"

#include "internal/windowshost/windowshost.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::pathscope::host {

namespace fp = os::filepath;
namespace wp = os::winpath;

char Separator() { return windowshost::Running() ? wp::kSeparator : fp::kSeparator; }

std::string Clean(std::string_view p) { return windowshost::Running() ? wp::Clean(p) : fp::Clean(p); }

std::string Join(std::string_view a, std::string_view b) {
  return windowshost::Running() ? wp::Join({a, b}) : fp::Join({a, b});
}

std::string Join(std::initializer_list<std::string_view> elems) {
  return windowshost::Running() ? wp::Join(elems) : fp::Join(elems);
}

std::string Dir(std::string_view p) { return windowshost::Running() ? wp::Dir(p) : fp::Dir(p); }

std::string Base(std::string_view p) { return windowshost::Running() ? wp::Base(p) : fp::Base(p); }

std::string Ext(std::string_view p) { return windowshost::Running() ? wp::Ext(p) : fp::Ext(p); }

bool IsAbs(std::string_view p) { return windowshost::Running() ? wp::IsAbs(p) : fp::IsAbs(p); }

std::string VolumeName(std::string_view p) {
  return windowshost::Running() ? wp::VolumeName(p) : fp::VolumeName(p);
}

std::string ToSlash(std::string_view p) { return windowshost::Running() ? wp::ToSlash(p) : std::string(p); }

std::string FromSlash(std::string_view p) { return windowshost::Running() ? wp::FromSlash(p) : std::string(p); }

Result<std::string> Rel(std::string_view base, std::string_view target) {
  return windowshost::Running() ? wp::Rel(base, target) : fp::Rel(base, target);
}

Result<std::string> Abs(std::string_view p) {
  if (!windowshost::Running()) return fp::Abs(p);
  if (wp::IsAbs(p)) return wp::Clean(p);
  auto wd = os::Getwd();
  if (!wd) return std::unexpected(wd.error());
  return wp::Join({*wd, p});
}

std::string AbsOrClean(std::string_view p) {
  auto a = Abs(p);
  return a ? *a : Clean(p);
}

}  // namespace vorlane::pathscope::host
