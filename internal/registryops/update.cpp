#include "internal/registryops/update.h"

#include <mutex>
#include <optional>
#include <thread>

#include "internal/pluginfetchverify/pluginfetchverify.h"
#include "internal/registryindex/marker.h"
#include "internal/registryops/read_retry.h"
#include "pkg/deprecation/deprecation.h"
#include "pkg/egress/egress.h"
#include "pkg/egress/livetrust/livetrust.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/plugin_artifact.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/registry_busy.h"
#include "pkg/oci/remote.h"
#include "pkg/readscope/readscope.h"
#include "platform/base/fmt.h"
#include "platform/record/json.h"

namespace vorlane::registryops {
namespace {

constexpr int kDefaultConcurrency = 16;
constexpr std::string_view kDeprecationArtifactType = "application/vnd.vorlane.deprecation.v1+json";

class discardWriter final : public os::Writer {
 public:
  Error Write(std::string_view) override { return {}; }
};

// The first too-busy refusal of a walk, which stops it.
struct walkRefusal {
  std::once_flag once;
  Error err;
  os::CancelFunc cancel;
  void record(const Error& refusal) {
    std::call_once(once, [&] {
      err = refusal;
      cancel();
    });
  }
};

struct priorIndex {
  std::map<std::string, registryindex::Record> records;
  std::map<std::string, registryindex::Revalidation> revalidations;
};

struct hostWalk {
  workspaceconfig::Config config;
  workspaceconfig::RegistryConfig policy;
  std::string fingerprint;
  std::string host;
  std::shared_ptr<IndexSource> source;
  priorIndex prior;
  bool reuse = true;
  walkRefusal* tooBusy = nullptr;
};

struct repoWalk {
  registryindex::Record record;
  registryindex::Revalidation revalidation;
  bool ok = false;
  std::optional<SkippedRepo> skipped;
  std::vector<DeprecationNote> notes;
  std::string text;
};

// Buffers a repository's lines until its turn to be printed.
class bufferWriter final : public os::Writer {
 public:
  explicit bufferWriter(std::string& buf) : buf_(buf) {}
  Error Write(std::string_view data) override {
    buf_.append(data);
    return {};
  }

