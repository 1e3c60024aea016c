#include "pkg/oci/referrers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "pkg/oci/bundle.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/oci/peer_test.h"
#include "pkg/oci/plugin_artifact.h"
#include "pkg/pathscope/scratch_test.h"
#include "platform/http/httptest/httptest.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/timefmt.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::oci {
namespace {

using peertest::bytesOf;
using peertest::textOf;

bool referrersHolds(const Error& err, const errors::Slot& slot) { return Is(err, Error(slot.Get())); }

const std::string kComponentType = "application/vnd.vorlane.component.v1beta1+yaml";
const std::string kDeprecationType = "application/vnd.vorlane.deprecation.v1+json";
const std::string kDocument = "apiVersion: vorlane.dev/v1beta1\nkind: Component\nmetadata:\n  name: web\n";

os::Time at(std::string_view rfc3339) {
  auto t = os::ParseTime(os::kLayoutRFC3339, rfc3339);
  EXPECT_TRUE(t) << rfc3339;
  return t ? t->T : os::Time{};
}

TEST(OciPublishedAt, FormatAndPayload) {
  const os::Time local = at("2026-03-01T14:00:00.75+02:00");
  EXPECT_EQ(FormatPublishedAt(local), "2026-03-01T12:00:00Z");
  auto payload = MarshalPublishedAt(local);
  ASSERT_TRUE(payload) << payload.error().Text();
  EXPECT_EQ(textOf(*payload), R"({"publishedAt":"2026-03-01T12:00:00Z"})");
  auto back = UnmarshalPublishedAt(*payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, at("2026-03-01T12:00:00Z"));
  EXPECT_EQ(back->OffsetSec, 0);

  auto zero = MarshalPublishedAt(os::Time{});
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().Text(), "a publication date needs a time");

  const struct {
    std::string payload;
    std::string error;  // the start of it; empty: accepted
  } cases[] = {
      {R"({"publishedAt":"2026-03-01T12:00:00+01:00"})", ""},
      {R"({"publishedAt":"2026-03-01T12:00:00Z"} and then anything)", ""},
      {R"({"publishedAt":"2026-03-01T12:00:00Z","by":"ci"})", "decode publication date: json: unknown field \"by\""},
      {R"({"publishedAt":""})", "publication date payload carries no publishedAt"},
      {R"({})", "publication date payload carries no publishedAt"},
      {R"({"publishedAt":"2026-03-01"})", "publication date \"2026-03-01\" is not an RFC 3339 timestamp: "},
      {R"({"publishedAt":"yesterday"})", "publication date \"yesterday\" is not an RFC 3339 timestamp: "},
      {R"({"publishedAt":20260301})", "decode publication date: "},
      {"[1]", "decode publication date: "},
      {"", "decode publication date: EOF"},
      {"{\"publishedAt\":", "decode publication date: "},
  };
  for (const auto& c : cases) {
    auto got = UnmarshalPublishedAt(bytesOf(c.payload));
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.payload << ": " << got.error().Text();
      continue;
    }
    ASSERT_FALSE(got) << c.payload;
    EXPECT_TRUE(got.error().Text().starts_with(c.error)) << c.payload << ": " << got.error().Text();
  }
  EXPECT_EQ(*UnmarshalPublishedAt(bytesOf(cases[0].payload)), at("2026-03-01T11:00:00Z"));
}

// A subject pushed into a store, for referrers to attach to.
ocidist::Descriptor pushSubject(ocidist::Target& target, const std::string& tag = "1.0.0") {
  const os::Context ctx;
  auto digest = Push(ctx, target, tag, kComponentType, std::nullopt, bytesOf(kDocument));
  EXPECT_TRUE(digest) << digest.error().Text();
  auto desc = target.Resolve(ctx, tag);
  EXPECT_TRUE(desc);
  return desc ? ocidist::Plain(*desc) : ocidist::Descriptor{};
}

std::vector<std::string> digestsOf(const std::vector<ocidist::Descriptor>& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.Digest);
  return out;
}

