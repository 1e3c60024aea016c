#include "pkg/externalinputs/externalinputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "pkg/egress/egress.h"
#include "pkg/errors/condition.h"
#include "pkg/externalinputs/support_test.h"
#include "pkg/readscope/readscope.h"
#include "platform/base/fmt.h"

namespace vorlane::externalinputs {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace testing;

const std::string kHex = hexOf("alpha");

TEST(ExternalinputsConditions, Registrations) {
  const struct {
    const errors::Identity& id;
    std::string code, shortCode, message;
  } want[] = {
      {ErrSchemeNotAllowed(), "scheme-not-allowed", "E0128", "externalinputs: URL scheme is not allowed"},
      {ErrAcquisitionDisabled(), "acquisition-disabled", "E0126", "externalinputs: acquisition is disabled for unpinned inputs"},
      {ErrDigestMismatch(), "digest-mismatch", "E0127", "externalinputs: fetched bytes mismatch the pinned digest"},
      {ErrStoreCorrupt(), "store-corrupt", "E0129", "externalinputs: store blob mismatches its pinned record"},
  };
  for (const auto& w : want) {
    EXPECT_EQ(errors::ConditionByCode(w.code), (errors::Condition{w.code, w.shortCode, w.message}));
    EXPECT_EQ(w.id.ErrorShortCode(), w.shortCode);
  }
}

TEST(ExternalinputsClassify, Schemes) {
  const std::string kAllowed = "(allowed schemes: https, http to a loopback host, oci)";
  const struct {
    std::string url;
    bool ok;
    inputKind kind;
    std::string message;  // the whole message when refused
  } cases[] = {
      {"HTTPS://example.com/a.json", true, inputKind::kHTTP, ""},
      {"https://example.com/a.json", true, inputKind::kHTTP, ""},
      {"http://localhost:8080/a", true, inputKind::kHTTP, ""},
      {"http://127.0.0.1/a", true, inputKind::kHTTP, ""},
      {"http://[::1]:9/a", true, inputKind::kHTTP, ""},
      {"http://docs.localhost/a", true, inputKind::kHTTP, ""},
      {"OCI://registry.example/inputs/a:1", true, inputKind::kOCI, ""},
      {"http://example.com/a", false, {},
       "externalinputs: \"http://example.com/a\": plain http is allowed for loopback hosts only " + kAllowed +
           ": externalinputs: URL scheme is not allowed"},
      // Loopback names are compared as written.
      {"http://LOCALHOST/a", false, {},
       "externalinputs: \"http://LOCALHOST/a\": plain http is allowed for loopback hosts only " + kAllowed +
           ": externalinputs: URL scheme is not allowed"},
      {"ftp://example.com/a", false, {},
       "externalinputs: \"ftp://example.com/a\": scheme \"ftp\" is not allowed " + kAllowed +
           ": externalinputs: URL scheme is not allowed"},
      {"example.com/a", false, {},
       "externalinputs: \"example.com/a\": scheme \"\" is not allowed " + kAllowed +
           ": externalinputs: URL scheme is not allowed"},
  };
  for (const auto& c : cases) {
    auto got = classify(c.url);
    if (c.ok) {
      ASSERT_TRUE(got) << c.url << ": " << got.error().Text();
      EXPECT_EQ(*got, c.kind) << c.url;
      continue;
    }
    ASSERT_FALSE(got) << c.url;
    EXPECT_EQ(got.error().Text(), c.message);
    EXPECT_TRUE(Is(got.error(), ErrSchemeNotAllowed())) << c.url;
  }
  auto bad = classify("https://example.com/%zz");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().Text(), StartsWith("externalinputs: parse URL \"https://example.com/%zz\": "));
  EXPECT_FALSE(Is(bad.error(), ErrSchemeNotAllowed()));
}

