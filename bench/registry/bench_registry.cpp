// bench_registry: pushes N entity bundles (half with small layers, half with ~1 MiB layers) to a
// local docker-registry and pulls them back through the repository client (sign-in layer,
// back-pressure gate, integrity checks); then skopeo copies the same artifacts registry -> dir
// and dir -> registry, one process per artifact and direction; then a bare loop over
// platform/http sends only the minimal requests per artifact (push: POST and PUT of the layer,
// PUT of the manifest; pull: GET of the manifest and of the layer). Prints the times and ratios.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/oci/oci.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/fs.h"
#include "platform/os/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorlane::Bytes;
using vorlane::Sprintf;
namespace oci = vorlane::oci;
namespace ocidist = vorlane::ocidist;
namespace os = vorlane::os;
namespace http = vorlane::http;

constexpr int kArtifacts = 16;
const std::string kMediaType = "application/vnd.vorlane.component.v1beta1+tar+gz";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string layerFor(int i) {
  size_t size = i % 2 == 0 ? 2048 : (1 << 20);
  std::string out(size, '\0');
  uint32_t x = 2654435761u * static_cast<uint32_t>(i + 1);
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

bool skopeo(const std::vector<std::string>& args) {
  os::Command cmd;
  cmd.Program = "/usr/bin/skopeo";
  cmd.Args = {"--insecure-policy"};
  cmd.Args.insert(cmd.Args.end(), args.begin(), args.end());
  auto r = os::Run(os::Background(), cmd);
  if (!r) std::fprintf(stderr, "skopeo %s: %s\n", args[0].c_str(), r.error().Text().c_str());
  return r.has_value();
}

// The minimal requests, over the plain client.
bool barePush(http::Client& client, const std::string& host, const std::string& repo, const std::string& layer,
              const std::string& manifest, const std::string& tag) {
  const std::string base = "http://" + host + "/v2/" + repo;
  auto post = http::NewRequest(os::Background(), "POST", base + "/blobs/uploads/");
  http::SetBytesBody(*post, "");
  auto started = client.Do(*post);
  if (!started || started->StatusCode != 202) return false;
  started->Body->Close();
  auto loc = post->Url.Parse(started->Headers.Get("Location"));
  std::string sep = loc->RawQuery.empty() ? "" : "&";
  loc->RawQuery += sep + "digest=" + http::QueryEscape(ocidist::DigestOf(layer));
  auto put = http::NewRequest(os::Background(), "PUT", loc->String());
  http::SetBytesBody(*put, layer);
  auto done = client.Do(*put);
  if (!done || done->StatusCode != 201) return false;
  done->Body->Close();
  auto pm = http::NewRequest(os::Background(), "PUT", base + "/manifests/" + tag);
  pm->Headers.Set("Content-Type", std::string(ocidist::kMediaTypeImageManifest));
  http::SetBytesBody(*pm, manifest);
  auto m = client.Do(*pm);
  if (!m || m->StatusCode != 201) return false;
  m->Body->Close();
  return true;
}

bool barePull(http::Client& client, const std::string& host, const std::string& repo, const std::string& tag,
              const std::string& layerDigest) {
  const std::string base = "http://" + host + "/v2/" + repo;
  auto get = http::NewRequest(os::Background(), "GET", base + "/manifests/" + tag);
  get->Headers.Set("Accept", std::string(ocidist::kMediaTypeImageManifest));
  auto m = client.Do(*get);
  if (!m || m->StatusCode != 200) return false;
  (void)http::ReadAll(*m->Body, 4 << 20);
  m->Body->Close();
  auto blob = client.Get(os::Background(), base + "/blobs/" + layerDigest);
  if (!blob || blob->StatusCode != 200) return false;
  (void)http::ReadAll(*blob->Body, 2 << 20);
  blob->Body->Close();
  return true;
}

}  // namespace

