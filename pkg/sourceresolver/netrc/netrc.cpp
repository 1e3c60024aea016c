#include "pkg/sourceresolver/netrc/netrc.h"

#include <mutex>
#include <set>

#include "internal/windowshost/windowshost.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/slot.h"
#include "pkg/sourceresolver/netrc/netrc_internal.h"
#include "platform/base/fmt.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"

namespace vorlane::sourceresolver::netrc {

namespace {

constinit errors::Slot kFileUnreadable("netrc", "netrc-file-unreadable");
constinit errors::Slot kURLCarriesCredential("netrc", "source-url-carries-credential");

constexpr std::string_view kWindows = "windows";

std::string trimSeparators(std::string dir) {
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

// The paths already warned about in this process; deciding to warn and noting the path are one
// step under the lock, so a path is warned about once however many loads race.
std::mutex warnedMu;
std::set<std::string, std::less<>> warned;  // guarded by warnedMu

bool firstWarning(const std::string& path) {
  std::lock_guard<std::mutex> lock(warnedMu);
  return warned.insert(path).second;
}

void warnIfOthersCanRead(const Source& source, os::Writer* warnings, const std::string& path) {
  if (source.OSName() == kWindows || warnings == nullptr) return;
  auto info = os::Stat(path);
  if (!info || (info->Perm & 044) == 0 || !firstWarning(path)) return;
  (void)warnings->Write(Sprintf(
      "warning: the netrc file %s can be read by other users of this machine, and it holds credentials; make it "
      "readable by its owner alone (chmod 600 %s)\n",
      path, path));
}

std::string buildOS() { return windowshost::Running() ? std::string(kWindows) : std::string("linux"); }

}  // namespace

void Init() {
  kFileUnreadable.Register("the netrc file could not be read", "E0360", "", 4,
                           "the netrc file is the user's own credential file, not an authored document");
  kURLCarriesCredential.Register("the source URL carries a credential", "E0361", "", 1, "");
}

const errors::Identity& ErrFileUnreadable() { return kFileUnreadable.Get(); }
const errors::Identity& ErrSourceURLCarriesCredential() { return kURLCarriesCredential.Get(); }

std::string unreadableError::Text() const { return message_; }
Unwrapped unreadableError::Unwrap() const { return Unwrapped::One(ErrFileUnreadable()); }

Error unreadable(std::vector<std::string> details) {
  return Error::Make<unreadableError>(errors::ComposeMessage(
      ErrFileUnreadable(), details, "Correct the file, or set NETRC to the path of another netrc file to read instead"));
}

Source Source::ForEnvironment(std::string osName, EnvLookup env, std::shared_ptr<os::Writer> warnings) {
  std::string name = osName;
  PathFunc path = [name, env = std::move(env)]() { return lookupPath(name, env, fileExists); };
  return Source(std::move(path), std::move(osName), std::move(warnings));
}

std::shared_ptr<const Source> FromEnvironment() {
  return std::make_shared<const Source>(
      Source::ForEnvironment(buildOS(), [](std::string_view key) { return os::Getenv(std::string(key)); }, os::Stderr()));
}

std::optional<std::string> Source::Path() const {
  if (!path_) return std::nullopt;
  return path_();
}

Result<File> Source::Load() const {
  std::optional<std::string> path = Path();
  if (!path) return File();
  auto text = os::ReadTextFile(*path);
  if (!text) {
    if (Is(text.error(), os::ErrNotExist())) return File();
    return std::unexpected(unreadable({"file " + *path, text.error().Text()}));
  }
  warnIfOthersCanRead(*this, warnings_.get(), *path);
  return parse(*path, *text);
}

std::optional<std::string> lookupPath(std::string_view osName, const EnvLookup& env,
                                      const std::function<bool(const std::string&)>& exists) {
  if (std::string v = env("NETRC"); !v.empty()) return v;
  if (osName == kWindows) {
    std::string profile = trimSeparators(env("USERPROFILE"));
    if (profile.empty()) return std::nullopt;
    std::string underscore = profile + "\\_netrc";
    if (exists(underscore)) return underscore;
    return profile + "\\.netrc";
  }
  std::string home = trimSeparators(env("HOME"));
  if (home.empty()) return std::nullopt;
  return home + "/.netrc";
}

bool fileExists(const std::string& path) {
  auto info = os::Stat(path);
  return info || !Is(info.error(), os::ErrNotExist());
}

}  // namespace vorlane::sourceresolver::netrc