TEST(ExternalinputsOCIReference, Grammar) {
  const std::string digest = "sha256:" + kHex;
  const struct {
    std::string url;
    std::string repository, reference;  // empty repository: refused with message
    std::string message;
  } cases[] = {
      {"oci://registry.example/inputs/data:1.0", "registry.example/inputs/data", "1.0", ""},
      {"registry.example/inputs/data:v2", "registry.example/inputs/data", "v2", ""},
      {"OCI://registry.example/inputs/data:v2", "registry.example/inputs/data", "v2", ""},
      {"oci://registry.example:5000/inputs/data:1.0", "registry.example:5000/inputs/data", "1.0", ""},
      {"oci://registry.example/inputs/data@" + digest, "registry.example/inputs/data", digest, ""},
      {"oci://registry.example/inputs/data", "", "",
       "externalinputs: \"oci://registry.example/inputs/data\": an oci input reference must carry a tag or digest"},
      // The only colon belongs to the registry's port.
      {"oci://registry.example:5000/inputs/data", "", "",
       "externalinputs: \"oci://registry.example:5000/inputs/data\": an oci input reference must carry a tag or digest"},
      {"oci://registry.example/inputs/data:", "", "",
       "externalinputs: \"oci://registry.example/inputs/data:\": an oci input reference must carry a tag or digest"},
      {"oci://registry.example/inputs/data@latest", "", "",
       "externalinputs: \"oci://registry.example/inputs/data@latest\": digest reference \"latest\" is not sha256:<hex>"},
      {"oci://r.example/d@sha256:" + kHex.substr(1), "", "",
       "externalinputs: \"oci://r.example/d@sha256:" + kHex.substr(1) + "\": digest reference \"sha256:" +
           kHex.substr(1) + "\" is not sha256:<hex>"},
  };
  for (const auto& c : cases) {
    auto got = parseOCIReference(c.url);
    if (c.repository.empty()) {
      ASSERT_FALSE(got) << c.url;
      EXPECT_EQ(got.error().Text(), c.message);
      continue;
    }
    ASSERT_TRUE(got) << c.url << ": " << got.error().Text();
    EXPECT_EQ(got->repository, c.repository) << c.url;
    EXPECT_EQ(got->reference, c.reference) << c.url;
  }
}

TEST(ExternalinputsPins, MalformedDigestFailsBeforeTheStore) {
  std::string upper = kHex;
  upper[0] = 'A';
  if (upper == kHex) upper[1] = 'B';
  for (const std::string& bad : {upper, kHex.substr(1), kHex + "0", "sha256:" + kHex}) {
    Workspace ws;
    const std::string url = "https://example.com/a.json";
    auto lock = lockWith({pin(url, bad, 5)});
    // Offline: had the store been looked at, the refill would report offline egress.
    auto service = NewRefilling(ws.root, kCacheDir, &lock, nullptr, offline());
    auto got = service->Fetch(os::Context(), url, "helm");
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Text(),
              Sprintf("externalinputs: %q: pinned digest %q is not a lowercase hex sha256", url, bad));
    EXPECT_FALSE(os::Lstat(ws.store()));
    EXPECT_EQ(service->Records()[0].RequiredBy, std::vector<std::string>{});
  }
}

