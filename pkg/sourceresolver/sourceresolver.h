#pragma once

// The one door through which an authored source (a Helm chart, a Compose document, a git
// repository, an OCI module artifact) is fetched into the workspace cache: a request names its
// kind, the adapter registered for that kind at start-up fetches it, and every fetch failure is
// wrapped the one way that carries a registered condition, the request's coordinates, the cause's
// text and a remedy naming the command to run.

#include <memory>
#include <shared_mutex>
#include <map>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "pkg/sourceresolver/netrc/netrc.h"
#include "pkg/types/any.h"
#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/os/context.h"

namespace vorlane::sourceresolver {

// Registers source-adapter-not-registered (E0359) and makes the process's dispatcher; part of the
// start-up list.
void Init();
const errors::Identity& ErrSourceAdapterNotRegistered();

// One fetch, passed by value: an adapter never changes the caller's copy.
struct SourceSpec {
  std::string Kind;
  std::string URL;      // an https URL, an oci:// reference or a git clone URL, as authored
  std::string Version;  // as authored: a chart version or constraint, an OCI tag or sha256 digest
  std::string Chart;
  std::string ModuleSubdir;
  std::string Ref;  // git; empty means HEAD
  std::string WorkspaceRoot;
  std::string CacheDir;
  types::Any OriginalSource;  // carried into the result unchanged
  // The egress client every network request goes through; absent: no network is allowed.
  std::shared_ptr<http::Client> Client;
  // Where http and https credentials are looked up; absent: none.
  std::shared_ptr<const netrc::Source> Netrc;
};

// What an adapter fetched; owned by the caller.
struct ResolvedSource {
  std::string Kind;
  std::string URL;
  std::string Chart;
  std::string ModuleSubdir;
  std::string PinnedVersion;  // git: the 40-digit commit; every other kind: the request's Version
  std::string Digest;         // sha256: of the bytes written as the slot's blob
  std::string ResolvedURL;
  std::string ManifestDigest;
  std::string Mediatype;
  std::string CachePath;
  std::string ExtractedPath;
  types::Any OriginalSource;
};

// The fetcher of one source kind.
class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual std::string Kind() const = 0;
  virtual Result<ResolvedSource> Resolve(const os::Context& ctx, SourceSpec spec) const = 0;
};

// A map from kind to adapter under a reader-writer lock held only to register and to look up.
class Dispatcher {
 public:
  // Refuses a null adapter and a kind already registered (the first stays).
  Error Register(std::shared_ptr<const Adapter> adapter);
  // The adapter's answer unchanged; a context already ended or a kind nobody serves fails.
  Result<ResolvedSource> Resolve(const os::Context& ctx, const SourceSpec& spec) const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, std::shared_ptr<const Adapter>, std::less<>> adapters_;  // guarded by mu_
};

// The process's dispatcher, made during start-up.
Dispatcher& defaultDispatcher();
// Registers with the process's dispatcher; a refusal stops the program. Adapters call it from
// their start-up, once per kind.
void Register(std::shared_ptr<const Adapter> adapter);
// Fetches through the process's dispatcher.
Result<ResolvedSource> Resolve(const os::Context& ctx, const SourceSpec& spec);

// The failure every adapter returns for a fetch. The cause's text is kept, the cause itself is
// not in the chain; a cancelled or expired context keeps the context's error and drops the
// condition and the remedy. condition may be empty.
Error Wrap(const Error& condition, const Error& cause, const SourceSpec& spec);
// A failure of the OCI registry client, classified into a fetch condition and wrapped.
Error WrapOCIPull(const Error& err, const SourceSpec& spec);
// The remedy sentence Wrap appends, or empty.
std::string remediationFor(const Error& condition, const SourceSpec& spec);

}  // namespace vorlane::sourceresolver