int main() {
  vorlane::errors::Init();
  vorlane::registryhost::Init();
  vorlane::egress::Init();
  oci::Init();
  if (!vorlane::registrytest::LocalRegistry::Available()) {
    std::printf("bench_registry: docker-registry is not installed; skipped\n");
    return 0;
  }
  vorlane::registrytest::LocalRegistry registry;
  if (registry.StartError()) {
    std::printf("bench_registry: %s\n", registry.StartError().Text().c_str());
    return 1;
  }
  auto client = *vorlane::egress::HTTPClient(vorlane::workspaceconfig::Config{});
  std::vector<std::string> layers;
  for (int i = 0; i < kArtifacts; ++i) layers.push_back(layerFor(i));
  size_t total = 0;
  for (const auto& l : layers) total += l.size();

  // Ours.
  auto t0 = Clock::now();
  std::vector<std::string> digests;
  for (int i = 0; i < kArtifacts; ++i) {
    auto repo = oci::NewRemoteRepository(Sprintf("%s/bench/ours%d", registry.Host(), i), client);
    auto d = oci::Push(os::Background(), **repo, "1.0.0", kMediaType, std::nullopt, bytesOf(layers[i]));
    if (!d) {
      std::printf("push: %s\n", d.error().Text().c_str());
      return 1;
    }
    digests.push_back(*d);
  }
  auto oursPush = Clock::now() - t0;
  t0 = Clock::now();
  for (int i = 0; i < kArtifacts; ++i) {
    auto repo = oci::NewRemoteRepository(Sprintf("%s/bench/ours%d", registry.Host(), i), client);
    auto p = oci::Pull(os::Background(), **repo, "1.0.0", {kMediaType});
    if (!p || p->Bytes.size() != layers[i].size()) {
      std::printf("pull failed\n");
      return 1;
    }
  }
  auto oursPull = Clock::now() - t0;

  std::printf("bench_registry: %d artifacts, %zu bytes of layers\n", kArtifacts, total);
  std::printf("  ours:   push %.3fs  pull %.3fs\n", seconds(oursPush), seconds(oursPull));

  // skopeo, the same artifacts.
  if (os::Stat("/usr/bin/skopeo")) {
    auto dir = os::MkdirTemp(os::TempDir(), "bench-registry-");
    bool ok = true;
    t0 = Clock::now();
    for (int i = 0; i < kArtifacts && ok; ++i) {
      ok = skopeo({"copy", "-q", "--src-tls-verify=false", Sprintf("docker://%s/bench/ours%d:1.0.0", registry.Host(), i),
                   Sprintf("dir:%s/a%d", *dir, i)});
    }
    auto skopeoPull = Clock::now() - t0;
    t0 = Clock::now();
    for (int i = 0; i < kArtifacts && ok; ++i) {
      ok = skopeo({"copy", "-q", "--dest-tls-verify=false", Sprintf("dir:%s/a%d", *dir, i),
                   Sprintf("docker://%s/bench/skopeo%d:1.0.0", registry.Host(), i)});
    }
    auto skopeoPush = Clock::now() - t0;
    (void)os::RemoveAll(*dir);
    if (ok) {
      std::printf("  skopeo: push %.3fs  pull %.3fs (one process per artifact)\n", seconds(skopeoPush), seconds(skopeoPull));
      std::printf("  ratio ours/skopeo: push %.2f  pull %.2f\n", seconds(oursPush) / seconds(skopeoPush),
                  seconds(oursPull) / seconds(skopeoPull));
    } else {
      std::printf("  skopeo refused the artifacts; absolute figures only\n");
    }
  } else {
    std::printf("  skopeo is not installed; absolute figures only\n");
  }

  // The bare loop: the empty config is already present in every repository it pushes to after
  // the first, so only the layer and the manifest move.
  http::Client bare(client->Transport);
  std::vector<std::string> manifests;
  for (int i = 0; i < kArtifacts; ++i) {
    auto repo = oci::NewRemoteRepository(Sprintf("%s/bench/ours%d", registry.Host(), i), client);
    auto p = oci::Pull(os::Background(), **repo, "1.0.0", {});
    manifests.push_back(p->ManifestBytes);
  }
  t0 = Clock::now();
  for (int i = 0; i < kArtifacts; ++i) {
    if (!barePush(bare, registry.Host(), Sprintf("bench/ours%d", i), layers[i], manifests[i], "bare")) {
      std::printf("bare push failed\n");
      return 1;
    }
  }
  auto barePushT = Clock::now() - t0;
  t0 = Clock::now();
  for (int i = 0; i < kArtifacts; ++i) {
    if (!barePull(bare, registry.Host(), Sprintf("bench/ours%d", i), "bare", ocidist::DigestOf(layers[i]))) {
      std::printf("bare pull failed\n");
      return 1;
    }
  }
  auto barePullT = Clock::now() - t0;
  std::printf("  bare:   push %.3fs  pull %.3fs\n", seconds(barePushT), seconds(barePullT));
  std::printf("  ratio ours/bare: push %.2f  pull %.2f\n", seconds(oursPush) / seconds(barePushT),
              seconds(oursPull) / seconds(barePullT));
  return 0;
}
