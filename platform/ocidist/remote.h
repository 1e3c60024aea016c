#pragma once

// A repository and a registry reached over the distribution API: resolve (HEAD with the
// manifest Accept list, Docker-Content-Digest), fetch by descriptor and by reference, blob push
// (HEAD, then POST and one PUT), manifest push, tagging (a PUT under the tag), tag and catalog
// listing following Link to the end, ping, and referrers (the referrers API where the registry
// answers, else the tag-schema fallback "sha256-<hex>").
//
// The fallback index is read, appended and written back without a lock on the registry: two
// writers adding referrers to one subject at once can lose one entry.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/ocidist/auth.h"
#include "platform/ocidist/listing.h"
#include "platform/ocidist/reference.h"
#include "platform/ocidist/target.h"

namespace vorlane::ocidist {

// The Accept list of manifest requests.
std::string ManifestAcceptHeader();

// The target of a "<" ">" link with rel="next" in a Link header value, resolved against base;
// none when there is no such header. A malformed value is an error.
Result<std::optional<http::URL>> NextLink(const http::URL& base, std::string_view linkHeader);

// The fallback tag of a subject digest: "sha256-<hex>".
Result<std::string> ReferrersTag(std::string_view digest);

class Repository final : public Target, public ReferenceFetcher, public TagLister {
 public:
  Repository(Reference ref, std::shared_ptr<Doer> client, bool plainHTTP)
      : Ref(std::move(ref)), Client(std::move(client)), PlainHTTP(plainHTTP) {}

  Reference Ref;                     // registry and repository; Ref.Ref unused by the handle
  std::shared_ptr<Doer> Client;
  bool PlainHTTP = false;
  uint64_t MaxManifestBytes = kMaxManifestBytes;
  int TagListPageSize = 0;           // 0: the registry's own page size
  ListingLimits Listing;             // for tags and referrers

  Result<Descriptor> Resolve(const os::Context& ctx, std::string_view reference) override;
  Result<Stream> Fetch(const os::Context& ctx, const Descriptor& desc) override;
  Error Push(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content) override;
  Result<bool> Exists(const os::Context& ctx, const Descriptor& desc) override;
  Error Tag(const os::Context& ctx, const Descriptor& desc, std::string_view reference) override;
  Result<Fetched> FetchReference(const os::Context& ctx, std::string_view reference) override;
  Error Tags(const os::Context& ctx, std::string_view last,
             const std::function<Error(const std::vector<std::string>&)>& fn) override;

  // Pushes a manifest under a tag (or its digest) in one PUT.
  Error PushReference(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content,
                      std::string_view reference);
  // The manifests whose subject is desc, filtered by artifact type when one is given, page by page.
  Error Referrers(const os::Context& ctx, const Descriptor& desc, std::string_view artifactType,
                  const std::function<Error(const std::vector<Descriptor>&)>& fn);
  // Whether the registry offers the referrers API: 0 not known yet, 1 yes, 2 no.
  int ReferrersState() const { return referrers_.load(); }

 private:
  http::URL base() const;
  http::URL manifestURL(std::string_view reference) const;
  http::URL blobURL(std::string_view digest) const;
  os::Context scoped(const os::Context& ctx, bool push) const;
  Result<http::Response> do_(http::Request req);
  Error pushManifest(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content,
                     std::string_view reference);
  Error pushBlob(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content);
  Error indexReferrer(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content);
  Error fallbackReferrers(const os::Context& ctx, const Descriptor& desc, std::string_view artifactType,
                          const std::function<Error(const std::vector<Descriptor>&)>& fn);
  std::atomic<int> referrers_{0};
};

class Registry {
 public:
  Registry(std::string host, std::shared_ptr<Doer> client, bool plainHTTP)
      : Host(std::move(host)), Client(std::move(client)), PlainHTTP(plainHTTP) {}
  // Checks the host ("invalid registry %q").
  static Result<Registry> Make(std::string host, std::shared_ptr<Doer> client, bool plainHTTP);

  std::string Host;
  std::shared_ptr<Doer> Client;
  bool PlainHTTP = false;
  ListingLimits Listing;  // for the catalog

  // GET /v2/: nothing when the registry answers 200; ErrNotFound for 404; else the error answer.
  Error Ping(const os::Context& ctx);
  // The catalog after last, page by page, following Link to the end.
  Error Repositories(const os::Context& ctx, std::string_view last,
                     const std::function<Error(const std::vector<std::string>&)>& fn);
};

}  // namespace vorlane::ocidist