TEST(OciReferrers, AttachListAndFetchInMemory) {
  const os::Context ctx;
  ocidist::MemoryStore store;
  const ocidist::Descriptor subject = pushSubject(store);
  pushSubject(store, "2.0.0");  // the same manifest under a second tag
  auto date = AttachPublishedAt(ctx, store, "1.0.0", at("2026-01-02T03:04:05Z"));
  ASSERT_TRUE(date) << date.error().Text();
  const std::string marker = R"({"severity":"warning","reason":"superseded"})";
  auto deprecation = AttachReferrer(ctx, store, "1.0.0", kDeprecationType, bytesOf(marker));
  ASSERT_TRUE(deprecation) << deprecation.error().Text();

  // The referrer manifest: the payload type as artifact type, the empty config, one titled layer,
  // the subject, and the fixed creation time only.
  auto raw = ocidist::ReadVerified(**store.Fetch(ctx, *deprecation), *deprecation, ocidist::kMaxManifestBytes);
  ASSERT_TRUE(raw);
  auto m = ocidist::ParseManifest(textOf(*raw));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ArtifactType, kDeprecationType);
  EXPECT_EQ(m->Config.MediaType, ocidist::kMediaTypeEmptyJSON);
  EXPECT_EQ(m->Config.Digest, ocidist::kEmptyJSONDigest);
  ASSERT_EQ(m->Layers.size(), 1u);
  EXPECT_EQ(m->Layers[0].Annotations, (ocidist::AnnotationMap{{"org.opencontainers.image.title", "deprecation.json"}}));
  ASSERT_TRUE(m->Subject);
  EXPECT_EQ(m->Subject->Digest, subject.Digest);
  EXPECT_EQ(m->Annotations, (ocidist::AnnotationMap{{"org.opencontainers.image.created", "1970-01-01T00:00:00Z"}}));

  auto dates = ListReferrers(ctx, store, "2.0.0", kPublishedAtMediaType);
  ASSERT_TRUE(dates) << dates.error().Text();
  EXPECT_EQ(digestsOf(*dates), std::vector<std::string>{date->Digest});
  EXPECT_EQ((*dates)[0].ArtifactType, kPublishedAtMediaType);
  auto all = ListReferrers(ctx, store, "1.0.0", "");
  ASSERT_TRUE(all);
  EXPECT_EQ(digestsOf(*all), (std::vector<std::string>{date->Digest, deprecation->Digest}));
  auto payload = FetchReferrerPayload(ctx, store, (*all)[1]);
  ASSERT_TRUE(payload);
  EXPECT_EQ(textOf(*payload), marker);

  // A referrer's own referrers are its own; an artifact that only shares a blob is no referrer.
  auto none = ListReferrers(ctx, store, date->Digest, "");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto read = ReadPublishedAtFully(ctx, store, date->Digest);
  EXPECT_FALSE(read.Found);
  EXPECT_FALSE(read.Err);

  // A subject that does not resolve: nothing is pushed.
  auto before = ListTags(ctx, store);
  auto refused = AttachReferrer(ctx, store, "9.9.9", kDeprecationType, bytesOf("{\"other\":1}"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Text().starts_with("oci: resolve subject \"9.9.9\": ")) << refused.error().Text();
  EXPECT_FALSE(*store.Exists(ctx, ocidist::DescriptorOf(kDeprecationType, bytesOf("{\"other\":1}"))));
  EXPECT_EQ(*ListTags(ctx, store), *before);
}

class noDiscovery final : public ocidist::ReadOnlyTarget {
 public:
  ocidist::MemoryStore inner;
  Result<ocidist::Descriptor> Resolve(const os::Context& ctx, std::string_view reference) override {
    return inner.Resolve(ctx, reference);
  }
  Result<ocidist::Stream> Fetch(const os::Context& ctx, const ocidist::Descriptor& d) override { return inner.Fetch(ctx, d); }
};

