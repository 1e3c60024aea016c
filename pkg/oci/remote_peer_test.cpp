// What we push reads back byte for byte through skopeo, and what skopeo pushes reads with ours.

#include <gtest/gtest.h>

#include <string>

#include "pkg/egress/egress.h"
#include "pkg/oci/remote.h"
#include "platform/json/value.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"
#include "platform/os/process.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::oci {
namespace {

std::span<const uint8_t> remotePeerBytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

Result<std::string> skopeo(const std::vector<std::string>& args) {
  os::Command cmd;
  cmd.Program = "/usr/bin/skopeo";
  cmd.Args = {"--insecure-policy"};
  cmd.Args.insert(cmd.Args.end(), args.begin(), args.end());
  auto r = os::Run(os::Context(), cmd);
  if (!r) {
    if (const auto* exit = As<os::ExitError>(r.error())) return std::unexpected(Errorf("skopeo: %s: %s", exit->Text(), exit->Result.Stderr));
    return std::unexpected(r.error());
  }
  return r->Stdout;
}

TEST(OciPeer, SkopeoAgrees) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  VORLANE_REQUIRE_PEER(os::Stat("/usr/bin/skopeo").has_value(), "skopeo", testsupport::FromDebian("skopeo"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  auto dir = os::MkdirTemp(os::TempDir(), "skopeo-peer-");
  ASSERT_TRUE(dir);
  const os::Context ctx;
  const std::string mediaType = "application/vnd.vorlane.component.v1beta1+yaml";
  const std::string content = "apiVersion: vorlane.dev/v1beta1\nkind: Component\n";
  auto client = *egress::HTTPClient(workspaceconfig::Config{});
  auto repo = NewRemoteRepository(registry.Host() + "/peer/web", client);
  ASSERT_TRUE(repo);
  auto digest = Push(ctx, **repo, "1.0.0", mediaType, std::map<std::string, std::string>{{"dev.vorlane.kind", "Component"}},
                     remotePeerBytesOf(content));
  ASSERT_TRUE(digest) << digest.error().Text();
  ASSERT_TRUE(Push(ctx, **repo, "1.1.0", mediaType, std::nullopt, remotePeerBytesOf(content)));
  auto pulled = Pull(ctx, **repo, "1.0.0", {mediaType});
  ASSERT_TRUE(pulled);

  const std::string ref = "docker://" + registry.Host() + "/peer/web";
  auto raw = skopeo({"inspect", "--raw", "--tls-verify=false", ref + ":1.0.0"});
  ASSERT_TRUE(raw) << raw.error().Text();
  EXPECT_EQ(*raw, pulled->ManifestBytes);

  auto tags = skopeo({"list-tags", "--tls-verify=false", ref});
  ASSERT_TRUE(tags) << tags.error().Text();
  auto doc = json::Value::Parse(*tags);
  ASSERT_TRUE(doc);
  std::vector<std::string> theirs;
  for (const auto& t : doc->Find("Tags")->Items()) theirs.push_back(t.StringValue());
  auto ours = ListTags(ctx, **repo);
  ASSERT_TRUE(ours);
  std::sort(theirs.begin(), theirs.end());
  std::sort(ours->begin(), ours->end());
  EXPECT_EQ(theirs, *ours);

  // Copied to a directory: the manifest and the blobs as we wrote them.
  const std::string copied = *dir + "/copied";
  auto copy = skopeo({"copy", "--src-tls-verify=false", ref + ":1.0.0", "dir:" + copied});
  ASSERT_TRUE(copy) << copy.error().Text();
  EXPECT_EQ(*os::ReadTextFile(copied + "/manifest.json"), pulled->ManifestBytes);
  auto m = ocidist::ParseManifest(pulled->ManifestBytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(*os::ReadTextFile(copied + "/" + m->Layers[0].Digest.substr(7)), content);
  EXPECT_EQ(*os::ReadTextFile(copied + "/" + m->Config.Digest.substr(7)), "{}");

  // Pushed by skopeo under another name: our pull reads it.
  auto back = skopeo({"copy", "--dest-tls-verify=false", "dir:" + copied, "docker://" + registry.Host() + "/peer/copy:2.0.0"});
  ASSERT_TRUE(back) << back.error().Text();
  auto other = NewRemoteRepository(registry.Host() + "/peer/copy", client);
  auto theirPush = Pull(ctx, **other, "2.0.0", {mediaType});
  ASSERT_TRUE(theirPush) << theirPush.error().Text();
  EXPECT_EQ(std::string(theirPush->Bytes.begin(), theirPush->Bytes.end()), content);
  EXPECT_EQ(theirPush->Digest, *digest);
  (void)os::RemoveAll(*dir);
}

}  // namespace
}  // namespace vorlane::oci