 private:
  std::string& buf_;
};

void skip(repoWalk& slot, std::string_view repo, std::string reason) {
  slot.text += Sprintf("  skipped %s: %s\n", repo, reason);
  slot.skipped = SkippedRepo{std::string(repo), std::move(reason)};
}

// A repository that could not be read: its earlier record survives when it was judged under the
// trust policy now in force.
void unreadable(const hostWalk& w, repoWalk& slot, std::string_view repo, const std::string& uri, const Error& err) {
  if (Is(err, oci::ErrRegistryTooBusy()) && w.tooBusy != nullptr) w.tooBusy->record(err);
  slot.notes.clear();
  slot.text.clear();
  std::string kind = oci::ReadFailureKind(err);
  std::string reason = kind.empty() ? err.Text() : kind + ": " + err.Text();
  auto rec = w.prior.records.find(uri);
  auto rev = w.prior.revalidations.find(uri);
  if (rec != w.prior.records.end() && rev != w.prior.revalidations.end() && rev->second.TrustPolicy == w.fingerprint) {
    slot.record = rec->second;
    slot.revalidation = rev->second;
    slot.ok = true;
    slot.skipped = SkippedRepo{std::string(repo), reason};
    slot.text = Sprintf("  could not read %s: %s; its earlier record is kept\n", repo, reason);
    return;
  }
  slot.ok = false;
  skip(slot, repo, reason);
}

// A read failure: absent or retired things are skipped, anything else makes the repository
// unreadable.
void readFailure(const hostWalk& w, repoWalk& slot, std::string_view repo, const std::string& uri, const Error& err) {
  if (registryindex::IsAbsent(err) || Is(err, oci::ErrRetiredMediaType())) {
    skip(slot, repo, err.Text());
    return;
  }
  unreadable(w, slot, repo, uri, err);
}

std::string annotationKey(std::string_view suffix) { return std::string(oci::kAnnotationPrefix) + std::string(suffix); }

// The catalog facets of the latest version's annotations; a labels value that does not decode
// is returned as the failure.
Error facetsFrom(registryindex::Record& rec, const std::map<std::string, std::string>& a) {
  auto get = [&](const std::string& key) -> std::string {
    auto it = a.find(key);
    return it == a.end() ? std::string() : it->second;
  };
  rec.Kind = get(annotationKey(".kind"));
  rec.Description = get("org.opencontainers.image.description");
  rec.Category = get(annotationKey(".category"));
  rec.PluginType = get(annotationKey(".plugin-type"));
  rec.Capabilities.clear();
  if (std::string caps = get(annotationKey(".capabilities")); !caps.empty()) {
    size_t start = 0;
    while (true) {
      size_t comma = caps.find(',', start);
      rec.Capabilities.push_back(caps.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  rec.Labels = nullptr;
  if (auto it = a.find(annotationKey(".labels")); it != a.end()) {
    auto labels = std::make_shared<types::OrderedMap<std::string>>();
    if (Error err = record::UnmarshalJSON(it->second, *labels)) return err;
    rec.Labels = std::move(labels);
  }
  return {};
}

const registryindex::PublishedVersion* findPublished(const registryindex::Record& rec, std::string_view version) {
  for (const auto& p : rec.Published) {
    if (p.Version == version) return &p;
  }
  return nullptr;
}

const registryindex::VersionRevalidation* findRevalidation(const registryindex::Revalidation& rev,
                                                           std::string_view version) {
  for (const auto& v : rev.Versions) {
    if (v.Version == version) return &v;
  }
  return nullptr;
}

std::string validatorOf(ReferrerRevalidator* rr, const os::Context& ctx, std::string_view repo, std::string_view digest) {
  if (rr == nullptr) return "";
  auto got = rr->ConditionalReferrers(ctx, repo, digest, "");
  return got ? got->Validator : "";
}

bool unchanged(ReferrerRevalidator* rr, const os::Context& ctx, std::string_view repo, std::string_view digest,
               std::string_view validator) {
  if (rr == nullptr || validator.empty()) return false;
  auto got = rr->ConditionalReferrers(ctx, repo, digest, validator);
  return got && got->NotModified;
}

bool signerVerificationOn(const workspaceconfig::Config& config, const workspaceconfig::RegistryConfig& policy) {
  if (!markersExamined(config, policy)) return false;
  std::string anchor = TrustOf(policy).Anchor;
  return anchor == "keyed" || anchor == "keyless";
}

struct versionFacts {
  registryindex::PublishedVersion published;
  std::optional<pullverify::Result> signature;
};

// The version's signer and publication date; the facts found come back with any failure.
std::pair<versionFacts, Error> publicationFacts(const os::Context& ctx, ocidist::ReadOnlyTarget& target,
                                                const workspaceconfig::Config& config,
                                                const workspaceconfig::RegistryConfig& policy, std::string_view version,
                                                std::string_view digest) {
  versionFacts f;
  f.published.Version = std::string(version);
  f.published.ManifestDigest = std::string(digest);
  Error signerErr;
  if (signerVerificationOn(config, policy)) {
    auto found = registryindex::FindVerifiedSigner(ctx, target, version, digest, config, policy);
    if (!found) {
      signerErr = found.error();
    } else if (*found) {
      f.signature = **found;
      f.published.Signer = std::make_shared<lockfile::VerifiedSignature>(pluginfetchverify::SignatureFact(**found));
    }
  }
  auto [date, dateErr] = registryindex::ReadPublicationDate(ctx, target, version, f.signature ? &*f.signature : nullptr);
  f.published.PublishedAt = date.At;
  f.published.PublishedAtSource = date.Source;
  if (dateErr) return {std::move(f), dateErr};
  return {std::move(f), signerErr};
}

struct markerOutcome {
  std::optional<registryindex::VersionDeprecation> deprecation;
  std::optional<DeprecationNote> note;
  bool settled = false;
};

// Judges the version's deprecation markers; the hook is told the chosen marker's digest.
std::pair<markerOutcome, Error> judgeMarkers(const os::Context& ctx, ocidist::ReadOnlyTarget& target,
                                             std::string_view repo, std::string_view version,
                                             const workspaceconfig::Config& config,
                                             const workspaceconfig::RegistryConfig& policy, os::Writer& out,
                                             const std::function<void(const std::string&)>& hook) {
  markerOutcome o;
  auto markers = oci::ListReferrers(ctx, target, version, kDeprecationArtifactType);
  if (!markers) return {std::move(o), Errorf("list deprecation markers: %w", markers.error())};
  if (markers->empty()) {
    o.settled = true;
    return {std::move(o), {}};
  }
  auto hit = registryindex::LatestMarkerFully(ctx, target, *markers);
  if (!hit) {
    (void)out.Write(Sprintf("  deprecation: %s:%s: marker present but not readable (%v); not recorded\n", repo, version,
                            hit.error()));
    o.note = DeprecationNote{std::string(repo), std::string(version), false, "", hit.error().Text()};
    return {std::move(o), registryindex::IsUnread(hit.error()) ? hit.error() : Error()};
  }
  if (hook) hook(hit->Descriptor.Digest);
  std::optional<pullverify::Result> own;
  Error ownErr;
  if (policy.PublicKey.empty() && signerVerificationOn(config, policy)) {
    auto signer = registryindex::ReadArtifactSigner(ctx, target, version, config, policy);
    if (!signer) {
      ownErr = signer.error();
    } else {
      own = *signer;
    }
  }
  auto verified = registryindex::VerifyMarkerSignature(ctx, target, hit->Descriptor.Digest, own ? &*own : nullptr,
                                                       config, policy);
  if (!verified) {
    (void)out.Write(Sprintf("  deprecation: %s:%s: marker present but not honored (%v); not recorded\n", repo, version,
                            verified.error()));
    o.note = DeprecationNote{std::string(repo), std::string(version), false, "", verified.error().Text()};
    if (registryindex::IsUnread(verified.error())) return {std::move(o), verified.error()};
    if (ownErr) return {std::move(o), Errorf("read the version's own signer: %w", ownErr)};
    return {std::move(o), {}};
  }
  std::string label = deprecation::StatedAs(hit->Marker.Severity);
  (void)out.Write(Sprintf("  deprecation: %s:%s: marker present and honored; recorded as %s\n", repo, version, label));
  o.deprecation = registryindex::VersionDeprecation{std::string(version), hit->Marker,
                                                    std::make_shared<lockfile::VerifiedSignature>(*verified)};
  o.note = DeprecationNote{std::string(repo), std::string(version), true, label, ""};
  o.settled = true;
  return {std::move(o), {}};
}

// One repository's indexing, in four steps: the prior record it may reuse, the versions listed,
// their digests and the latest's facets, and each version's publication facts and markers. A
// step that returns false has ended the repository's walk (the slot says how).
struct repoIndexing {
  const os::Context& ctx;
  const hostWalk& w;
  const std::string& repo;
  repoWalk& slot;
  std::string uri;
  std::shared_ptr<ocidist::ReadOnlyTarget> target;
  ReferrerRevalidator* rr = nullptr;
  const registryindex::Record* prior = nullptr;
  const registryindex::Revalidation* priorRev = nullptr;
  std::vector<std::string> versions, digests;
  std::string latest, latestDigest, listingDigest;
};

// The previous run's record, when it was made under the same trust policy and covers versions.
void findReusablePrior(repoIndexing& r) {
  if (!r.w.reuse) return;
  auto rec = r.w.prior.records.find(r.uri);
  auto rev = r.w.prior.revalidations.find(r.uri);
  if (rec != r.w.prior.records.end() && rev != r.w.prior.revalidations.end() &&
      rev->second.TrustPolicy == r.w.fingerprint && rec->second.CoversVersions()) {
    r.prior = &rec->second;
    r.priorRev = &rev->second;
  }
}

// The versions and the latest of them: the prior record's while the listing is unchanged.
bool listVersions(repoIndexing& r) {
  auto listing = r.w.source->ConditionalTags(r.ctx, r.repo, r.prior != nullptr ? r.prior->ListingDigest : "");
  if (!listing) {
    readFailure(r.w, r.slot, r.repo, r.uri, listing.error());
    return false;
  }
  if (listing->NotModified && r.prior != nullptr) {
    r.versions = r.prior->Versions;
    r.latest = r.prior->Version;
    r.listingDigest = listing->Validator;
    // A damaged record naming a latest version outside its own versions is read again.
    if (std::find(r.versions.begin(), r.versions.end(), r.latest) == r.versions.end()) {
      r.prior = nullptr, r.priorRev = nullptr;
    }
  }
  if (!r.versions.empty()) return true;
  std::vector<std::string> tags;
  if (listing->MorePages) {
    auto all = oci::ListTags(r.ctx, *r.target);
    if (!all) {
      readFailure(r.w, r.slot, r.repo, r.uri, all.error());
      return false;
    }
    tags = std::move(*all);
  } else {
    tags = std::move(listing->Tags);
    r.listingDigest = listing->Validator;
  }
  r.latest = oci::SelectLatestVersion(tags, false);
  if (r.latest.empty()) return false;  // nothing publishable: no record, no line
  r.versions = oci::SortedSemverTags(tags);
  return true;
}

// Each version's digest, and the record's facets from the latest's manifest (the prior record's
// while that manifest is unchanged).
bool resolveVersions(repoIndexing& r, registryindex::Record& rec) {
  for (const auto& v : r.versions) {
    auto resolved = oci::Resolve(r.ctx, *r.target, v);
    if (!resolved) {
      unreadable(r.w, r.slot, r.repo, r.uri, resolved.error());
      return false;
    }
    if (!resolved->Found) {
      skip(r.slot, r.repo, v == r.latest ? Sprintf("selected version %s no longer resolves", v)
                                          : Sprintf("version %s no longer resolves", v));
      return false;
    }
    r.digests.push_back(resolved->Digest);
    if (v == r.latest) r.latestDigest = resolved->Digest;
  }
  if (r.prior != nullptr && r.prior->ManifestDigest == r.latestDigest) {
    rec = *r.prior;
  } else {
    auto annotations = oci::FetchManifestAnnotations(r.ctx, *r.target, r.latest);
    if (!annotations) {
      readFailure(r.w, r.slot, r.repo, r.uri, annotations.error());
      return false;
    }
    if (Error err = facetsFrom(rec, annotations->Annotations.value_or(std::map<std::string, std::string>{}))) {
      skip(r.slot, r.repo, Sprintf("decoding labels of %s:%s: %v", r.repo, r.latest, err));
      return false;
    }
    r.latestDigest = annotations->Digest;
  }
  return true;
}

// Each version's publication facts and deprecation marker, the prior run's kept for a version
// whose manifest and referrers are unchanged.
bool indexVersions(repoIndexing& r, registryindex::Record& rec, registryindex::Revalidation& rev) {
  const os::Context& ctx = r.ctx;
  const std::string& repo = r.repo;
  ReferrerRevalidator* rr = r.rr;
  const bool examined = markersExamined(r.w.config, r.w.policy);
  bufferWriter out(r.slot.text);
  for (size_t i = 0; i < r.versions.size(); i++) {
    const std::string& v = r.versions[i];
    const std::string& digest = r.digests[i];
    if (r.prior != nullptr) {
      const auto* pub = findPublished(*r.prior, v);
      const auto* pv = findRevalidation(*r.priorRev, v);
      if (pub != nullptr && pub->ManifestDigest == digest && pv != nullptr && unchanged(rr, ctx, repo, digest, pv->Referrers) &&
          (pv->MarkerDigest.empty() || unchanged(rr, ctx, repo, pv->MarkerDigest, pv->MarkerReferrers))) {
        rec.Published.push_back(*pub);
        rev.Versions.push_back(*pv);
        for (const auto& d : r.prior->Deprecations) {
          if (d.Version == v) {
            rec.Deprecations.push_back(d);
            break;
          }
        }
        continue;
      }
    }
    std::string referrers = validatorOf(rr, ctx, repo, digest);
    auto [facts, err] = publicationFacts(ctx, *r.target, r.w.config, r.w.policy, v, digest);
    if (err) {
      unreadable(r.w, r.slot, repo, r.uri, Errorf("version %s: %w", v, err));
      return false;
    }
    registryindex::VersionRevalidation entry{v, "", "", ""};
    bool spoiled = referrers.empty();
    if (examined) {
      auto [outcome, markerErr] = judgeMarkers(ctx, *r.target, repo, v, r.w.config, r.w.policy, out, [&](const std::string& d) {
        entry.MarkerDigest = d;
        entry.MarkerReferrers = validatorOf(rr, ctx, repo, d);
        if (entry.MarkerReferrers.empty()) spoiled = true;
      });
      if (markerErr) {
        unreadable(r.w, r.slot, repo, r.uri, Errorf("version %s: %w", v, markerErr));
        return false;
      }
      if (outcome.note) r.slot.notes.push_back(*outcome.note);
      if (!outcome.settled) spoiled = true;
      if (outcome.deprecation) rec.Deprecations.push_back(std::move(*outcome.deprecation));
    }
    if (spoiled) {
      entry = registryindex::VersionRevalidation{v, "", "", ""};
    } else {
      entry.Referrers = referrers;
    }
    rec.Published.push_back(std::move(facts.published));
    rev.Versions.push_back(std::move(entry));
  }
  return true;
}

void indexRepo(const os::Context& ctx, const hostWalk& w, const std::string& repo, repoWalk& slot) {
  repoIndexing r{ctx, w, repo, slot, "oci://" + w.host + "/" + repo};
  auto target = w.source->Repository(repo);
  if (!target) return unreadable(w, slot, repo, r.uri, target.error());
  r.target = *target;
  r.rr = dynamic_cast<ReferrerRevalidator*>(w.source.get());

  findReusablePrior(r);
  if (!listVersions(r)) return;
  registryindex::Record rec;
  if (!resolveVersions(r, rec)) return;
  rec.URI = r.uri;
  rec.Name = repo;
  rec.Version = r.latest;
  rec.Versions = r.versions;
  rec.ManifestDigest = r.latestDigest;
  rec.ListingDigest = r.listingDigest;
  rec.Published.clear();
  rec.Deprecations.clear();
  registryindex::Revalidation rev;
  rev.TrustPolicy = w.fingerprint;
  if (!indexVersions(r, rec, rev)) return;
  slot.record = std::move(rec);
  slot.revalidation = std::move(rev);
  slot.ok = true;
}

// The network source: the registry client lists, the retrying read client reads.
class remoteIndexSource final : public IndexSource, public ReferrerRevalidator {
 public:
  remoteIndexSource(oci::RemoteRegistry registry, std::string host, std::shared_ptr<http::Client> client)
      : registry_(std::move(registry)), host_(std::move(host)), client_(std::move(client)) {}
  Error Repositories(const os::Context& ctx, std::string_view last, const PageFunc& page) override {
    return registry_->Repositories(ctx, std::string(last), [&](const std::vector<std::string>& names) { return page(names); });
  }
  Result<std::shared_ptr<ocidist::ReadOnlyTarget>> Repository(std::string_view repository) override {
    auto repo = oci::NewRemoteRepository(host_ + "/" + std::string(repository), client_);
    if (!repo) return std::unexpected(repo.error());
    return std::shared_ptr<ocidist::ReadOnlyTarget>(*repo);
  }
  Result<oci::ConditionalTags> ConditionalTags(const os::Context& ctx, std::string_view repository,
                                               std::string_view validator) override {
    return oci::ConditionalListTags(ctx, host_, repository, validator, client_);
  }
  Result<oci::ConditionalReferrers> ConditionalReferrers(const os::Context& ctx, std::string_view repository,
                                                         std::string_view digest, std::string_view validator) override {
    return oci::ConditionalListReferrers(ctx, host_, repository, digest, client_, validator);
  }

 private:
  oci::RemoteRegistry registry_;
  std::string host_;
  std::shared_ptr<http::Client> client_;
};

Result<HostIndex> buildHostIndex(const os::Context& ctx, hostWalk& w, HostUpdate& hu, os::Writer& out,
                                 const UpdateSettings& settings, int concurrency) {
  auto names = EnumerateRepositories(ctx, *w.source, "", CatalogScope);
  if (!names) return std::unexpected(names.error());
  auto walkCtx = os::WithCancel(ctx);
  walkRefusal refusal;
  refusal.cancel = walkCtx.cancel;
  w.tooBusy = &refusal;
  const int total = static_cast<int>(names->size());
  if (settings.Progress.Listed) settings.Progress.Listed(total);

  HostIndex index;
  index.Host = w.host;
  std::vector<repoWalk> slots(names->size());
  std::vector<bool> done(names->size(), false);
  std::mutex mu;
  size_t next = 0, flushed = 0;
  auto worker = [&] {
    while (true) {
      size_t i;
      {
        std::lock_guard lock(mu);
        if (next >= slots.size() || walkCtx.ctx.Err()) return;
        i = next++;
      }
      indexRepo(walkCtx.ctx, w, (*names)[i], slots[i]);
      std::lock_guard lock(mu);
      done[i] = true;
      while (flushed < slots.size() && done[flushed]) {
        repoWalk& s = slots[flushed];
        if (s.skipped) hu.Skipped.push_back(*s.skipped);
        hu.Deprecations.insert(hu.Deprecations.end(), s.notes.begin(), s.notes.end());
        if (!s.text.empty()) (void)out.Write(s.text);
        s.text.clear();
        if (s.ok) {
          index.Revalidations[s.record.URI] = s.revalidation;
          index.Records.push_back(std::move(s.record));
        }
        flushed++;
        if (settings.Progress.Walked) settings.Progress.Walked(static_cast<int>(flushed), total);
      }
    }
  };
  const int workers = std::min(total, concurrency);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (int i = 0; i < workers; i++) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  w.tooBusy = nullptr;
  if (refusal.err) {
    walkCtx.cancel();
    return std::unexpected(refusal.err);
  }
  registryindex::SortRecords(index.Records);
  walkCtx.cancel();
  return index;
}

Error updateHost(const os::Context& parent, const workspaceconfig::ResolvedWorkspace& workspace, const std::string& host,
                 const UpdateSettings& settings, const os::Time& now, os::Writer& out, HostUpdate& hu) {
  auto [counted, counter] = oci::CountAskedAgain(parent);
  struct setRetried {
    HostUpdate& hu;
    oci::askedAgainCounter& counter;
    ~setRetried() { hu.ReadsRetried = counter->load(); }
  } retried{hu, counter};
  os::Context ctx = livetrust::WithSharedRoot(counted);
  const workspaceconfig::Config config = workspace.Config();
  auto source = settings.Target ? settings.Target(host, config) : DefaultIndexTarget()(host, config);
  if (!source) return source.error();

  hostWalk w;
  w.config = config;
  w.host = host;
  w.source = *source;
  w.reuse = !settings.Upgrade;
  const std::string cacheDir = config.ResolvedArtifactCacheDir();
  auto loaded = registryindex::LoadHost(workspace.Root(), cacheDir, host);
  if (loaded) {
    for (const auto& r : loaded->Records) w.prior.records[r.URI] = r;
    if (loaded->Revalidations) w.prior.revalidations = *loaded->Revalidations;
  } else if (Is(loaded.error(), readscope::ErrReadLeadsOutOfWorkspace()) && !settings.Upgrade) {
    return loaded.error();
  }
  w.policy = config.RegistryTrustPolicy(host).first;
  w.fingerprint = registryindex::TrustPolicyFingerprint(config, w.policy);
  const int concurrency = settings.Concurrency < 1 ? kDefaultConcurrency : settings.Concurrency;
  ctx = oci::WithConcurrencyCeiling(ctx, concurrency);

  auto index = buildHostIndex(ctx, w, hu, out, settings, concurrency);
  if (!index) return index.error();
  if (Error err = stopped(ctx)) return err;
  if (Error err = WriteHostIndex(workspace.Root(), cacheDir, now.UTC(), *index, settings.FS)) return err;
  hu.Indexed = static_cast<int>(index->Records.size());
  hu.DeprecationsExamined = markersExamined(config, w.policy);
  hu.DeprecationsRecorded = 0;
  for (const auto& r : index->Records) hu.DeprecationsRecorded += static_cast<int>(r.Deprecations.size());
  if (hu.DeprecationsExamined) {
    (void)out.Write(Sprintf("Recorded %d deprecation %s from %s\n", hu.DeprecationsRecorded,
                            hu.DeprecationsRecorded == 1 ? "marker" : "markers", host));
  } else {
    (void)out.Write(Sprintf(
        "Deprecation markers not examined for %s: signature verification is disabled for this registry\n", host));
  }
  return {};
}

}  // namespace

bool markersExamined(const workspaceconfig::Config& config, const workspaceconfig::RegistryConfig& policy) {
  return !config.SkipSignatureVerification && !policy.SkipSignatureVerification;
}

IndexTargetFunc DefaultIndexTarget(NetworkTiming timing) {
  return [timing](std::string_view host, const workspaceconfig::Config& config) -> Result<std::shared_ptr<IndexSource>> {
    auto reading = retryingReadClient(config, timing.RetryPause);
    if (!reading) return std::unexpected(reading.error());
    // Gated here, so that the gate paces with this timing; the registry layer keeps a gated client.
    auto client = oci::RegistryClient(*reading, timing.Busy);
    auto registry = oci::NewRemoteRegistry(host, client);
    if (!registry) return std::unexpected(registry.error());
    return std::make_shared<remoteIndexSource>(*registry, std::string(host), client);
  };
}

std::pair<std::vector<registryindex::VersionDeprecation>, std::vector<DeprecationNote>> CollectVersionDeprecations(
    const os::Context& ctx, ocidist::ReadOnlyTarget& target, std::string_view repository,
    const std::vector<std::string>& versions, const workspaceconfig::Config& config,
    const workspaceconfig::RegistryConfig& policy, os::Writer* out) {
  std::vector<registryindex::VersionDeprecation> deps;
  std::vector<DeprecationNote> notes;
  if (!markersExamined(config, policy)) return {deps, notes};
  discardWriter discard;
  os::Writer& w = out != nullptr ? *out : discard;
  for (const auto& v : versions) {
    auto [outcome, err] = judgeMarkers(ctx, target, repository, v, config, policy, w, nullptr);
    (void)err;  // one version's failure leaves it out; the next is judged
    if (outcome.note) notes.push_back(*outcome.note);
    if (outcome.deprecation) deps.push_back(std::move(*outcome.deprecation));
  }
  return {deps, notes};
}

std::pair<UpdateReport, Error> Update(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace,
                                      os::Writer* out, UpdateSettings settings) {
  UpdateReport report;
  discardWriter discard;
  os::Writer& w = out != nullptr ? *out : discard;
  if (Error err = egress::RefuseIfOffline(&workspace, "building the registry index is a network round trip")) {
    return {report, Errorf("vorlane registry update: %w", err)};
  }
  const workspaceconfig::Config config = workspace.Config();
  std::vector<std::string> hosts;
  if (!settings.Registry.empty()) {
    auto host = config.ResolveRegistry(settings.Registry);
    if (!host) return {report, Errorf("vorlane registry update: %w", host.error())};
    hosts.push_back(*host);
  } else {
    for (const auto& e : config.Registries) hosts.push_back(e.Host);
  }
  if (hosts.empty()) {
    (void)w.Write("No registries configured.\n");
    report.NoRegistries = true;
    return {report, {}};
  }
  if (Error err = workspace.CacheWriteRefusal()) return {report, Errorf("vorlane registry update: %w", err)};
  report.IndexRoot = oci::IndexRoot(workspace.Root(), config.ResolvedArtifactCacheDir());
  if (settings.Progress.Registries) settings.Progress.Registries(hosts);
  for (size_t i = 0; i < hosts.size(); i++) {
    const std::string& host = hosts[i];
    if (Error err = stopped(ctx)) return {report, err};
    if (settings.Progress.Registry) settings.Progress.Registry(static_cast<int>(i));
    HostUpdate hu;
    hu.Host = host;
    os::Time now = settings.Now ? settings.Now() : os::WallNow();
    Error err = updateHost(ctx, workspace, host, settings, now, w, hu);
    if (!err) {
      (void)w.Write(Sprintf("Indexed %d %s from %s\n", hu.Indexed, hu.Indexed == 1 ? "entity" : "entities", host));
      report.Hosts.push_back(std::move(hu));
      continue;
    }
    hu.Err = err.Text();
    hu.Unreachable = oci::Unreachable(err);
    report.Hosts.push_back(std::move(hu));
    if (Error s = stopped(ctx)) return {report, s};
    if (!settings.Registry.empty()) return {report, Errorf("vorlane registry update: %s: %w", host, err)};
    (void)w.Write(Sprintf("registry %s: %v\n", host, err));
    report.Failed.push_back(host);
  }
  if (!report.Failed.empty()) {
    return {report, Errorf("vorlane registry update: %d of %d registries failed to update", report.Failed.size(),
                           report.Hosts.size())};
  }
  return {report, {}};
}

}  // namespace vorlane::registryops