TEST(ExternalinputsServe, FromTheStore) {
  const std::string httpURL = "https://example.com/a.json";
  const std::string ociURL = "oci://registry.example/inputs/data";  // no tag: a stored blob needs no parse
  const struct {
    std::string name;
    std::string url;
    std::string stored;  // absent when empty
    std::string want;    // served bytes; empty when refused
    std::string message;
    Error condition;
  } cases[] = {
      {"http intact", httpURL, "alpha", "alpha", "", nullptr},
      {"http altered", httpURL, "alphA", "",
       Sprintf("externalinputs: %q: store blob sha256 is %s, pinned digest is %s: externalinputs: store blob mismatches "
               "its pinned record",
               httpURL, hexOf("alphA"), kHex),
       ErrStoreCorrupt()},
      // Held by its length only: the pin names the manifest, which the store does not keep.
      {"oci other content of the pinned length", ociURL, "omega", "omega", "", nullptr},
      {"oci wrong length", ociURL, "omeg", "",
       Sprintf("externalinputs: %q: store blob sha256/%s is 4 bytes but the pinned record says 5: externalinputs: store "
               "blob mismatches its pinned record",
               ociURL, kHex),
       ErrStoreCorrupt()},
  };
  for (const auto& c : cases) {
    Workspace ws;
    ws.put(kHex, c.stored);
    auto lock = lockWith({pin(c.url, kHex, 5, {"helm"})});
    auto service = NewRefilling(ws.root, kCacheDir, &lock, nullptr, offline());
    auto got = service->Fetch(os::Context(), c.url, "compose");
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().Text(), c.message) << c.name;
      EXPECT_TRUE(Is(got.error(), c.condition)) << c.name;
      EXPECT_EQ(service->Records()[0].RequiredBy, std::vector<std::string>{"helm"}) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
    EXPECT_EQ(text(*got), c.want) << c.name;
    // The requester is appended once, however often it asks.
    ASSERT_TRUE(service->Fetch(os::Context(), c.url, "compose"));
    ASSERT_TRUE(service->Fetch(os::Context(), c.url, ""));
    EXPECT_EQ(service->Records()[0].RequiredBy, (std::vector<std::string>{"helm", "compose"})) << c.name;
    EXPECT_TRUE(service->AcquiredRecords().empty());
  }
}

TEST(ExternalinputsServe, MissingBlobWithoutTheNetwork) {
  const std::string httpURL = "https://example.com/a.json";
  const std::string ociURL = "oci://registry.example/inputs/data:1.0";
  const Error refusal = New("no workspace was found");
  const struct {
    std::string name;
    std::string url;
    bool refused;  // built with the write refusal
    std::string message;
    Error condition;
  } cases[] = {
      {"http offline", httpURL, false, Sprintf("externalinputs: fetch %q: ", httpURL), egress::ErrOfflineEgress()},
      {"oci offline", ociURL, false,
       Sprintf("externalinputs: refill %q: externalinputs: pull %q: ", ociURL, "registry.example/inputs/data"),
       egress::ErrOfflineEgress()},
      {"oci without a tag", "oci://registry.example/inputs/data", false,
       "externalinputs: \"oci://registry.example/inputs/data\": an oci input reference must carry a tag or digest",
       nullptr},
      {"write refusal", httpURL, true,
       Sprintf("%q is pinned by the lockfile but missing from the artifact cache, and is not fetched again: no workspace "
               "was found",
               httpURL),
       refusal},
  };
  for (const auto& c : cases) {
    Workspace ws;
    auto lock = lockWith({pin(c.url, kHex, 5)});
    auto service = NewRefilling(ws.root, kCacheDir, &lock, c.refused ? refusal : Error(), offline());
    auto got = service->Fetch(os::Context(), c.url, "helm");
    ASSERT_FALSE(got) << c.name;
    EXPECT_THAT(got.error().Text(), StartsWith(c.message)) << c.name;
    if (c.condition) {
      EXPECT_TRUE(Is(got.error(), c.condition)) << c.name << ": " << got.error().Text();
    }
    EXPECT_TRUE(ws.blobs().empty()) << c.name;
    EXPECT_EQ(service->Records()[0].RequiredBy, std::vector<std::string>{}) << c.name;
  }
}