TEST(OciReferrers, UnansweredQuestionsCarryE0142) {
  const os::Context ctx;
  noDiscovery plain;
  pushSubject(plain.inner);
  auto refused = ListReferrers(ctx, plain, "1.0.0", "");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(referrersHolds(refused.error(), errReferrerDiscoveryUnavailable));
  EXPECT_EQ(refused.error().Text(),
            "oci: target does not support referrer discovery: *vorlane::oci::(anonymous namespace)::noDiscovery: "
            "oci: referrer discovery could not be completed");

  ocidist::MemoryStore untracked(false);
  pushSubject(untracked);
  auto unlisted = ListReferrers(ctx, untracked, "1.0.0", "");
  ASSERT_FALSE(unlisted);
  EXPECT_TRUE(referrersHolds(unlisted.error(), errReferrerDiscoveryUnavailable));
  EXPECT_TRUE(unlisted.error().Text().starts_with("oci: list referrers of \"1.0.0\": ")) << unlisted.error().Text();

  ocidist::MemoryStore store;
  auto missing = ListReferrers(ctx, store, "1.0.0", "");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(referrersHolds(missing.error(), errReferrerDiscoveryUnavailable));
  EXPECT_TRUE(missing.error().Text().starts_with("oci: resolve subject \"1.0.0\": ")) << missing.error().Text();

  for (ocidist::ReadOnlyTarget* t : std::initializer_list<ocidist::ReadOnlyTarget*>{&plain, &untracked, &store}) {
    PublishedAtRead read = ReadPublishedAtFully(ctx, *t, "1.0.0");
    EXPECT_FALSE(read.Found);
    EXPECT_TRUE(referrersHolds(read.Err, errReferrerDiscoveryUnavailable)) << read.Err.Text();
  }
}

// Pushes a publication-date referrer whose layer descriptor is given as is (its blob may be
// missing, or its size wrong).
ocidist::Descriptor pushReferrerWithLayer(ocidist::MemoryStore& store, const ocidist::Descriptor& subject,
                                          const ocidist::Descriptor& layer) {
  ocidist::Manifest m;
  m.MediaType = std::string(ocidist::kMediaTypeImageManifest);
  m.ArtifactType = std::string(kPublishedAtMediaType);
  m.Config = ocidist::Plain(ocidist::EmptyJSONDescriptor());
  m.Layers = {layer};
  m.Subject = subject;
  std::string bytes = *ocidist::MarshalManifest(m);
  auto desc = ocidist::DescriptorOf(ocidist::kMediaTypeImageManifest, bytesOf(bytes));
  EXPECT_FALSE(store.Push(os::Context(), desc, bytesOf(bytes)));
  return desc;
}

