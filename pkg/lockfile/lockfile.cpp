#include "pkg/lockfile/lockfile.h"

#include "internal/windowshost/windowshost.h"
#include "pkg/errors/slot.h"
#include "pkg/types/untyped.h"
#include "platform/record/yaml.h"

namespace vorlane::lockfile {

namespace {

constinit errors::Slot kInvalid("lockfile", "lockfile-invalid");
constinit errors::Slot kSignatureNotRecorded("lockfile", "signature-not-recorded");
constinit errors::Slot kDrift("lockfile", "lockfile-drift");

}  // namespace

std::string PathFor(std::string_view releasePath) {
  const bool windows = windowshost::Running();
  size_t dot = releasePath.rfind('.');
  bool hasExtension = dot != std::string_view::npos;
  if (hasExtension) {
    std::string_view after = releasePath.substr(dot);
    if (after.find('/') != std::string_view::npos || (windows && after.find('\\') != std::string_view::npos)) {
      hasExtension = false;
    }
  }
  if (hasExtension) {
    std::string_view ext = releasePath.substr(dot);
    if (ext == ".yaml" || ext == ".yml") return std::string(releasePath.substr(0, dot)) + ".lock";
  }
  return std::string(releasePath) + ".lock";
}

void Init() {
  kInvalid.Register("lockfile: file failed schema validation", "E0131", "", 4,
                    "A lockfile failed structural validation as it was loaded. The file is opened and validated as "
                    "one operation, and the machine writes it rather than an author, so what it reports is a load "
                    "that could not produce a lockfile.");
  kSignatureNotRecorded.Register(
      "signing: no verified signature is recorded for an artifact that requires one", "E0331", "", 4,
      "A lockfile row, or a verdict plugin's entry in the record beside the lockfile, for an artifact acquired from "
      "a registry records no verified signature while the trust configuration requires one for it. It reports a "
      "verification fact that is absent from the record the build reads rather than a rule over authored content.");
  kDrift.Register("lockfile: out of date; it no longer matches what its Release resolves to", "E0130", "", 3,
                  "Composing a build's inputs evaluates the rule, as a lockfile that already existed is held to the "
                  "closure just computed, across every axis it pins. The walk pins what a Release reaches rather "
                  "than compiling it, so no declared stage of a compilation holds either side of that comparison.");
}

const errors::Identity& ErrLockfileInvalid() { return kInvalid.Get(); }
const errors::Identity& ErrSignatureNotRecorded() { return kSignatureNotRecorded.Get(); }
const errors::Identity& ErrLockfileDrift() { return kDrift.Get(); }

Error SettingsCodec::UnmarshalYAML(const yaml::Node& n, types::PlainMap& out) {
  types::Any v;
  if (Error err = types::UntypedCodec::UnmarshalYAML(n, v)) return err;
  if (types::PlainMap* m = v.As<types::PlainMap>()) {
    out = std::move(*m);
    return nullptr;
  }
  return Errorf("line %d: mutator settings must be a mapping", n.line);
}

Result<yaml::NodePtr> SettingsCodec::MarshalYAML(const types::PlainMap& m) {
  return types::UntypedCodec::MarshalYAML(types::Any(m));
}

}  // namespace vorlane::lockfile