TEST(ExternalinputsPins, SeedsRecordsAndCopies) {
  Workspace ws;
  // One URL twice: the later row stays. Records come back in byte order (upper case first).
  auto lock = lockWith({pin("https://b.example/x", kHex, 1, {"first"}), pin("https://a.example/x", kHex, 2),
                        pin("https://b.example/x", kHex, 3, {"second"}), pin("https://B.example/x", kHex, 4)});
  auto service = NewAcquiring(ws.root, kCacheDir, &lock, offline());
  auto records = service->Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].URL, "https://B.example/x");
  EXPECT_EQ(records[1].URL, "https://a.example/x");
  EXPECT_EQ(records[2].URL, "https://b.example/x");
  EXPECT_EQ(records[2].Size, 3);
  EXPECT_EQ(records[2].RequiredBy, std::vector<std::string>{"second"});
  records[2].RequiredBy.push_back("changed");
  lock.ExternalInputs[2].RequiredBy.push_back("changed too");
  EXPECT_EQ(service->Records()[2].RequiredBy, std::vector<std::string>{"second"});
  EXPECT_TRUE(service->AcquiredRecords().empty());
  EXPECT_TRUE(NewRefilling(ws.root, kCacheDir, nullptr, nullptr, offline())->Records().empty());
  EXPECT_EQ(StoreRoot("/w", ".vorlane/cache"), "/w/.vorlane/cache/inputs");
}

TEST(ExternalinputsRefusal, UnpinnedAndTheDeclineRecorder) {
  Workspace ws;
  auto service = NewRefilling(ws.root, kCacheDir, nullptr, nullptr, online());
  auto recorder = NewDeclineRecorder(service);
  const std::string a = "https://b.example/x.json", b = "https://a.example/y.json";
  for (int i = 0; i < 3; ++i) {
    auto got = recorder->Fetch(os::Context(), a, "helm");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(),
              Sprintf("%q is not pinned in the lockfile; run `vorlane pull --release <release>` to pin every external "
                      "input this Release's render consumes, then build again: externalinputs: acquisition is "
                      "disabled for unpinned inputs",
                      a));
    EXPECT_TRUE(Is(got.error(), ErrAcquisitionDisabled()));
  }
  EXPECT_FALSE(recorder->Fetch(os::Context(), b, "helm"));
  // Refused for another reason: not a decline.
  EXPECT_FALSE(recorder->Fetch(os::Context(), "ftp://c.example/z", "helm"));
  EXPECT_EQ(recorder->Declined(), (std::vector<std::string>{b, a}));
  EXPECT_TRUE(ws.blobs().empty());
  EXPECT_TRUE(service->Records().empty());
}

// A fetcher that holds its caller until released.
class heldFetcher final : public Fetcher {
 public:
  std::promise<void> entered;
  std::shared_future<void> release;
  Result<Bytes> Fetch(const os::Context&, std::string_view, std::string_view) override {
    entered.set_value();
    release.wait();
    return std::unexpected(Errorf("wrapped: %w", Error(ErrAcquisitionDisabled())));
  }
};

TEST(ExternalinputsConcurrency, DeclineRecorderListsWhileAFetchRuns) {
  auto inner = std::make_shared<heldFetcher>();
  std::promise<void> go;
  inner->release = go.get_future().share();
  auto recorder = NewDeclineRecorder(inner);
  auto entered = inner->entered.get_future();
  std::thread fetching([&] { (void)recorder->Fetch(os::Context(), "https://a.example/x", "helm"); });
  entered.wait();
  // Listing does not wait for the fetch beneath.
  auto listed = std::async(std::launch::async, [&] { return recorder->Declined(); });
  EXPECT_EQ(listed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(listed.get().empty());
  go.set_value();
  fetching.join();
  EXPECT_EQ(recorder->Declined(), std::vector<std::string>{"https://a.example/x"});
}

TEST(ExternalinputsScope, ReadsThroughALinkOutOfTheCacheAreRefused) {
  Workspace ws;
  EXPECT_FALSE(os::MkdirAll(ws.outside + "/sha256", 0755));
  EXPECT_FALSE(os::WriteFile(ws.outside + "/sha256/" + kHex, "alpha", 0644));
  EXPECT_FALSE(os::Symlink(ws.outside, ws.store()));
  const std::string url = "https://example.com/a.json";
  auto lock = lockWith({pin(url, kHex, 5)});
  auto got = NewRefilling(ws.root, kCacheDir, &lock, nullptr, offline())->Fetch(os::Context(), url, "helm");
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), readscope::ErrReadLeadsOutOfWorkspace())) << got.error().Text();
}

}  // namespace
}  // namespace vorlane::externalinputs