TEST(OciPublishedAt, TheEarliestWinsAndFailuresStandBeside) {
  const os::Context ctx;
  const os::Time early = at("2025-06-01T00:00:00Z"), late = at("2026-06-01T00:00:00Z");
  for (bool earlyFirst : {true, false}) {
    ocidist::MemoryStore store;
    const ocidist::Descriptor subject = pushSubject(store);
    ASSERT_TRUE(AttachReferrer(ctx, store, "1.0.0", kPublishedAtMediaType, bytesOf(R"({"publishedAt":"2020-01-01"})")));
    ASSERT_TRUE(AttachPublishedAt(ctx, store, "1.0.0", earlyFirst ? early : late));
    ASSERT_TRUE(AttachReferrer(ctx, store, "1.0.0", kPublishedAtMediaType, bytesOf("not json")));
    ASSERT_TRUE(AttachPublishedAt(ctx, store, "1.0.0", earlyFirst ? late : early));
    // One date whose payload is not there: skipped without a word.
    const std::string lost = R"({"publishedAt":"2000-01-01T00:00:00Z"})";
    pushReferrerWithLayer(store, subject, ocidist::DescriptorOf(kPublishedAtMediaType, bytesOf(lost)));
    PublishedAtRead read = ReadPublishedAtFully(ctx, store, "1.0.0");
    EXPECT_TRUE(read.Found);
    EXPECT_EQ(read.At, early) << earlyFirst;
    EXPECT_FALSE(read.Err) << read.Err.Text();

    // A payload that arrives broken is reported beside the date.
    const std::string held = R"({"publishedAt":"1999-01-01T00:00:00Z"})";
    ASSERT_TRUE(ocidist::PushBytes(ctx, store, kPublishedAtMediaType, bytesOf(held)));
    ocidist::Descriptor wrongSize = ocidist::DescriptorOf(kPublishedAtMediaType, bytesOf(held));
    wrongSize.Size -= 1;
    pushReferrerWithLayer(store, subject, wrongSize);
    read = ReadPublishedAtFully(ctx, store, "1.0.0");
    EXPECT_TRUE(read.Found);
    EXPECT_EQ(read.At, early);
    ASSERT_TRUE(read.Err);
    EXPECT_TRUE(read.Err.Text().starts_with("oci: fetch referrer payload: ")) << read.Err.Text();
  }

  // A payload that claims more than a payload may weigh is not read.
  ocidist::MemoryStore capped;
  const ocidist::Descriptor cappedSubject = pushSubject(capped);
  const std::string small = R"({"publishedAt":"2001-01-01T00:00:00Z"})";
  ASSERT_TRUE(ocidist::PushBytes(ctx, capped, kPublishedAtMediaType, bytesOf(small)));
  ocidist::Descriptor huge = ocidist::DescriptorOf(kPublishedAtMediaType, bytesOf(small));
  huge.Size = static_cast<int64_t>(kMaxReferrerPayloadBytes) + 1;
  const ocidist::Descriptor hugeReferrer = pushReferrerWithLayer(capped, cappedSubject, huge);
  auto refused = FetchReferrerPayload(ctx, capped, hugeReferrer);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ocidist::ErrSizeOverCap())) << refused.error().Text();

  // No referrers of the type: no date, no error.
  ocidist::MemoryStore store;
  pushSubject(store);
  ASSERT_TRUE(AttachReferrer(ctx, store, "1.0.0", kDeprecationType, bytesOf(R"({"severity":"warning"})")));
  PublishedAtRead none = ReadPublishedAtFully(ctx, store, "1.0.0");
  EXPECT_FALSE(none.Found);
  EXPECT_FALSE(none.Err);
}

TEST(OciPublishedEntity, EveryForm) {
  const os::Context ctx;
  ocidist::MemoryStore store;
  ASSERT_TRUE(Push(ctx, store, "1.0.0", kComponentType, std::nullopt, bytesOf(kDocument)));

  pathscope::testing::Scratch s;
  s.file("root/web.yaml", kDocument);
  s.file("root/files/readme.txt", "hello\n");
  auto bundle = Bundle("Component", s.at("root/web.yaml"), {"files/readme.txt"});
  ASSERT_TRUE(bundle) << bundle.error().Text();
  ASSERT_TRUE(Push(ctx, store, "2.0.0", bundle->MediaType, std::nullopt, bundle->Content));

  const std::string entity = "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\nmetadata:\n  name: x\n";
  auto plugin = PushPluginManifest(ctx, store, "3.0.0", bytesOf(entity), bytesOf(std::string_view("\0asm", 4)), {});
  ASSERT_TRUE(plugin);

  auto document = PullPublishedEntity(ctx, store, "1.0.0");
  ASSERT_TRUE(document) << document.error().Text();
  EXPECT_EQ(textOf(document->Bytes), kDocument);
  EXPECT_EQ(document->MediaType, kComponentType);
  auto packed = PullPublishedEntity(ctx, store, "2.0.0");
  ASSERT_TRUE(packed) << packed.error().Text();
  EXPECT_EQ(packed->Bytes, bundle->Content);
  EXPECT_EQ(packed->MediaType, "application/vnd.vorlane.component.v1beta1+tar+gz");
  EXPECT_EQ(textOf(EntityFile(packed->Bytes)->Content), kDocument);
  auto pluginEntity = PullPublishedEntity(ctx, store, "3.0.0");
  ASSERT_TRUE(pluginEntity) << pluginEntity.error().Text();
  EXPECT_EQ(textOf(pluginEntity->Bytes), entity);
  EXPECT_EQ(pluginEntity->MediaType, kPluginMediaType);
  EXPECT_EQ(pluginEntity->Digest, *plugin);
  auto missing = PullPublishedEntity(ctx, store, "4.0.0");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(referrersHolds(missing.error(), errFetchNotFound));
}

