#pragma once

// Credentials for the http and https hosts authored sources name, from the user's netrc file: so
// that no credential has to be written into an authored document. The file is found the way the
// user's platform expects, read with a strict grammar that reports the line of every fault, warned
// about once per path when other users can read it, and asked which entry applies to a URL.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/os/io.h"

namespace vorlane::sourceresolver::netrc {

// Registers netrc-file-unreadable (E0360) and source-url-carries-credential (E0361); part of the
// start-up list.
void Init();
const errors::Identity& ErrFileUnreadable();
const errors::Identity& ErrSourceURLCarriesCredential();

struct Credential {
  std::string Login;
  std::string Password;
  friend bool operator==(const Credential&, const Credential&) = default;
};

// One entry of the file; empty text means the item was not given.
struct entry {
  std::string machine;
  bool isDefault = false;
  std::string login;
  std::string password;
  friend bool operator==(const entry&, const entry&) = default;
};

// The parsed file, entries in file order; empty for a missing file.
class File {
 public:
  File() = default;
  explicit File(std::vector<entry> entries) : entries_(std::move(entries)) {}
  const std::vector<entry>& Entries() const { return entries_; }
  // The credential that applies to the URL: none for a URL that carries its own credential or has
  // no http or https host, else the first machine entry of the host (case ignored), or the first
  // default entry when no machine matches; an entry lacking its login or password gives none.
  std::optional<Credential> ForURL(std::string_view url) const;

 private:
  std::vector<entry> entries_;
};

// A variable's value; unset and empty are the same.
using EnvLookup = std::function<std::string(std::string_view)>;
using PathFunc = std::function<std::optional<std::string>()>;

// Where the netrc file is found. Immutable once built; shared by reference.
class Source {
 public:
  // osName is "windows" on Windows; warnings may be null (no permission warning).
  Source(PathFunc path, std::string osName, std::shared_ptr<os::Writer> warnings)
      : path_(std::move(path)), osName_(std::move(osName)), warnings_(std::move(warnings)) {}
  // The path lookupPath gives for the OS over the environment, asked afresh on every call.
  static Source ForEnvironment(std::string osName, EnvLookup env, std::shared_ptr<os::Writer> warnings);

  // The path operation's answer; nothing when there is none.
  std::optional<std::string> Path() const;
  const std::string& OSName() const { return osName_; }
  // The file's entries; an empty File when there is no path or no file there. A fault is an
  // error that names the file (and the line) and tests as netrc-file-unreadable.
  Result<File> Load() const;

 private:
  PathFunc path_;
  std::string osName_;
  std::shared_ptr<os::Writer> warnings_;
};

// The process's source: its environment, the build's OS, warnings to standard error.
std::shared_ptr<const Source> FromEnvironment();

// The URL's host (no port, no IPv6 brackets) and whether the URL carries its own credential: any
// user information for http and https (case ignored), a password for every other scheme.
std::pair<std::string, bool> URLCredential(std::string_view url);
// The host a netrc entry is matched against: only http and https URLs have one.
std::optional<std::string> HostFor(std::string_view url);

// NETRC when set, else _netrc (when it exists) or .netrc under USERPROFILE on Windows, else .netrc
// under HOME.
std::optional<std::string> lookupPath(std::string_view osName, const EnvLookup& env,
                                      const std::function<bool(const std::string&)>& exists);
// True unless a status query says the path does not exist.
bool fileExists(const std::string& path);

// The entries of a netrc text; name is the file named in faults.
Result<File> parse(std::string_view name, std::string_view text);

}  // namespace vorlane::sourceresolver::netrc
