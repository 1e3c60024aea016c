#include "internal/credentialfailure/credentialfailure.h"

#include "platform/base/fmt.h"

namespace vorlane::credentialfailure {

namespace {

constexpr std::string_view kDefaultLocation =
    "the credential file (config.json in the directory DOCKER_CONFIG names, or ~/.docker/config.json when that "
    "variable is unset)";

class unreadable final : public ErrorNode {
 public:
  unreadable(std::string message, Error cause) : message_(std::move(message)), cause_(std::move(cause)) {}

  std::string Text() const override { return message_; }
  // No Unwrap on purpose: the cause may quote the file's bytes.
  bool Is(const Error& target) const override { return vorlane::Is(cause_, target); }

 private:
  std::string message_;
  Error cause_;
};

}  // namespace

Error Unreadable(std::string registryHost, std::string credentialPath, Error cause) {
  std::string where = credentialPath.empty() ? std::string(kDefaultLocation) : std::move(credentialPath);
  std::string message = Sprintf(
      "credential store: the credential for %q cannot be read from %s or the credential helper it names; what the "
      "file holds is not shown. Check that the file can be read and is valid JSON, and that its entry for that "
      "registry is well formed \u2014 `vorlane login %s` replaces the entry",
      registryHost, where, registryHost);
  return Error::Make<unreadable>(std::move(message), std::move(cause));
}

}  // namespace vorlane::credentialfailure