// ---- The real registry answers no referrers API: the tag-schema fallback.

TEST(OciReferrersRegistry, TagSchemaFallback) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  registrytest::FaultProxy proxy(registry.Host());
  ASSERT_FALSE(proxy.StartError());
  peertest::emptyCredentials creds;
  const os::Context ctx = WithWriteRetryPause(os::Context(), std::chrono::milliseconds(1));
  auto repo = NewRemoteRepository(registry.Host() + "/entities/web", peertest::egressClient());
  ASSERT_TRUE(repo);
  const ocidist::Descriptor subject = pushSubject(**repo);

  const os::Time early = at("2025-06-01T00:00:00Z"), late = at("2026-06-01T00:00:00Z");
  auto lateRef = AttachPublishedAt(ctx, **repo, "1.0.0", late);
  ASSERT_TRUE(lateRef) << lateRef.error().Text();
  auto earlyRef = AttachPublishedAt(ctx, **repo, "1.0.0", early);
  ASSERT_TRUE(earlyRef) << earlyRef.error().Text();
  auto deprecation = AttachReferrer(ctx, **repo, "1.0.0", kDeprecationType, bytesOf(R"({"severity":"error"})"));
  ASSERT_TRUE(deprecation) << deprecation.error().Text();
  EXPECT_EQ((*repo)->ReferrersState(), 2) << "the registry was expected to answer no referrers API";

  auto dates = ListReferrers(ctx, **repo, "1.0.0", kPublishedAtMediaType);
  ASSERT_TRUE(dates) << dates.error().Text();
  EXPECT_EQ(digestsOf(*dates), (std::vector<std::string>{lateRef->Digest, earlyRef->Digest}));
  auto marks = ListReferrers(ctx, **repo, "1.0.0", kDeprecationType);
  ASSERT_TRUE(marks);
  EXPECT_EQ(digestsOf(*marks), std::vector<std::string>{deprecation->Digest});
  EXPECT_EQ(textOf(*FetchReferrerPayload(ctx, **repo, (*marks)[0])), R"({"severity":"error"})");
  PublishedAtRead read = ReadPublishedAtFully(ctx, **repo, "1.0.0");
  EXPECT_TRUE(read.Found);
  EXPECT_EQ(read.At, early);
  EXPECT_FALSE(read.Err) << read.Err.Text();

  // The fallback index itself, read raw: every referrer with its artifact type.
  http::Request get;
  get.Method = "GET";
  get.Url = *http::ParseURL("http://" + registry.Host() + "/v2/entities/web/manifests/" + *ocidist::ReferrersTag(subject.Digest));
  get.Headers.Set("Accept", std::string(ocidist::kMediaTypeImageIndex));
  auto resp = peertest::egressClient()->Do(get);
  ASSERT_TRUE(resp) << resp.error().Text();
  ASSERT_EQ(resp->StatusCode, 200);
  auto body = http::ReadAll(*resp->Body, 1 << 20);
  resp->Body->Close();
  auto index = ocidist::ParseIndex(*body);
  ASSERT_TRUE(index) << *body;
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& d : index->Manifests) listed.emplace_back(d.Digest, d.ArtifactType);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{lateRef->Digest, std::string(kPublishedAtMediaType)},
                                                                       {earlyRef->Digest, std::string(kPublishedAtMediaType)},
                                                                       {deprecation->Digest, kDeprecationType}}));

  // Through the proxy: a payload not found is skipped, another failure reported beside the date;
  // a listing that fails is a question left unanswered.
  auto proxied = NewRemoteRepository(proxy.Host() + "/entities/web", peertest::egressClient());
  ASSERT_TRUE(proxied);
  auto earlyManifest = ocidist::ParseManifest(textOf(*ocidist::ReadVerified(
      **(*repo)->Fetch(ctx, *earlyRef), *earlyRef, ocidist::kMaxManifestBytes)));
  const std::string earlyPayload = earlyManifest->Layers[0].Digest;
  proxy.Add({"GET", "/blobs/" + earlyPayload, registrytest::Fault::kStatus, 404, 1});
  read = ReadPublishedAtFully(ctx, **proxied, "1.0.0");
  EXPECT_TRUE(read.Found);
  EXPECT_EQ(read.At, late);
  EXPECT_FALSE(read.Err) << read.Err.Text();
  proxy.Add({"GET", "/blobs/" + earlyPayload, registrytest::Fault::kStatus, 400, 1});
  read = ReadPublishedAtFully(ctx, **proxied, "1.0.0");
  EXPECT_TRUE(read.Found);
  EXPECT_EQ(read.At, late);
  EXPECT_TRUE(read.Err);
  proxy.Add({"GET", "/manifests/sha256-", registrytest::Fault::kStatus, 400, -1});
  auto failing = ListReferrers(ctx, **proxied, "1.0.0", "");
  ASSERT_FALSE(failing);
  EXPECT_TRUE(referrersHolds(failing.error(), errReferrerDiscoveryUnavailable)) << failing.error().Text();
  EXPECT_TRUE(failing.error().Text().starts_with("oci: list referrers of \"1.0.0\": ")) << failing.error().Text();
  read = ReadPublishedAtFully(ctx, **proxied, "1.0.0");
  EXPECT_FALSE(read.Found);
  EXPECT_TRUE(referrersHolds(read.Err, errReferrerDiscoveryUnavailable));
}

