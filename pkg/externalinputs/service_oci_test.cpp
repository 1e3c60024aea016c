// OCI inputs pushed to a real docker-registry on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/egress/egress.h"
#include "pkg/externalinputs/externalinputs.h"
#include "pkg/externalinputs/support_test.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::externalinputs {
namespace {

using ::testing::StartsWith;
using namespace testing;

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(ExternalinputsOCI, AcquireRefillAndReferences) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  const os::Context ctx;
  auto repo = oci::NewRemoteRepository(registry.Host() + "/inputs/data", *egress::HTTPClient(online()));
  ASSERT_TRUE(repo) << repo.error().Text();
  const std::string content = "{\"regions\":[\"eu\",\"us\"]}";
  auto digest = oci::Push(ctx, **repo, "1.0", "application/json", std::nullopt, bytesOf(content));
  ASSERT_TRUE(digest) << digest.error().Text();
  const std::string manifestHex = digest->substr(7);

  Workspace ws;
  auto service = NewAcquiring(ws.root, kCacheDir, nullptr, online());
  const std::string byTag = "oci://" + registry.Host() + "/inputs/data:1.0";
  const std::string byDigest = "oci://" + registry.Host() + "/inputs/data@" + *digest;
  auto got = service->Fetch(ctx, byTag, "helm");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(text(*got), content);
  // Named by the manifest's digest, holding the content.
  EXPECT_EQ(*os::ReadTextFile(ws.blob(manifestHex)), content);
  ASSERT_TRUE(service->Fetch(ctx, byDigest, "compose"));
  EXPECT_EQ(ws.blobs(), std::vector<std::string>{manifestHex});

  const struct {
    std::string url;
    std::string message;  // the start of it
    Error condition;
  } refused[] = {
      {"oci://" + registry.Host() + "/inputs/data:9.9", Sprintf("externalinputs: acquire %q: ", "oci://" + registry.Host() + "/inputs/data:9.9"),
       oci::ErrFetchNotFound()},
      {"oci://" + registry.Host() + "/inputs/data",
       Sprintf("externalinputs: %q: an oci input reference must carry a tag or digest", "oci://" + registry.Host() + "/inputs/data"),
       nullptr},
      {"oci://" + registry.Host() + "/inputs/data:",
       Sprintf("externalinputs: %q: an oci input reference must carry a tag or digest", "oci://" + registry.Host() + "/inputs/data:"),
       nullptr},
  };
  for (const auto& r : refused) {
    auto failed = service->Fetch(ctx, r.url, "helm");
    ASSERT_FALSE(failed) << r.url;
    EXPECT_THAT(failed.error().Text(), StartsWith(r.message));
    if (r.condition) {
      EXPECT_TRUE(Is(failed.error(), r.condition)) << failed.error().Text();
    }
  }

  auto records = service->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].URL, byTag);
  EXPECT_EQ(records[0].SHA256, manifestHex);
  EXPECT_EQ(records[0].Size, static_cast<int64_t>(content.size()));
  EXPECT_EQ(records[0].RequiredBy, std::vector<std::string>{"helm"});
  EXPECT_EQ(records[1].URL, byDigest);
  EXPECT_EQ(service->AcquiredRecords().size(), 2u);

  // A build later, with the blob gone: pulled again by the pinned manifest and written back.
  EXPECT_FALSE(os::Remove(ws.blob(manifestHex)));
  auto lock = lockWith(records);
  auto refilling = NewRefilling(ws.root, kCacheDir, &lock, nullptr, online());
  auto refilled = refilling->Fetch(ctx, byTag, "helm");
  ASSERT_TRUE(refilled) << refilled.error().Text();
  EXPECT_EQ(text(*refilled), content);
  EXPECT_EQ(*os::ReadTextFile(ws.blob(manifestHex)), content);

  // A pin naming a manifest the registry does not hold: refused, nothing written.
  const std::string other = hexOf("another manifest");
  auto strayLock = lockWith({pin(byTag, other, 5)});
  auto stray = NewRefilling(ws.root, kCacheDir, &strayLock, nullptr, online())->Fetch(ctx, byTag, "helm");
  ASSERT_FALSE(stray);
  EXPECT_THAT(stray.error().Text(), StartsWith(Sprintf("externalinputs: refill %q: ", byTag)));
  EXPECT_TRUE(Is(stray.error(), oci::ErrFetchNotFound())) << stray.error().Text();
  EXPECT_EQ(ws.blobs(), std::vector<std::string>{manifestHex});

  // A cap lower than the content: refused naming it, nothing stored.
  Workspace small;
  auto capped = NewAcquiring(small.root, kCacheDir, nullptr, online(), 8)->Fetch(ctx, byTag, "helm");
  ASSERT_FALSE(capped);
  EXPECT_THAT(capped.error().Text(), ::testing::HasSubstr("larger than the 8-byte cap on an external input"));
  EXPECT_TRUE(small.blobs().empty());
}

}  // namespace
}  // namespace vorlane::externalinputs
