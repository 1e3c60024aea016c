#pragma once

// The registry layer's shared words: its conditions, the media type of each publishable kind, the
// checks of an oci:// source, the classifiers that tell what kind of network or registry failure
// an error is, and the remediation line printed under one. Built once at start-up, read-only after.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::oci {

// Registers the package's conditions and builds its tables; part of the start-up list.
void Init();

// The conditions callers outside the package raise or compare.
const errors::Identity& ErrFetchNotFound();
const errors::Identity& ErrFetchIntegrity();
const errors::Identity& ErrRegistryTooBusy();
const errors::Identity& ErrSignatureBundleDigestMismatch();  // E0144
const errors::Identity& ErrSignatureForAnotherArtifact();  // E0332
const errors::Identity& ErrReferrerDiscoveryUnavailable();
const errors::Identity& ErrRetiredMediaType();
const errors::Identity& ErrFetchNetworkUnreachable();
const errors::Identity& ErrFetchServerError();
const errors::Identity& ErrFetchInterrupted();
const errors::Identity& ErrNoContentLayer();
const errors::Identity& ErrAmbiguousContentLayer();
const errors::Identity& ErrCachedManifestIntegrity();
const errors::Identity& ErrCacheLocationOutsideCache();

// Whether no connection to the registry was made at all (name resolution, dial, proxy connect,
// a TLS alert, a certificate refused, a peer that does not speak TLS); never for a cancellation.
bool Unreachable(const Error& err);
// Whether the chain holds an error answer of the registry with status 500 or more.
bool ServerError(const Error& err);
// Whether a transfer broke off (a connection reset or a stream cut short); never for a
// cancellation.
bool Interrupted(const Error& err);

// The "remediation: " line for a registry failure, or empty when the error is none of the kinds
// it knows. host may be empty; rerun is the command to run again, repair the one that repairs an
// integrity failure.
std::string RemediationNaming(const Error& err, std::string_view host, std::string_view rerun,
                              std::string_view repair);

// The checks of an OCI module source: nothing, or a bare predicate phrase ("names no repository")
// for the caller's own sentence.
Error RepositoryOnly(std::string_view url);
Error TagOrDigest(std::string_view version);

// Whether a registry failure is worth another try.
bool IsTransientRegistryError(const Error& err);
// A short phrase naming why a registry read failed ("the connection was reset"), or empty.
std::string ReadFailureKind(const Error& err);

}  // namespace vorlane::oci
