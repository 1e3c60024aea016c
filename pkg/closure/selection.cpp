// Library version selection: one version per library over everything its consumers ask for (the
// highest within one major), the request that version makes of the lookup, and what a library no
// tier holds reports.

#include <algorithm>

#include "pkg/closure/conditions.h"
#include "pkg/closure/walkstate.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::closure {

namespace {

// The leading decimal digits of a component, without leading zeros ("" stands for 0), so that
// components of any length compare by value without overflow.
std::string_view leadingNumber(std::string_view component) {
  size_t end = 0;
  while (end < component.size() && component[end] >= '0' && component[end] <= '9') ++end;
  std::string_view digits = component.substr(0, end);
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

int compareNumbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

size_t componentCount(std::string_view version) { return size_t(std::count(version.begin(), version.end(), '.')) + 1; }

}  // namespace

std::string_view majorComponent(std::string_view version) { return version.substr(0, version.find('.')); }

// Not semantic-version precedence (platform/semver): consumers write versions loosely ("1.2",
// "v1.2.0"), so components compare by their leading digits alone, a missing one as 0, and a
// pre-release or build suffix is not ordered at all (1.2.0-rc.1 is above 1.2.0: its fourth
// component "1" against a missing 0).
int compareSemver(std::string_view a, std::string_view b) {
  std::vector<std::string> pa = strings::Split(a, ".");
  std::vector<std::string> pb = strings::Split(b, ".");
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    std::string_view x = i < pa.size() ? leadingNumber(pa[i]) : "";
    std::string_view y = i < pb.size() ? leadingNumber(pb[i]) : "";
    if (int c = compareNumbers(x, y)) return c;
  }
  return 0;
}

bool preferSpelling(std::string_view candidate, std::string_view chosen) {
  const size_t nc = componentCount(candidate);
  const size_t nh = componentCount(chosen);
  if (nc != nh) return nc > nh;
  return candidate < chosen;
}

std::string formatConsumerConflicts(const std::map<std::string, std::string>& seen) {
  std::vector<std::string> parts;
  parts.reserve(seen.size());
  for (const auto& [label, version] : seen) parts.push_back(Sprintf("%s wants %s", label, version));
  return strings::Join(parts, "; ");
}

Result<std::string> selectMVSVersion(std::string_view name, const std::map<std::string, std::string>& byLabel) {
  std::string chosen;
  std::map<std::string, std::string> seen;  // the labels visited with a version, for the conflict
  for (const auto& [label, version] : byLabel) {
    if (version.empty()) continue;
    seen[label] = version;
    if (chosen.empty()) {
      chosen = version;
      continue;
    }
    if (majorComponent(version) != majorComponent(chosen)) {
      return std::unexpected(Errorf("%w: library %q has consumers requiring incompatible majors: %s",
                                    Error(ErrVersionSelectionConflict()), name, formatConsumerConflicts(seen)));
    }
    const int c = compareSemver(version, chosen);
    if (c > 0 || (c == 0 && preferSpelling(version, chosen))) chosen = version;
  }
  return chosen;
}

Result<libraryRequestText> libraryRequest(std::string_view name, const pendingLibrary& lib) {
  std::map<std::string, int> perURI;
  for (const auto& [consumer, version] : lib.versionByConsumer) ++perURI[consumer.URI];
  std::map<std::string, std::string> byLabel;
  for (const auto& [consumer, version] : lib.versionByConsumer) {
    const bool shared = perURI[consumer.URI] >= 2 && !consumer.Kind.empty();
    byLabel[shared ? Sprintf("%s (%s)", consumer.URI, consumer.Kind) : consumer.URI] = version;
  }
  Result<std::string> selected = selectMVSVersion(name, byLabel);
  if (!selected) return std::unexpected(selected.error());
  libraryRequestText out;
  out.version = *selected;
  if (lib.resolution && !out.version.empty() && lib.resolution->ResolvedVersion == out.version) return out;
  out.request = out.version.empty() ? std::string(name) : Sprintf("%s:%s", name, out.version);
  out.needed = true;
  return out;
}

Error libraryNotFound(std::string_view name, std::string_view request, const Error& pinError) {
  if (!pinError) return Errorf("%w: library %q", Error(ErrUnresolvableURI()), name);
  if (const auto* held = As<HeldIdentitiesError>(pinError); held != nullptr && !held->HeldIdentities().empty()) {
    return Errorf("%w: library %q; held: %s", pinError, request, strings::Join(held->HeldIdentities(), ", "));
  }
  return Errorf("%w: library %q", pinError, request);
}

Error walkState::resolveLibraries(const os::Context& ctx, Lookup& lookup, const LibraryAxis& axis) {
  std::map<std::string, pendingLibrary>& axisLibs = libs[std::string(axis.Axis)];
  if (axisLibs.empty()) return nullptr;
  if (auto* prefetcher = dynamic_cast<RegistryPrefetcher*>(&lookup)) {
    // The dry run: the probing lookup records the registry reads; the outcomes are not kept.
    prefetcher->PrefetchRegistryReads(ctx, [&](Lookup& probe) {
      for (const auto& [name, lib] : axisLibs) {
        Result<libraryRequestText> r = libraryRequest(name, lib);
        if (!r) return;
        if (r->needed) (void)probe.ResolveLibrary(ctx, axis, r->request);
      }
    });
  }
  for (auto& [name, lib] : axisLibs) {
    Result<libraryRequestText> r = libraryRequest(name, lib);
    if (!r) return r.error();
    if (!r->needed) continue;
    Result<LibraryResolution> res = lookup.ResolveLibrary(ctx, axis, r->request);
    if (!res) return Errorf("resolve: resolve library %q: %w", name, res.error());
    if (res->NotFound) return libraryNotFound(name, r->request, res->UnsatisfiedPin);
    if (res->ResolvedVersion.empty()) res->ResolvedVersion = r->version;
    lib.resolution = std::move(*res);
  }
  return nullptr;
}

}  // namespace vorlane::closure