// A registry on 127.0.0.1 that answers the referrers API, two pages long, and ignores the
// artifact-type filter (the client filters too).
struct referrersAPI {
  std::mutex mu;
  std::map<std::string, std::pair<std::string, std::string>> content;  // path: type, body; guarded by mu
  std::vector<std::string> pages;                                      // guarded by mu
  std::vector<std::string> seen;                                       // guarded by mu
  std::string subjectDigest;
  std::string failingDigest;  // its listing answers 500
  std::unique_ptr<httptest::LoopbackServer> server;

  referrersAPI() {
    server = std::make_unique<httptest::LoopbackServer>([this](http::ResponseWriter& w, const http::ServerRequest& r) {
      std::lock_guard lock(mu);
      seen.push_back(r.Method + " " + r.Target);
      const std::string referrers = "/v2/app/referrers/" + subjectDigest;
      if (r.Path == "/v2/app/referrers/" + failingDigest) {
        w.WriteHeader(500);
        return;
      }
      if (r.Path == referrers) {
        const bool second = r.RawQuery.find("page=2") != std::string::npos;
        w.Headers().Set("Content-Type", std::string(ocidist::kMediaTypeImageIndex));
        if (!second) w.Headers().Set("Link", "<" + referrers + "?page=2>; rel=\"next\"");
        w.Write(pages[second ? 1 : 0]);
        return;
      }
      auto it = content.find(r.Path);
      if (it == content.end()) {
        w.WriteHeader(404);
        return;
      }
      w.Headers().Set("Content-Type", it->second.first);
      w.Headers().Set("Docker-Content-Digest", ocidist::DigestOf(it->second.second));
      w.Write(it->second.second);
    });
  }
  void put(const std::string& path, const std::string& type, const std::string& body) {
    std::lock_guard lock(mu);
    content[path] = {type, body};
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server->Port()); }
};

