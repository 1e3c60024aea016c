#include "pkg/oci/conditional.h"

#include <optional>

#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/auth.h"
#include "platform/ocidist/errors.h"
#include "platform/record/json.h"

namespace vorlane::oci {
namespace {

struct tagListBody {
  std::optional<std::vector<std::string>> Tags;
};

// The registry's own answer as the distribution client reports it, without reading the body.
Error registryAnswer(const http::Request& req, int status) {
  return Error::Make<ocidist::ErrorResponse>(req.Method, req.Url, status);
}

// Reads what is left of a body and closes it, so the connection can be reused.
void drain(http::Response& resp) {
  if (resp.Body == nullptr) return;
  uint8_t buf[4096];
  while (true) {
    auto n = resp.Body->Read(std::span<uint8_t>(buf, sizeof buf));
    if (!n || *n == 0) break;
  }
  resp.Body->Close();
}

struct prepared {
  std::shared_ptr<ocidist::Doer> client;
  std::string url;
};

Result<prepared> prepare(std::string_view host, std::string_view repository, std::string_view tail,
                         const std::shared_ptr<http::Client>& client) {
  auto rc = remoteClient(host, client);
  if (!rc) return std::unexpected(rc.error());
  std::string url = std::string(rc->plainHTTP ? "http" : "https") + "://" + std::string(host) + "/v2/" +
                    std::string(repository) + std::string(tail) + "?n=1000";
  return prepared{rc->client, std::move(url)};
}

}  // namespace
}  // namespace vorlane::oci

namespace vorlane::record {
template <>
struct Fields<vorlane::oci::tagListBody> {
  using R = vorlane::oci::tagListBody;
  static constexpr auto list = fields(field("tags", &R::Tags));
};
}  // namespace vorlane::record

namespace vorlane::oci {

Result<ConditionalTags> ConditionalListTags(const os::Context& ctx, std::string_view host, std::string_view repository,
                                            std::string_view validator, const std::shared_ptr<http::Client>& client) {
  auto p = prepare(host, repository, "/tags/list", client);
  if (!p) return std::unexpected(p.error());
  auto req = http::NewRequest(ctx, "GET", p->url);
  if (!req) return std::unexpected(Errorf("oci: tags/list request %q: %w", repository, req.error()));
  if (!validator.empty()) req->Headers.Set("If-None-Match", std::string(validator));
  http::Request sent = *req;
  auto resp = p->client->Do(std::move(*req));
  if (!resp) return std::unexpected(Errorf("oci: tags/list %q: %w", repository, resp.error()));
  int status = resp->StatusCode;
  ConditionalTags out;
  switch (status) {
    case 200: {
      auto body = http::ReadAll(*resp->Body, 16 << 20);
      resp->Body->Close();
      if (!body) return std::unexpected(Errorf("oci: tags/list %q: %w", repository, body.error()));
      tagListBody decoded;
      if (Error err = record::DecodeFirstJSON(*body, decoded)) {
        return std::unexpected(Errorf("oci: tags/list %q decode: %w", repository, err));
      }
      if (decoded.Tags) out.Tags = std::move(*decoded.Tags);
      out.Validator = resp->Headers.Get("ETag");
      out.MorePages = !resp->Headers.Get("Link").empty();
      return out;
    }
    case 304:
      drain(*resp);
      out.Validator = std::string(validator);
      out.NotModified = true;
      return out;
    case 401:
    case 403:
      drain(*resp);
      return std::unexpected(Errorf("oci: tags/list %q: status %d: %w", repository, status, Error(ErrFetchUnauthorized())));
    case 404:
      drain(*resp);
      return std::unexpected(Errorf("tags/list %q: status %d: %w", repository, status, Error(ErrFetchNotFound())));
    default:
      drain(*resp);
      return std::unexpected(Errorf("tags/list %q: %w", repository, registryAnswer(sent, status)));
  }
}

Result<ConditionalReferrers> ConditionalListReferrers(const os::Context& ctx, std::string_view host,
                                                      std::string_view repository, std::string_view digest,
                                                      const std::shared_ptr<http::Client>& client,
                                                      std::string_view validator) {
  auto p = prepare(host, repository, "/referrers/" + std::string(digest), client);
  if (!p) return std::unexpected(p.error());
  auto req = http::NewRequest(ctx, "GET", p->url);
  if (!req) return std::unexpected(Errorf("referrers request %q@%s: %w", repository, digest, req.error()));
  req->Headers.Set("Accept", "application/vnd.oci.image.index.v1+json");
  if (!validator.empty()) req->Headers.Set("If-None-Match", std::string(validator));
  http::Request sent = *req;
  auto resp = p->client->Do(std::move(*req));
  if (!resp) return std::unexpected(Errorf("referrers %q@%s: %w", repository, digest, resp.error()));
  // The listing itself is never wanted, only its validator.
  drain(*resp);
  int status = resp->StatusCode;
  ConditionalReferrers out;
  switch (status) {
    case 200:
      // A listing that spans pages is never revalidated.
      if (resp->Headers.Get("Link").empty()) out.Validator = resp->Headers.Get("ETag");
      return out;
    case 304:
      out.Validator = std::string(validator);
      out.NotModified = true;
      return out;
    case 401:
    case 403:
      return std::unexpected(
          Errorf("referrers %q@%s: status %d: %w", repository, digest, status, Error(ErrFetchUnauthorized())));
    case 404:
      // No referrers interface: nothing to revalidate with.
      return out;
    default:
      return std::unexpected(Errorf("referrers %q@%s: %w", repository, digest, registryAnswer(sent, status)));
  }
}

}  // namespace vorlane::oci
