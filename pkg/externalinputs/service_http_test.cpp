// HTTP inputs against a real server on 127.0.0.1 that counts what it is asked and can change what
// it serves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "pkg/externalinputs/externalinputs.h"
#include "pkg/externalinputs/support_test.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/http/httptest/httptest.h"

namespace vorlane::externalinputs {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace testing;

class inputServer {
 public:
  struct answer {
    int status = 200;
    std::string body;
    bool streamed = false;  // chunked, with no length announced
    std::string location;   // a redirect's
  };

  inputServer()
      : server_([this](http::ResponseWriter& w, const http::ServerRequest& r) { serve(w, r); }) {
    EXPECT_FALSE(server_.StartError()) << server_.StartError().Text();
  }

  void set(const std::string& path, std::string body, int status = 200, bool streamed = false) {
    std::lock_guard lock(mu_);
    answers_[path] = answer{status, std::move(body), streamed};
  }
  void redirect(const std::string& path, std::string location) {
    std::lock_guard lock(mu_);
    answers_[path] = answer{302, "", false, std::move(location)};
  }
  int count(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }
  int total() const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& [path, c] : counts_) n += c;
    return n;
  }
  std::string url(const std::string& path) const { return server_.URL() + path; }

 private:
  void serve(http::ResponseWriter& w, const http::ServerRequest& r) {
    answer a;
    {
      std::lock_guard lock(mu_);
      ++counts_[r.Path];
      auto it = answers_.find(r.Path);
      if (it == answers_.end()) {
        w.WriteHeader(404);
        return;
      }
      a = it->second;
    }
    if (!a.location.empty()) w.Headers().Set("Location", a.location);
    w.WriteHeader(a.status);
    if (a.streamed) {
      w.Stream([body = a.body](http::StreamWriter& s) {
        (void)s.Write(body);
        (void)s.Flush();
      });
      return;
    }
    w.Write(a.body);
  }

  mutable std::mutex mu_;
  std::map<std::string, answer> answers_;  // guarded by mu_
  std::map<std::string, int> counts_;      // guarded by mu_
  httptest::LoopbackServer server_;
};

TEST(ExternalinputsHTTP, AcquireStoresAndPins) {
  Workspace ws;
  inputServer server;
  server.set("/a.json", "alpha");
  server.set("/same.json", "alpha");
  auto service = NewAcquiring(ws.root, kCacheDir, nullptr, online());
  const std::string a = server.url("/a.json"), same = server.url("/same.json");
  auto got = service->Fetch(os::Context(), a, "helm");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(text(*got), "alpha");
  EXPECT_EQ(*os::ReadTextFile(ws.blob(hexOf("alpha"))), "alpha");
  EXPECT_EQ(os::Stat(ws.blob(hexOf("alpha")))->Perm & 0777, 0644u);
  EXPECT_EQ(os::Stat(ws.store() + "/sha256")->Perm & 0777, 0755u);

  // Asked again, by another plug-in: served from the store, the requester recorded.
  ASSERT_TRUE(service->Fetch(os::Context(), a, "compose"));
  ASSERT_TRUE(service->Fetch(os::Context(), a, "helm"));
  EXPECT_EQ(server.count("/a.json"), 1);
  // Two URLs with the same bytes: one blob, two pins; an empty requester records none.
  ASSERT_TRUE(service->Fetch(os::Context(), same, ""));
  EXPECT_EQ(ws.blobs(), std::vector<std::string>{hexOf("alpha")});

  auto records = service->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].URL, a);
  EXPECT_EQ(records[0].SHA256, hexOf("alpha"));
  EXPECT_EQ(records[0].Size, 5);
  EXPECT_EQ(records[0].RequiredBy, (std::vector<std::string>{"helm", "compose"}));
  EXPECT_EQ(records[1].URL, same);
  EXPECT_TRUE(records[1].RequiredBy.empty());
  auto acquired = service->AcquiredRecords();
  ASSERT_EQ(acquired.size(), 2u);
  EXPECT_EQ(acquired[0].RequiredBy, (std::vector<std::string>{"helm", "compose"}));

  // An acquiring service keeps the pins it started with and serves them as pins.
  auto lock = lockWith(records);
  auto seeded = NewAcquiring(ws.root, kCacheDir, &lock, online());
  ASSERT_TRUE(seeded->Fetch(os::Context(), a, "terraform"));
  EXPECT_EQ(server.count("/a.json"), 1);
  EXPECT_TRUE(seeded->AcquiredRecords().empty());
  EXPECT_EQ(seeded->Records()[0].RequiredBy, (std::vector<std::string>{"helm", "compose", "terraform"}));
}

