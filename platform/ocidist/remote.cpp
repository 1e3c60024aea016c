#include "platform/ocidist/remote.h"

#include <algorithm>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/value.h"
#include "platform/ocidist/errors.h"
#include "platform/ocidist/listing.h"

namespace vorlane::ocidist {

namespace {

// How much of a tag, catalog or referrers page is read (listing.h bounds how many are followed).
constexpr uint64_t kMaxPageBytes = 4 << 20;

std::string mediaTypeOf(const http::Response& resp) {
  std::string ct = resp.Headers.Get("Content-Type");
  return std::string(strings::TrimSpace(strings::Cut(ct, ";").before));
}

int64_t contentLength(const http::Response& resp) {
  if (resp.ContentLength >= 0) return resp.ContentLength;
  std::string v = resp.Headers.Get("Content-Length");
  if (v.empty()) return -1;
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || n > (int64_t{1} << 50)) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

http::Request request(const os::Context& ctx, std::string method, http::URL url) {
  http::Request req;
  req.Ctx = ctx;
  req.Method = std::move(method);
  req.Url = std::move(url);
  return req;
}

void closeBody(http::Response& resp) {
  if (resp.Body) resp.Body->Close();
}

std::vector<std::string> stringList(const json::Value& doc, std::string_view key, Error& err) {
  std::vector<std::string> out;
  const json::Value* list = doc.Find(key);
  if (list == nullptr || list->IsNull()) return out;
  if (list->kind() != json::Value::Kind::kArray) {
    err = Errorf("%q is not a list", key);
    return out;
  }
  for (const json::Value& v : list->Items()) {
    if (v.kind() != json::Value::Kind::kString) {
      err = Errorf("%q holds a value that is not a string", key);
      return {};
    }
    out.push_back(v.StringValue());
  }
  return out;
}

// Pages of a listing (tags or catalog) from url to the end.
Error listPages(const os::Context& ctx, Doer& client, http::URL url, std::string_view key, ListingLimits limits,
                const std::function<Error(const std::vector<std::string>&)>& fn) {
  ListingBounds bounds(limits);
  for (;;) {
    if (Error err = bounds.Page(url)) return err;
    if (Error err = ctx.Err()) return err;
    auto resp = client.Do(request(ctx, "GET", url));
    if (!resp) return resp.error();
    if (resp->StatusCode != 200) return ParseErrorResponse(*resp);
    auto body = http::ReadAll(*resp->Body, kMaxPageBytes);
    closeBody(*resp);
    if (!body) return Errorf("%s %q: %w", "GET", url.String(), body.error());
    auto doc = json::Value::Parse(*body);
    if (!doc || doc->kind() != json::Value::Kind::kObject) {
      return Errorf("%s %q: the answer is not a JSON object", "GET", url.String());
    }
    Error listErr;
    std::vector<std::string> items = stringList(*doc, key, listErr);
    if (listErr) return Errorf("%s %q: %w", "GET", url.String(), listErr);
    if (Error err = bounds.Entries(url, items.size())) return err;
    if (Error err = fn(items)) return err;
    auto next = NextLink(url, resp->Headers.Get("Link"));
    if (!next) return Errorf("%s %q: %w", "GET", url.String(), next.error());
    if (!*next) return Error();
    url = **next;
  }
}

}  // namespace

std::string ManifestAcceptHeader() {
  return strings::Join(std::vector<std::string>{std::string(kMediaTypeDockerManifest), std::string(kMediaTypeDockerManifestList),
                                                std::string(kMediaTypeImageManifest), std::string(kMediaTypeImageIndex)},
                       ", ");
}

Result<std::optional<http::URL>> NextLink(const http::URL& base, std::string_view linkHeader) {
  std::string_view rest = strings::TrimSpace(linkHeader);
  if (rest.empty()) return std::optional<http::URL>();
  while (!rest.empty()) {
    if (rest[0] != '<') return std::unexpected(Errorf("invalid Link header %q: a link must start with \"<\"", linkHeader));
    size_t close = rest.find('>');
    if (close == std::string_view::npos) return std::unexpected(Errorf("invalid Link header %q: unterminated \"<\"", linkHeader));
    std::string_view target = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    size_t comma = rest.find(',');
    std::string_view params = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : strings::TrimSpace(rest.substr(comma + 1));
    bool hasRel = false, next = false;
    for (const std::string& p : strings::Split(params, ";")) {
      std::string_view param = strings::TrimSpace(p);
      if (param.empty()) continue;
      auto kv = strings::Cut(param, "=");
      if (!strings::EqualFold(strings::TrimSpace(kv.before), "rel")) continue;
      hasRel = true;
      for (const std::string& rel : strings::Fields(strings::Trim(strings::TrimSpace(kv.after), "\""))) {
        if (strings::EqualFold(rel, "next")) next = true;
      }
    }
    if (hasRel && !next) continue;
    auto u = base.Parse(target);
    if (!u) return std::unexpected(Errorf("invalid Link header %q: %w", linkHeader, u.error()));
    if (base.Scheme == "https" && u->Scheme != "https") {
      return std::unexpected(Errorf("invalid Link header %q: the next page leaves https", linkHeader));
    }
    return std::optional<http::URL>(*u);
  }
  return std::optional<http::URL>();
}

Result<std::string> ReferrersTag(std::string_view digest) {
  if (!IsDigest(digest)) return std::unexpected(Errorf("invalid digest %q", digest));
  return strings::ReplaceAll(digest, ":", "-");
}

// ---- Repository

http::URL Repository::base() const {
  http::URL u;
  u.Scheme = PlainHTTP ? "http" : "https";
  u.Host = Ref.Registry;
  u.Path = "/v2/" + Ref.Repository + "/";
  return u;
}

http::URL Repository::manifestURL(std::string_view reference) const {
  http::URL u = base();
  u.Path += "manifests/" + std::string(reference);
  return u;
}

http::URL Repository::blobURL(std::string_view digest) const {
  http::URL u = base();
  u.Path += "blobs/" + std::string(digest);
  return u;
}

os::Context Repository::scoped(const os::Context& ctx, bool push) const {
  std::vector<std::string> actions{std::string(kActionPull)};
  if (push) actions.push_back(std::string(kActionPush));
  return AppendScopes(ctx, {ScopeRepository(Ref.Repository, actions)});
}

Result<http::Response> Repository::do_(http::Request req) {
  if (!Client) return std::unexpected(New("ocidist: repository has no client"));
  const std::string host = req.Url.Host;
  auto resp = Client->Do(std::move(req));
  // A failure after a redirect names the Location as the answer wrote it, which may be a path
  // alone; the host asked goes in front so the message tells where the reading went.
  if (!resp) {
    if (const auto* ue = As<http::URLError>(resp.error()); ue != nullptr && ue->URL.starts_with("/")) {
      return std::unexpected(Errorf("%s: %w", host, resp.error()));
    }
  }
  return resp;
}

Result<Descriptor> Repository::Resolve(const os::Context& ctx, std::string_view reference) {
  if (reference.empty()) return std::unexpected(New("empty reference"));
  const os::Context c = scoped(ctx, false);
  http::Request req = request(c, "HEAD", manifestURL(reference));
  req.Headers.Set("Accept", ManifestAcceptHeader());
  auto resp = do_(req);
  if (!resp) return std::unexpected(resp.error());
  closeBody(*resp);
  if (resp->StatusCode == 404) return std::unexpected(Errorf("%s: %w", reference, ErrNotFound()));
  if (resp->StatusCode != 200) return std::unexpected(ParseErrorResponse(*resp));
  Descriptor d;
  d.MediaType = mediaTypeOf(*resp);
  d.Size = contentLength(*resp);
  d.Digest = resp->Headers.Get("Docker-Content-Digest");
  if (IsDigest(reference)) {
    if (!d.Digest.empty() && d.Digest != reference) {
      return std::unexpected(Errorf("%s: the registry answered the digest %s: %w", reference, d.Digest, ErrMismatchedDigest()));
    }
    d.Digest = std::string(reference);
  }
  if (d.Digest.empty() || d.Size < 0) {
    // Without the headers the manifest itself tells its digest and size.
    auto fetched = FetchReference(ctx, reference);
    if (!fetched) return std::unexpected(fetched.error());
    fetched->Body->Close();
    return fetched->Desc;
  }
  if (!IsDigest(d.Digest)) return std::unexpected(Errorf("%s: the registry answered the malformed digest %q", reference, d.Digest));
  return d;
}

Result<Repository::Fetched> Repository::FetchReference(const os::Context& ctx, std::string_view reference) {
  if (reference.empty()) return std::unexpected(New("empty reference"));
  const os::Context c = scoped(ctx, false);
  http::Request req = request(c, "GET", manifestURL(reference));
  req.Headers.Set("Accept", ManifestAcceptHeader());
  auto resp = do_(req);
  if (!resp) return std::unexpected(resp.error());
  if (resp->StatusCode == 404) {
    closeBody(*resp);
    return std::unexpected(Errorf("%s: %w", reference, ErrNotFound()));
  }
  if (resp->StatusCode != 200) return std::unexpected(ParseErrorResponse(*resp));
  Fetched out;
  out.Desc.MediaType = mediaTypeOf(*resp);
  out.Desc.Size = contentLength(*resp);
  out.Desc.Digest = resp->Headers.Get("Docker-Content-Digest");
  if (out.Desc.Size > static_cast<int64_t>(MaxManifestBytes)) {
    closeBody(*resp);
    return std::unexpected(Errorf("%s: manifest of %d bytes exceeds the %d-byte limit: %w", reference, out.Desc.Size,
                                  MaxManifestBytes, ErrSizeOverCap()));
  }
  if (IsDigest(reference)) {
    if (!out.Desc.Digest.empty() && out.Desc.Digest != reference) {
      closeBody(*resp);
      return std::unexpected(Errorf("%s: the registry answered the digest %s: %w", reference, out.Desc.Digest, ErrMismatchedDigest()));
    }
    out.Desc.Digest = std::string(reference);
  }
  if (out.Desc.Digest.empty() || out.Desc.Size < 0) {
    auto body = http::ReadAll(*resp->Body, MaxManifestBytes);
    closeBody(*resp);
    if (!body) return std::unexpected(Errorf("%s: read manifest: %w", reference, body.error()));
    if (out.Desc.Digest.empty()) out.Desc.Digest = DigestOf(*body);
    if (out.Desc.Size < 0) out.Desc.Size = static_cast<int64_t>(body->size());
    out.Body = BytesStream(Bytes(body->begin(), body->end()));
    return out;
  }
  if (!IsDigest(out.Desc.Digest)) {
    closeBody(*resp);
    return std::unexpected(Errorf("%s: the registry answered the malformed digest %q", reference, out.Desc.Digest));
  }
  out.Body = std::move(resp->Body);
  return out;
}

Result<Stream> Repository::Fetch(const os::Context& ctx, const Descriptor& desc) {
  const os::Context c = scoped(ctx, false);
  const bool manifest = IsManifestMediaType(desc.MediaType);
  http::Request req = request(c, "GET", manifest ? manifestURL(desc.Digest) : blobURL(desc.Digest));
  if (manifest) req.Headers.Set("Accept", desc.MediaType);
  auto resp = do_(req);
  if (!resp) return std::unexpected(resp.error());
  if (resp->StatusCode == 404) {
    closeBody(*resp);
    return std::unexpected(Errorf("%s: %s: %w", desc.Digest, desc.MediaType, ErrNotFound()));
  }
  if (resp->StatusCode != 200) return std::unexpected(ParseErrorResponse(*resp));
  return std::move(resp->Body);
}

Result<bool> Repository::Exists(const os::Context& ctx, const Descriptor& desc) {
  const os::Context c = scoped(ctx, false);
  const bool manifest = IsManifestMediaType(desc.MediaType);
  http::Request req = request(c, "HEAD", manifest ? manifestURL(desc.Digest) : blobURL(desc.Digest));
  if (manifest) req.Headers.Set("Accept", desc.MediaType);
  auto resp = do_(req);
  if (!resp) return std::unexpected(resp.error());
  closeBody(*resp);
  if (resp->StatusCode == 200) return true;
  if (resp->StatusCode == 404) return false;
  return std::unexpected(ParseErrorResponse(*resp));
}

Error Repository::Push(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content) {
  if (IsManifestMediaType(desc.MediaType)) return pushManifest(ctx, desc, content, desc.Digest);
  return pushBlob(ctx, desc, content);
}

Error Repository::PushReference(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content,
                                std::string_view reference) {
  return pushManifest(ctx, desc, content, reference);
}

Error Repository::pushBlob(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content) {
  if (static_cast<int64_t>(content.size()) != desc.Size || DigestOf(content) != desc.Digest) {
    return Errorf("%s: %w", desc.Digest, ErrMismatchedDigest());
  }
  auto exists = Exists(ctx, desc);
  if (!exists) return exists.error();
  if (*exists) return Errorf("%s: %s: %w", desc.Digest, desc.MediaType, ErrAlreadyExists());
  const os::Context c = scoped(ctx, true);
  http::URL uploads = base();
  uploads.Path += "blobs/uploads/";
  http::Request post = request(c, "POST", uploads);
  http::SetBytesBody(post, "");
  auto resp = do_(post);
  if (!resp) return resp.error();
  if (resp->StatusCode != 202) return ParseErrorResponse(*resp);
  closeBody(*resp);
  std::string location = resp->Headers.Get("Location");
  if (location.empty()) return Errorf("POST %q: the registry named no upload location", uploads.String());
  auto target = uploads.Parse(location);
  if (!target) return Errorf("POST %q: upload location %q: %w", uploads.String(), location, target.error());
  if (target->Host != uploads.Host || (uploads.Scheme == "https" && target->Scheme != "https")) {
    return Errorf("POST %q: the upload location %q leaves the registry", uploads.String(), location);
  }
  http::Values q = http::QueryOf(*target);
  q.Set("digest", desc.Digest);
  target->RawQuery = q.Encode();
  http::Request put = request(c, "PUT", *target);
  put.Headers.Set("Content-Type", std::string(kMediaTypeOctetStream));
  http::SetBytesBody(put, std::string(reinterpret_cast<const char*>(content.data()), content.size()));
  auto done = do_(put);
  if (!done) return done.error();
  if (done->StatusCode != 201) return ParseErrorResponse(*done);
  closeBody(*done);
  return Error();
}

Error Repository::pushManifest(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content,
                               std::string_view reference) {
  if (static_cast<int64_t>(content.size()) != desc.Size || DigestOf(content) != desc.Digest) {
    return Errorf("%s: %w", desc.Digest, ErrMismatchedDigest());
  }
  const os::Context c = scoped(ctx, true);
  http::Request put = request(c, "PUT", manifestURL(reference));
  put.Headers.Set("Content-Type", desc.MediaType);
  http::SetBytesBody(put, std::string(reinterpret_cast<const char*>(content.data()), content.size()));
  auto resp = do_(put);
  if (!resp) return resp.error();
  if (resp->StatusCode != 201) return ParseErrorResponse(*resp);
  closeBody(*resp);
  if (std::string d = resp->Headers.Get("Docker-Content-Digest"); !d.empty() && d != desc.Digest) {
    return Errorf("PUT %q: the registry stored the digest %s for %s: %w", manifestURL(reference).String(), d, desc.Digest,
                  ErrMismatchedDigest());
  }
  if (!resp->Headers.Get("OCI-Subject").empty()) {
    referrers_.store(1);
    return Error();
  }
  return indexReferrer(ctx, desc, content);
}

Error Repository::indexReferrer(const os::Context& ctx, const Descriptor& desc, std::span<const uint8_t> content) {
  if (desc.MediaType != kMediaTypeImageManifest && desc.MediaType != kMediaTypeImageIndex) return Error();
  std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
  std::optional<Descriptor> subject;
  std::string artifactType;
  AnnotationMap annotations;
  if (desc.MediaType == kMediaTypeImageManifest) {
    auto m = ParseManifest(text);
    if (!m) return Error();
    subject = m->Subject;
    artifactType = !m->ArtifactType.empty() ? m->ArtifactType : m->Config.MediaType;
    annotations = m->Annotations;
  } else {
    auto i = ParseIndex(text);
    if (!i) return Error();
    subject = i->Subject;
    artifactType = i->ArtifactType;
    annotations = i->Annotations;
  }
  if (!subject) return Error();
  referrers_.store(2);
  auto tag = ReferrersTag(subject->Digest);
  if (!tag) return tag.error();
  Index index;
  index.MediaType = std::string(kMediaTypeImageIndex);
  auto old = FetchReference(ctx, *tag);
  if (old) {
    auto bytes = ReadVerified(*old->Body, old->Desc, MaxManifestBytes);
    old->Body->Close();
    if (!bytes) return Errorf("read referrers index %q: %w", *tag, bytes.error());
    auto parsed = ParseIndex(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!parsed) return Errorf("read referrers index %q: %w", *tag, parsed.error());
    index.Manifests = parsed->Manifests;
  } else if (!Is(old.error(), ErrNotFound())) {
    return Errorf("read referrers index %q: %w", *tag, old.error());
  }
  for (const Descriptor& d : index.Manifests) {
    if (d.Digest == desc.Digest) return Error();
  }
  Descriptor entry = Plain(desc);
  entry.ArtifactType = artifactType;
  entry.Annotations = annotations;
  index.Manifests.push_back(entry);
  auto bytes = MarshalIndex(index);
  if (!bytes) return bytes.error();
  std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  Descriptor indexDesc = DescriptorOf(kMediaTypeImageIndex, raw);
  if (Error err = pushManifest(ctx, indexDesc, raw, *tag)) return Errorf("push referrers index %q: %w", *tag, err);
  return Error();
}

Error Repository::Tag(const os::Context& ctx, const Descriptor& desc, std::string_view reference) {
  auto body = Fetch(ctx, desc);
  if (!body) return body.error();
  auto bytes = ReadVerified(**body, desc, MaxManifestBytes);
  (*body)->Close();
  if (!bytes) return Errorf("%s: %w", desc.Digest, bytes.error());
  return pushManifest(ctx, desc, *bytes, reference);
}

Error Repository::Tags(const os::Context& ctx, std::string_view last,
                       const std::function<Error(const std::vector<std::string>&)>& fn) {
  http::URL u = base();
  u.Path += "tags/list";
  http::Values q;
  if (TagListPageSize > 0) q.Set("n", std::to_string(TagListPageSize));
  if (!last.empty()) q.Set("last", std::string(last));
  u.RawQuery = q.Encode();
  if (!Client) return New("ocidist: repository has no client");
  return listPages(scoped(ctx, false), *Client, u, "tags", Listing, fn);
}

Error Repository::Referrers(const os::Context& ctx, const Descriptor& desc, std::string_view artifactType,
                            const std::function<Error(const std::vector<Descriptor>&)>& fn) {
  if (!IsDigest(desc.Digest)) return Errorf("invalid digest %q", desc.Digest);
  if (referrers_.load() == 2) return fallbackReferrers(ctx, desc, artifactType, fn);
  const os::Context c = scoped(ctx, false);
  http::URL u = base();
  u.Path += "referrers/" + desc.Digest;
  if (!artifactType.empty()) {
    http::Values q;
    q.Set("artifactType", std::string(artifactType));
    u.RawQuery = q.Encode();
  }
  ListingBounds bounds(Listing);
  for (bool first = true;; first = false) {
    if (Error err = bounds.Page(u)) return err;
    auto resp = do_(request(c, "GET", u));
    if (!resp) return resp.error();
    if (resp->StatusCode == 404 && first) {
      closeBody(*resp);
      referrers_.store(2);
      return fallbackReferrers(ctx, desc, artifactType, fn);
    }
    if (resp->StatusCode != 200) return ParseErrorResponse(*resp);
    if (mediaTypeOf(*resp) != kMediaTypeImageIndex) {
      closeBody(*resp);
      referrers_.store(2);
      return fallbackReferrers(ctx, desc, artifactType, fn);
    }
    referrers_.store(1);
    auto body = http::ReadAll(*resp->Body, kMaxPageBytes);
    closeBody(*resp);
    if (!body) return Errorf("GET %q: %w", u.String(), body.error());
    auto index = ParseIndex(*body);
    if (!index) return Errorf("GET %q: %w", u.String(), index.error());
    if (Error err = bounds.Entries(u, index->Manifests.size())) return err;
    std::vector<Descriptor> page;
    for (const Descriptor& d : index->Manifests) {
      if (artifactType.empty() || d.ArtifactType == artifactType) page.push_back(d);
    }
    if (Error err = fn(page)) return err;
    auto next = NextLink(u, resp->Headers.Get("Link"));
    if (!next) return Errorf("GET %q: %w", u.String(), next.error());
    if (!*next) return Error();
    u = **next;
  }
}

Error Repository::fallbackReferrers(const os::Context& ctx, const Descriptor& desc, std::string_view artifactType,
                                    const std::function<Error(const std::vector<Descriptor>&)>& fn) {
  auto tag = ReferrersTag(desc.Digest);
  if (!tag) return tag.error();
  auto fetched = FetchReference(ctx, *tag);
  if (!fetched) {
    if (Is(fetched.error(), ErrNotFound())) return fn({});
    return fetched.error();
  }
  auto bytes = ReadVerified(*fetched->Body, fetched->Desc, MaxManifestBytes);
  fetched->Body->Close();
  if (!bytes) return Errorf("read referrers index %q: %w", *tag, bytes.error());
  auto index = ParseIndex(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!index) return Errorf("read referrers index %q: %w", *tag, index.error());
  std::vector<Descriptor> page;
  for (const Descriptor& d : index->Manifests) {
    if (artifactType.empty() || d.ArtifactType == artifactType) page.push_back(d);
  }
  return fn(page);
}

// ---- Registry

Result<Registry> Registry::Make(std::string host, std::shared_ptr<Doer> client, bool plainHTTP) {
  if (!IsRegistryAuthority(host)) return std::unexpected(Errorf("invalid registry %q", host));
  return Registry(std::move(host), std::move(client), plainHTTP);
}

Error Registry::Ping(const os::Context& ctx) {
  if (!Client) return New("ocidist: registry has no client");
  http::URL u;
  u.Scheme = PlainHTTP ? "http" : "https";
  u.Host = Host;
  u.Path = "/v2/";
  auto resp = Client->Do(request(ctx, "GET", u));
  if (!resp) return resp.error();
  if (resp->StatusCode == 200) {
    closeBody(*resp);
    return Error();
  }
  if (resp->StatusCode == 404) {
    closeBody(*resp);
    return Errorf("%s: %w", Host, ErrNotFound());
  }
  return ParseErrorResponse(*resp);
}

Error Registry::Repositories(const os::Context& ctx, std::string_view last,
                             const std::function<Error(const std::vector<std::string>&)>& fn) {
  if (!Client) return New("ocidist: registry has no client");
  http::URL u;
  u.Scheme = PlainHTTP ? "http" : "https";
  u.Host = Host;
  u.Path = "/v2/_catalog";
  if (!last.empty()) {
    http::Values q;
    q.Set("last", std::string(last));
    u.RawQuery = q.Encode();
  }
  return listPages(AppendScopes(ctx, {std::string(kScopeRegistryCatalog)}), *Client, u, "repositories", Listing, fn);
}

}  // namespace vorlane::ocidist