TEST(OciReferrersAPI, ListedByTheRegistryItself) {
  referrersAPI fake;
  ASSERT_FALSE(fake.server->StartError());
  peertest::emptyCredentials creds;
  const os::Context ctx;
  const std::string subject = *ocidist::MarshalManifest(ocidist::Manifest{
      2, std::string(ocidist::kMediaTypeImageManifest), kComponentType, ocidist::Plain(ocidist::EmptyJSONDescriptor()),
      {ocidist::DescriptorOf(kComponentType, bytesOf(kDocument))}, std::nullopt, {}});
  fake.subjectDigest = ocidist::DigestOf(subject);
  fake.put("/v2/app/manifests/1.0.0", std::string(ocidist::kMediaTypeImageManifest), subject);
  fake.put("/v2/app/manifests/2.0.0", std::string(ocidist::kMediaTypeImageManifest), subject + " ");
  fake.failingDigest = ocidist::DigestOf(subject + " ");

  // Three referrers: two dates (the later listed first) and a deprecation marker.
  std::vector<ocidist::Descriptor> listed;
  for (const auto& [type, payload] : std::vector<std::pair<std::string, std::string>>{
           {std::string(kPublishedAtMediaType), R"({"publishedAt":"2026-01-01T00:00:00Z"})"},
           {kDeprecationType, R"({"severity":"warning"})"},
           {std::string(kPublishedAtMediaType), R"({"publishedAt":"2024-01-01T00:00:00Z"})"}}) {
    ocidist::Manifest m;
    m.MediaType = std::string(ocidist::kMediaTypeImageManifest);
    m.ArtifactType = type;
    m.Config = ocidist::Plain(ocidist::EmptyJSONDescriptor());
    m.Layers = {ocidist::DescriptorOf(type, bytesOf(payload))};
    m.Subject = ocidist::DescriptorOf(ocidist::kMediaTypeImageManifest, bytesOf(subject));
    std::string bytes = *ocidist::MarshalManifest(m);
    ocidist::Descriptor d = ocidist::DescriptorOf(ocidist::kMediaTypeImageManifest, bytesOf(bytes));
    d.ArtifactType = type;
    listed.push_back(d);
    fake.put("/v2/app/manifests/" + d.Digest, std::string(ocidist::kMediaTypeImageManifest), bytes);
    fake.put("/v2/app/blobs/" + m.Layers[0].Digest, type, payload);
  }
  ocidist::Index first, second;
  first.MediaType = second.MediaType = std::string(ocidist::kMediaTypeImageIndex);
  first.Manifests = {listed[0], listed[1]};
  second.Manifests = {listed[2]};
  fake.pages = {*ocidist::MarshalIndex(first), *ocidist::MarshalIndex(second)};

  auto repo = NewRemoteRepository(fake.host() + "/app", peertest::egressClient());
  ASSERT_TRUE(repo);
  auto dates = ListReferrers(ctx, **repo, "1.0.0", kPublishedAtMediaType);
  ASSERT_TRUE(dates) << dates.error().Text();
  EXPECT_EQ(digestsOf(*dates), (std::vector<std::string>{listed[0].Digest, listed[2].Digest}));
  EXPECT_EQ((*repo)->ReferrersState(), 1);
  auto all = ListReferrers(ctx, **repo, "1.0.0", "");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 3u);
  PublishedAtRead read = ReadPublishedAtFully(ctx, **repo, "1.0.0");
  EXPECT_TRUE(read.Found);
  EXPECT_EQ(read.At, at("2024-01-01T00:00:00Z"));
  EXPECT_FALSE(read.Err) << read.Err.Text();
  {
    std::lock_guard lock(fake.mu);
    for (const std::string& s : fake.seen) EXPECT_EQ(s.find("sha256-"), std::string::npos) << "fallback asked: " << s;
  }

  // A listing the registry fails to answer.
  auto failing = ListReferrers(ctx, **repo, "2.0.0", "");
  ASSERT_FALSE(failing);
  EXPECT_TRUE(referrersHolds(failing.error(), errReferrerDiscoveryUnavailable)) << failing.error().Text();
  EXPECT_TRUE(failing.error().Text().starts_with("oci: list referrers of \"2.0.0\": ")) << failing.error().Text();
}

}  // namespace
}  // namespace vorlane::oci