TEST(ExternalinputsHTTP, RefillWritesBackOrRefusesChangedBytes) {
  Workspace ws;
  inputServer server;
  server.set("/a.json", "alpha");
  const std::string url = server.url("/a.json");
  auto lock = lockWith({pin(url, hexOf("alpha"), 5)});
  auto service = NewRefilling(ws.root, kCacheDir, &lock, nullptr, online());
  auto got = service->Fetch(os::Context(), url, "helm");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*os::ReadTextFile(ws.blob(hexOf("alpha"))), "alpha");
  ASSERT_TRUE(service->Fetch(os::Context(), url, "helm"));
  EXPECT_EQ(server.count("/a.json"), 1);
  EXPECT_EQ(service->Records()[0].RequiredBy, std::vector<std::string>{"helm"});

  // Deleted again, and the server now serves other bytes: refused, nothing written.
  EXPECT_FALSE(os::Remove(ws.blob(hexOf("alpha"))));
  server.set("/a.json", "beta!");
  auto changed = service->Fetch(os::Context(), url, "compose");
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().Text(),
            Sprintf("externalinputs: %q: refetched bytes hash to %s, pinned digest is %s: externalinputs: fetched bytes "
                    "mismatch the pinned digest",
                    url, hexOf("beta!"), hexOf("alpha")));
  EXPECT_TRUE(Is(changed.error(), ErrDigestMismatch()));
  EXPECT_TRUE(ws.blobs().empty());
  EXPECT_EQ(service->Records()[0].RequiredBy, std::vector<std::string>{"helm"});
  EXPECT_EQ(service->Records()[0].SHA256, hexOf("alpha"));
}

TEST(ExternalinputsHTTP, WriteRefusalMakesNoRequest) {
  Workspace ws;
  inputServer server;
  server.set("/a.json", "alpha");
  const std::string url = server.url("/a.json");
  auto lock = lockWith({pin(url, hexOf("alpha"), 5)});
  auto service = NewRefilling(ws.root, kCacheDir, &lock, New("no workspace"), online());
  auto got = service->Fetch(os::Context(), url, "helm");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().Text(), HasSubstr("is not fetched again: no workspace"));
  EXPECT_EQ(server.total(), 0);
  EXPECT_FALSE(os::Lstat(ws.store()));
}

TEST(ExternalinputsHTTP, StatusesAndCaps) {
  Workspace ws;
  inputServer server;
  server.set("/gone", "nothing here", 404);
  server.set("/empty", "", 204);
  server.set("/sixteen", std::string(16, 's'));
  server.set("/long", std::string(17, 'l'));
  server.set("/long-streamed", std::string(40000, 'l'), 200, true);
  auto service = NewAcquiring(ws.root, kCacheDir, nullptr, online(), 16);
  const struct {
    std::string path;
    bool ok;
    std::string message;
  } cases[] = {
      {"/gone", false, Sprintf("externalinputs: fetch %q: HTTP 404", server.url("/gone"))},
      {"/empty", true, ""},
      {"/sixteen", true, ""},
      {"/long", false,
       Sprintf("externalinputs: read %q: the response of 17 bytes is larger than the 16-byte cap on an external input",
               server.url("/long"))},
      {"/long-streamed", false,
       Sprintf("externalinputs: read %q: the response is larger than the 16-byte cap on an external input",
               server.url("/long-streamed"))},
  };
  for (const auto& c : cases) {
    auto got = service->Fetch(os::Context(), server.url(c.path), "helm");
    if (c.ok) {
      ASSERT_TRUE(got) << c.path << ": " << got.error().Text();
      continue;
    }
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error().Text(), c.message);
  }
  auto records = service->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].URL, server.url("/empty"));
  EXPECT_EQ(records[0].Size, 0);
  EXPECT_EQ(records[0].SHA256, hexOf(""));
  std::vector<std::string> stored{hexOf(""), hexOf(std::string(16, 's'))};
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(ws.blobs(), stored);
  // A stored blob past the cap is refused before it is read.
  const std::string url = server.url("/sixteen");
  auto lock = lockWith({pin(url, hexOf(std::string(16, 's')), 16)});
  auto small = NewRefilling(ws.root, kCacheDir, &lock, nullptr, online(), 15);
  auto over = small->Fetch(os::Context(), url, "helm");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Text(),
            Sprintf("externalinputs: read pinned blob %s for %q: the blob of 16 bytes is larger than the 15-byte cap on "
                    "an external input",
                    ws.blob(hexOf(std::string(16, 's'))), url));
}

