#include "platform/ocidist/registrytest/hostile.h"

namespace vorlane::registrytest {

namespace {

// A listing body of n entries numbered from first: text items under key, or referrer descriptors.
std::string pageBody(std::string_view path, int first, int n) {
  const bool referrers = path.find("/referrers/") != std::string_view::npos;
  const bool catalog = path == "/v2/_catalog";
  std::string out = referrers ? R"({"schemaVersion":2,"mediaType":"application/vnd.oci.image.index.v1+json","manifests":[)"
                              : catalog ? R"({"repositories":[)" : R"({"name":"a","tags":[)";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    const std::string id = std::to_string(first + i);
    if (referrers) {
      out += R"({"mediaType":"application/vnd.oci.image.manifest.v1+json","size":1,"digest":"sha256:)" +
             std::string(64 - id.size(), '0') + id + "\"}";
    } else {
      out += "\"t" + id + "\"";
    }
  }
  return out + "]}";
}

}  // namespace

HostileRegistry::HostileRegistry(Paging how, int pageEntries) : how_(how), pageEntries_(pageEntries) {
  server_ = std::make_unique<httptest::LoopbackServer>(
      [this](http::ResponseWriter& w, const http::ServerRequest& r) { serve(w, r); });
}

void HostileRegistry::serve(http::ResponseWriter& w, const http::ServerRequest& r) {
  const bool listing = r.Path.ends_with("/tags/list") || r.Path == "/v2/_catalog" ||
                       r.Path.find("/referrers/") != std::string::npos;
  if (r.Method != "GET" || !listing) {
    w.WriteHeader(r.Path == "/v2/" ? 200 : 404);
    return;
  }
  const int page = pages_.fetch_add(1);
  const std::string next = how_ == Paging::kSelfLink ? r.Target : r.Path + "?page=" + std::to_string(page + 1);
  w.Headers().Set("Link", "<" + next + ">; rel=\"next\"");
  if (r.Path.find("/referrers/") != std::string::npos) {
    w.Headers().Set("Content-Type", "application/vnd.oci.image.index.v1+json");
  }
  w.Write(pageBody(r.Path, page * pageEntries_, pageEntries_));
}

}  // namespace vorlane::registrytest
