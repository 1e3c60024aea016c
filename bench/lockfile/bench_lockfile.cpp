// bench_lockfile: loads a generated lockfile of 10 000 entity rows and 2 000 library rows (schema
// check and typed decode), verifies it against the closure it was made from and writes its
// canonical bytes; yaml.v3 decodes the same bytes into the mirrored Go record and encodes it again
// (the lockfile oracle, timed inside itself). Both writings must be the same bytes; prints both
// times and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pkg/closure/closure.h"
#include "pkg/errors/condition.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace {

namespace lf = vorlane::lockfile;
namespace closure = vorlane::closure;
using vorlane::Sprintf;

constexpr int kEntities = 10000;
constexpr int kLibraries = 2000;  // spread over the four library sections

std::string digest(int salt, int i) { return Sprintf("sha256:%056x%08x", salt, i); }

struct Generated {
  lf::Lockfile file;
  closure::Closure current;
};

// The lockfile and the closure it records, row for row.
Generated generate() {
  Generated g;
  lf::Lockfile& f = g.file;
  closure::Closure& c = g.current;
  f.Version = 1;
  f.Release = "release-prod.yaml";
  f.GeneratedAt = "2026-12-17T03:42:12Z";
  for (int i = 0; i < kEntities; ++i) {
    lf::Entity e;
    e.Kind = std::string(closure::kEntityKinds[i % closure::kEntityKinds.size()]);
    e.URI = Sprintf("catalog/%s-%05d:1.%d.0", e.Kind, i, i % 13);
    e.ResolvedVersion = Sprintf("1.%d.0", i % 13);
    e.Digest = digest(1, i);
    if (i % 2 == 0) e.ManifestDigest = digest(2, i);
    e.ReferencedFrom = {Sprintf("aggregate.spec.subsystems.sys%d", i % 10)};
    if (i % 3 == 0) e.ReferencedFrom.push_back(Sprintf("manifest.spec.mappings.svc-%d", i));
    if (i % 4 == 0) {
      e.Signature = std::make_shared<lf::VerifiedSignature>(
          lf::VerifiedSignature{digest(3, i), "https://github.com/acme/ci", "https://token.actions.githubusercontent.com",
                                "keyless"});
    }
    if (i % 97 == 0) {
      e.Deprecation = std::make_shared<lf::DeprecationRecord>(lf::DeprecationRecord{"use the next one", "warning", nullptr});
    }
    closure::ResolvedRef r;
    r.URI = e.URI;
    r.ResolvedVersion = e.ResolvedVersion;
    r.Digest = e.Digest;
    r.ManifestDigest = e.ManifestDigest;
    r.ResolutionPath = "tier-3-pull";
    r.ReferencedFrom = e.ReferencedFrom;
    r.KindHint = e.Kind;
    c.Entities.push_back(std::move(r));
    f.Entities.push_back(std::move(e));
  }
  auto libraries = [&](auto& rows, std::vector<closure::ResolvedLibrary>& resolved, const char* prefix, int salt) {
    for (int i = 0; i < kLibraries / 4; ++i) {
      typename std::remove_reference_t<decltype(rows)>::value_type row;
      row.URI = Sprintf("%s/lib-%04d", prefix, i);
      row.ResolvedVersion = Sprintf("0.%d.%d", i % 9, i % 4);
      row.Digest = digest(salt, i);
      if (i % 3 == 0) row.ManifestDigest = digest(salt + 1, i);
      row.Consumers.push_back({Sprintf("catalog/component-%05d:1.0.0", i), {"#/schemas/Port", "#/schemas/Service"}});
      if (i % 2 == 0) row.Consumers.push_back({Sprintf("catalog/feature-%05d:1.0.0", i), {}});
      if (i % 5 == 0) {
        row.Signature = std::make_shared<lf::VerifiedSignature>(
            lf::VerifiedSignature{digest(salt + 2, i), "keyed:sha256:" + std::string(64, '4'), "", "keyed"});
      }
      resolved.push_back({row.URI, row.ResolvedVersion, row.Digest, row.ManifestDigest, "tier-3-pull"});
      rows.push_back(std::move(row));
    }
  };
  libraries(f.SchemaLibraries, c.SchemaLibraries, "schemas", 10);
  libraries(f.MappingLibraries, c.MappingLibraries, "mappings", 20);
  libraries(f.WorkloadLibraries, c.WorkloadLibraries, "workloads", 30);
  libraries(f.ArtifactLibraries, c.ArtifactLibraries, "artifacts", 40);
  for (int i = 0; i < 20; ++i) {
    lf::Plugin p;
    p.URI = Sprintf("provider/p%02d", i);
    p.ResolvedVersion = digest(50, i);
    p.Digest = digest(50, i);
    p.ManifestDigest = digest(51, i);
    p.ReferencedFrom = {p.URI + ":1.0.0"};
    closure::ResolvedRef r;
    r.URI = p.URI;
    r.ResolvedVersion = p.ResolvedVersion;
    r.Digest = p.Digest;
    r.KindHint = "plugin";
    r.ReferencedFrom = p.ReferencedFrom;
    c.Plugins.push_back(std::move(r));
    f.Plugins.push_back(std::move(p));
    f.Providers.push_back({Sprintf("cap-%02d", i), Sprintf("provider/p%02d", i)});
  }
  for (int i = 0; i < 50; ++i) {
    f.ExternalInputs.push_back({{Sprintf("node.svc-%d.locals", i)}, Sprintf("%064x", i), 1024 + i,
                                Sprintf("https://example.com/inputs/%02d.json", i)});
    lf::SourceArtifact s;
    s.Kind = "helm-https-chart";
    s.URL = "https://charts.example.com/stable";
    s.Chart = Sprintf("chart-%02d", i);
    s.PinnedVersion = Sprintf("1.%d.0", i);
    s.Digest = digest(60, i);
    s.ResolvedURL = Sprintf("https://charts.example.com/stable/chart-%02d-1.%d.0.tgz", i, i);
    s.Mediatype = "application/x-tar";
    s.ReferencedBy = {{"recipe", Sprintf("helm/chart-%02d:1.0.0", i), "spec.source", ""}};
    f.SourceArtifacts.push_back(std::move(s));
  }
  f.ReleaseDocuments = {{digest(70, 0), "release-prod.yaml"}, {digest(70, 1), "base/release.yaml"}};
  c.ReleaseDocuments = {{"release-prod.yaml", digest(70, 0)}, {"base/release.yaml", digest(70, 1)}};
  lf::MutatorAttachment m;
  m.Function = "relabel";
  m.Plugin = "governance/labeller";
  m.Role = "label-transform";
  m.Sources = {{"rule one\nrule two\n", digest(80, 0), "rules.txt"}};
  f.Mutators.push_back(std::move(m));
  f.Toolchain = std::make_shared<lf::ToolchainStamp>(
      lf::ToolchainStamp{"0.4.0", {{"provider/compose", "0.4.0"}, {"provider/helm", "0.4.0"}}});
  f.VerdictInputs.push_back({"governance/rego:1.0.0", "ir-verdict", {{digest(90, 0), "policy.rego"}}});
  return g;
}

