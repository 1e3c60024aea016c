#include <algorithm>

#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/oci/registry_busy_internal.h"
#include "platform/http/errors.h"
#include "platform/ocidist/errors.h"
#include "platform/os/context.h"
#include "platform/os/errors.h"
#include "platform/os/io.h"

namespace vorlane::oci {

namespace {

bool holds(const Error& err, const errors::Slot& slot) { return Is(err, Error(slot.Get())); }

bool cancelled(const Error& err) { return Is(err, os::Canceled()); }

const ocidist::ErrorResponse* errorAnswer(const Error& err) { return As<ocidist::ErrorResponse>(err); }

bool unexpectedEnd(const Error& err) { return Is(err, os::ErrUnexpectedEOF()); }

}  // namespace

bool anyNode(const Error& err, const std::function<bool(const ErrorNode&)>& pred) {
  if (!err) return false;
  const ErrorNode* node = err.Node();
  if (pred(*node)) return true;
  if (const ErrorNode* standIn = node->AsStandIn(); standIn != nullptr && pred(*standIn)) return true;
  const Unwrapped u = node->Unwrap();
  for (const Error& cause : u.causes()) {
    if (anyNode(cause, pred)) return true;
  }
  return false;
}

bool connectionReset(const Error& err) {
  const std::vector<int>& codes = connectionResetErrors();
  return anyNode(err, [&](const ErrorNode& n) {
    const auto* e = dynamic_cast<const os::Errno*>(&n);
    return e != nullptr && std::find(codes.begin(), codes.end(), e->Code()) != codes.end();
  });
}

bool Unreachable(const Error& err) {
  if (!err || cancelled(err)) return false;
  if (As<http::DNSError>(err) != nullptr) return true;
  if (anyNode(err, [](const ErrorNode& n) {
        const auto* op = dynamic_cast<const http::OpError*>(&n);
        return op != nullptr && (op->Op == "dial" || op->Op == "proxyconnect" || op->Op == "remote error");
      })) {
    return true;
  }
  return As<http::CertificateVerificationError>(err) != nullptr || As<http::RecordHeaderError>(err) != nullptr;
}

bool ServerError(const Error& err) {
  const ocidist::ErrorResponse* answer = errorAnswer(err);
  return answer != nullptr && answer->StatusCode >= 500;
}

bool Interrupted(const Error& err) {
  if (!err || cancelled(err)) return false;
  return unexpectedEnd(err) || connectionReset(err);
}

std::string RemediationNaming(const Error& err, std::string_view host, std::string_view rerun,
                              std::string_view repair) {
  if (!err) return "";
  const std::string r = host.empty() ? std::string("<registry>") : std::string(host);
  const std::string again(rerun);
  if (holds(err, errFetchNotFound)) {
    return "remediation: verify the URL and version are correct; for cache misses with offline mode set, disable "
           "offline or rerun " +
           again;
  }
  if (holds(err, errFetchUnauthorized)) {
    return "remediation: vorlane login " + r + " (or docker login " + r + ") before re-running " + again;
  }
  if (holds(err, errFetchNetworkUnreachable)) {
    return "remediation: check network connectivity to " + r + "; corporate proxies typically need HTTPS_PROXY exported";
  }
  if (holds(err, errFetchServerError)) {
    return "remediation: the registry " + r + " failed; run " + again +
           " again once it is back, and ask its operator if it keeps failing";
  }
  if (holds(err, errFetchInterrupted)) {
    return "remediation: run " + again + " again; if the transfer keeps breaking off, check the connection to " + r +
           " and any proxy or gateway between";
  }
  if (holds(err, errFetchIntegrity) || holds(err, errCachedManifestIntegrity)) {
    return "remediation: run " + std::string(repair);
  }
  return "";
}

bool timedOut(const Error& err) { return http::IsTimeout(err); }

bool isUnauthorized(const Error& err) {
  if (Is(err, ocidist::ErrBasicCredentialNotFound())) return true;
  const ocidist::ErrorResponse* answer = errorAnswer(err);
  return answer != nullptr && (answer->StatusCode == 401 || answer->StatusCode == 403);
}

bool IsTransientRegistryError(const Error& err) {
  if (!err) return false;
  if (holds(err, errImmutableTagConflict) || holds(err, errFetchUnauthorized) || isUnauthorized(err)) return false;
  if (cancelled(err)) return false;
  // The gate has already spent the whole too-busy wait on it.
  if (holds(err, errRegistryTooBusy)) return false;
  if (const ocidist::ErrorResponse* answer = errorAnswer(err)) {
    if (answer->StatusCode >= 500 || answer->StatusCode == 408) return true;
  }
  return timedOut(err) || connectionReset(err) || unexpectedEnd(err);
}

std::string ReadFailureKind(const Error& err) {
  if (!err) return "";
  if (holds(err, errRegistryTooBusy)) return "the registry kept asking to slow down";
  if (const ocidist::ErrorResponse* answer = errorAnswer(err)) return "the registry answered " + statusWords(answer->StatusCode);
  if (connectionReset(err)) return "the connection was reset";
  if (unexpectedEnd(err)) return "the answer was cut short";
  if (timedOut(err)) return "the read timed out";
  return "";
}

}  // namespace vorlane::oci