TEST(ExternalinputsHTTP, RedirectsStayOnLoopbackForPlainHTTP) {
  Workspace ws;
  inputServer server;
  server.set("/a.json", "alpha");
  server.redirect("/moved", server.url("/a.json"));
  server.redirect("/away", "http://example.invalid/a.json");
  auto service = NewAcquiring(ws.root, kCacheDir, nullptr, online());
  auto moved = service->Fetch(os::Context(), server.url("/moved"), "helm");
  ASSERT_TRUE(moved) << moved.error().Text();
  EXPECT_EQ(text(*moved), "alpha");
  auto away = service->Fetch(os::Context(), server.url("/away"), "helm");
  ASSERT_FALSE(away);
  EXPECT_THAT(away.error().Text(), HasSubstr("externalinputs: redirect to \"http://example.invalid/a.json\": plain http is "
                                             "allowed for loopback hosts only"));
  EXPECT_TRUE(Is(away.error(), ErrSchemeNotAllowed()));
  EXPECT_EQ(service->Records().size(), 1u);
}

TEST(ExternalinputsHTTP, NoTemporaryFileOutlivesAFailure) {
  Workspace ws;
  inputServer server;
  server.set("/a.json", "alpha");
  // A directory where the blob goes: the rename fails, also for root.
  EXPECT_FALSE(os::MkdirAll(ws.blob(hexOf("alpha")) + "/inside", 0755));
  auto service = NewAcquiring(ws.root, kCacheDir, nullptr, online());
  const std::string url = server.url("/a.json");
  auto got = service->Fetch(os::Context(), url, "helm");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().Text(), StartsWith(Sprintf("externalinputs: rename temp blob into %s: ", ws.blob(hexOf("alpha")))));
  EXPECT_EQ(ws.blobs(), std::vector<std::string>{hexOf("alpha")});
  EXPECT_TRUE(service->Records().empty());
  EXPECT_TRUE(service->AcquiredRecords().empty());

  // The same as a refill: the read meets the directory and stops there.
  auto lock = lockWith({pin(url, hexOf("alpha"), 5)});
  auto refill = NewRefilling(ws.root, kCacheDir, &lock, nullptr, online());
  auto read = refill->Fetch(os::Context(), url, "helm");
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error().Text(), StartsWith(Sprintf("externalinputs: read pinned blob %s for %q: ", ws.blob(hexOf("alpha")), url)));
  EXPECT_EQ(ws.blobs(), std::vector<std::string>{hexOf("alpha")});
}

TEST(ExternalinputsHTTP, WritesThroughALinkOutOfTheCacheAreRefused) {
  Workspace ws;
  inputServer server;
  server.set("/a.json", "alpha");
  EXPECT_FALSE(os::Symlink(ws.outside, ws.store()));
  auto service = NewAcquiring(ws.root, kCacheDir, nullptr, online());
  auto got = service->Fetch(os::Context(), server.url("/a.json"), "helm");
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), writescope::ErrWriteLeadsOutOfWorkspace())) << got.error().Text();
  EXPECT_TRUE(ws.outsideEntries().empty());
  EXPECT_TRUE(service->Records().empty());
}

TEST(ExternalinputsConcurrency, OneFetchForManyRequestersOfOneURL) {
  Workspace ws;
  inputServer server;
  server.set("/a.json", "alpha");
  auto service = NewAcquiring(ws.root, kCacheDir, nullptr, online());
  const std::string url = server.url("/a.json");
  std::vector<std::thread> threads;
  std::atomic<int> served{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto got = service->Fetch(os::Context(), url, "p" + std::to_string(i));
      if (got && text(*got) == "alpha") ++served;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(served.load(), 8);
  EXPECT_EQ(server.count("/a.json"), 1);
  auto acquired = service->AcquiredRecords();
  ASSERT_EQ(acquired.size(), 1u);
  std::vector<std::string> by = acquired[0].RequiredBy;
  std::sort(by.begin(), by.end());
  EXPECT_EQ(by, (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
  EXPECT_EQ(ws.blobs(), std::vector<std::string>{hexOf("alpha")});
}

}  // namespace
}  // namespace vorlane::externalinputs