std::string runWithInput(const std::string& cmd, const std::string& inputFile) {
  std::string out;
  if (FILE* p = popen((cmd + " < " + inputFile).c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

int main() {
  // The conditions the load, the verification and the writing can report.
  vorlane::errors::Init();
  vorlane::types::Init();
  lf::Init();
  Generated g = generate();
  auto canonical = lf::MarshalCanonical(g.file);
  if (!canonical) {
    std::fprintf(stderr, "bench_lockfile: %s\n", canonical.error().Text().c_str());
    return 1;
  }
  const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  const std::string path = dir + "/bench_lockfile.lock";
  if (vorlane::Error err = vorlane::os::WriteFile(path, *canonical, 0644)) {
    std::fprintf(stderr, "bench_lockfile: %s\n", err.Text().c_str());
    return 1;
  }

  constexpr int kRounds = 10;
  double best = 1e30, bestLoad = 0, bestVerify = 0, bestWrite = 0;
  std::string written;
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    lf::Loaded l = lf::LoadLockfile(path);
    if (l.Err) {
      std::fprintf(stderr, "bench_lockfile: %s\n", l.Err.Text().c_str());
      return 1;
    }
    auto t1 = std::chrono::steady_clock::now();
    if (vorlane::Error err = lf::Verify(*l.File, g.current)) {
      std::fprintf(stderr, "bench_lockfile: %s\n", err.Text().c_str());
      return 1;
    }
    auto t2 = std::chrono::steady_clock::now();
    auto bytes = lf::MarshalCanonical(*l.File);
    if (!bytes) {
      std::fprintf(stderr, "bench_lockfile: %s\n", bytes.error().Text().c_str());
      return 1;
    }
    auto t3 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t3 - t0).count();
    if (s < best) {
      best = s;
      bestLoad = std::chrono::duration<double>(t1 - t0).count();
      bestVerify = std::chrono::duration<double>(t2 - t1).count();
      bestWrite = std::chrono::duration<double>(t3 - t2).count();
    }
    written = std::move(*bytes);
  }
  std::printf("lockfile %.1f MB, %d entities, %d library rows: vorlane %.1f ms (load %.1f, verify %.1f, write %.1f)\n",
              double(canonical->size()) / (1 << 20), kEntities, kLibraries, 1e3 * best, 1e3 * bestLoad,
              1e3 * bestVerify, 1e3 * bestWrite);
  if (written != *canonical) {
    std::fprintf(stderr, "bench_lockfile: a load and write changed the canonical bytes\n");
    return 1;
  }

#ifdef VORLANE_LOCKFILE_ORACLE
  // The writings must agree before the times mean anything.
  const std::string theirs = runWithInput(VORLANE_LOCKFILE_ORACLE " lockfile", path);
  if (theirs != written) {
    const std::string ours = dir + "/bench_lockfile.ours.lock", go = dir + "/bench_lockfile.go.lock";
    (void)vorlane::os::WriteFile(ours, written, 0644);
    (void)vorlane::os::WriteFile(go, theirs, 0644);
    std::printf("yaml.v3: the bytes differ (%zu against our %zu); both are in %s and %s\n", theirs.size(),
                written.size(), ours.c_str(), go.c_str());
    std::remove(path.c_str());
    return 1;
  }
  const std::string timing = runWithInput(VORLANE_LOCKFILE_ORACLE " bench " + std::to_string(kRounds), path);
  std::remove(path.c_str());
  long long ns = 0, size = 0;
  if (std::sscanf(timing.c_str(), "%lld %lld", &ns, &size) != 2 || ns <= 0) {
    std::printf("yaml.v3: the oracle did not run\n");
    return 0;
  }
  const double goSeconds = static_cast<double>(ns) / 1e9;
  std::printf("yaml.v3 decode and encode: %.1f ms, the same %lld bytes\n", 1e3 * goSeconds, size);
  std::printf("ratio yaml.v3/vorlane: %.2f (above 1: faster than yaml.v3)\n", goSeconds / best);
#else
  std::remove(path.c_str());
#endif
  return 0;
}
