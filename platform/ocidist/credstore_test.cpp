#include <gtest/gtest.h>

#include <string>

#include "platform/base/base64.h"
#include "platform/ocidist/credstore.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"

namespace vorlane::ocidist {
namespace {

class OcidistCredentialStore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = os::MkdirTemp(os::TempDir(), "credstore-");
    ASSERT_TRUE(d);
    dir_ = *d;
    oldPath_ = os::Getenv("PATH");
  }
  void TearDown() override {
    (void)os::Setenv("PATH", oldPath_);
    (void)os::RemoveAll(dir_);
  }
  std::string write(const std::string& text) {
    std::string path = dir_ + "/config.json";
    EXPECT_FALSE(os::WriteFile(path, text, 0600));
    return path;
  }
  // A helper that answers one address and keeps what erase asked for.
  void helper(const std::string& name) {
    std::string bin = dir_ + "/bin";
    ASSERT_FALSE(os::MkdirAll(bin, 0755));
    std::string script =
        "#!/bin/sh\nread addr\n"
        "if [ \"$1\" = erase ]; then echo \"$addr\" > " + dir_ + "/erased; exit 0; fi\n"
        "if [ \"$addr\" = helped.example ]; then echo '{\"ServerURL\":\"helped.example\",\"Username\":\"hu\",\"Secret\":\"hs\"}'; exit 0; fi\n"
        "if [ \"$addr\" = token.example ]; then echo '{\"Username\":\"<token>\",\"Secret\":\"idtok\"}'; exit 0; fi\n"
        "echo 'credentials not found in native keychain'; exit 1\n";
    ASSERT_FALSE(os::WriteFile(bin + "/" + HelperProgram(name), script, 0755));
    ASSERT_FALSE(os::Setenv("PATH", bin + ":" + oldPath_));
  }
  std::string dir_;
  std::string oldPath_;
};

TEST_F(OcidistCredentialStore, ReadsEntriesOfEveryForm) {
  const std::string auth = base64::StdEncoding.EncodeToString("user:pa:ss");
  auto store = CredentialStore::Open(write(R"({"auths":{
      "a.example":{"auth":")" + auth + R"("},
      "https://b.example/v1/":{"username":"bu","password":"bp"},
      "c.example":{"identitytoken":"refresh"},
      "https://index.docker.io/v1/":{"auth":")" + auth + R"("}}})"));
  ASSERT_TRUE(store) << store.error().Text();
  const os::Context ctx;
  EXPECT_EQ(*store->Get(ctx, "a.example"), (Credential{"user", "pa:ss", "", ""}));
  EXPECT_EQ(*store->Get(ctx, "b.example"), (Credential{"bu", "bp", "", ""}));
  EXPECT_EQ(*store->Get(ctx, "c.example"), (Credential{"", "", "refresh", ""}));
  EXPECT_EQ(*store->Get(ctx, ServerAddressOf("docker.io")), (Credential{"user", "pa:ss", "", ""}));
  EXPECT_EQ(*store->Get(ctx, "z.example"), Credential{});
  EXPECT_EQ(ServerAddressOf("registry-1.docker.io"), kDockerHubServerAddress);
  EXPECT_EQ(ServerAddressOf("r.example:5000"), "r.example:5000");
}

TEST_F(OcidistCredentialStore, MissingFileIsEmpty) {
  auto store = CredentialStore::Open(dir_ + "/absent/config.json");
  ASSERT_TRUE(store);
  EXPECT_EQ(*store->Get(os::Context(), "a.example"), Credential{});
  EXPECT_FALSE(store->Delete(os::Context(), "a.example"));
}

TEST_F(OcidistCredentialStore, MalformedFilesAreRefusedWithoutTheirContent) {
  const struct {
    std::string text;
    bool openFails;
  } cases[] = {
      {R"({"auths":{"a.example":{"auth":"SECRET-not-base64!"}}})", false},
      {R"({"auths":{"a.example":{"auth":")" + base64::StdEncoding.EncodeToString("SECRETnocolon") + R"("}}})", false},
      {R"({"auths":{"a.example":{"auth":"SECRET")", true},
      {R"(["SECRET"])", true},
      {R"({"auths":{"a.example":"SECRET"}})", true},
      {R"({"auths":{"a.example":{"password":7}}})", true},
      {R"({"credsStore":"../SECRET"})", true},
      {R"({"credHelpers":{"a.example":"a b"}})", true},
  };
  for (const auto& c : cases) {
    auto store = CredentialStore::Open(write(c.text));
    Error err;
    if (store) {
      auto got = store->Get(os::Context(), "a.example");
      ASSERT_FALSE(got) << c.text;
      err = got.error();
    } else {
      err = store.error();
    }
    EXPECT_EQ(!store, c.openFails) << c.text;
    EXPECT_EQ(err.Text().find("SECRET"), std::string::npos) << err.Text();
  }
}

TEST_F(OcidistCredentialStore, HelpersAnswerAndErase) {
  helper("testhelper");
  auto store = CredentialStore::Open(write(R"({"credHelpers":{"helped.example":"testhelper","token.example":"testhelper"},
      "auths":{"plain.example":{"username":"pu","password":"pp"}}})"));
  ASSERT_TRUE(store);
  const os::Context ctx;
  EXPECT_EQ(*store->Get(ctx, "helped.example"), (Credential{"hu", "hs", "", ""}));
  EXPECT_EQ(*store->Get(ctx, "token.example"), (Credential{"", "", "idtok", ""}));
  EXPECT_EQ(*store->Get(ctx, "plain.example"), (Credential{"pu", "pp", "", ""}));
  ASSERT_FALSE(store->Delete(ctx, "helped.example"));
  EXPECT_EQ(*os::ReadTextFile(dir_ + "/erased"), "helped.example\n");

  auto all = CredentialStore::Open(write(R"({"credsStore":"testhelper"})"));
  ASSERT_TRUE(all);
  EXPECT_EQ(*all->Get(ctx, "helped.example"), (Credential{"hu", "hs", "", ""}));
  // The helper's "not found" is an empty credential, not a failure.
  EXPECT_EQ(*all->Get(ctx, "other.example"), Credential{});

  auto missing = CredentialStore::Open(write(R"({"credsStore":"nosuchhelper"})"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->Get(ctx, "a.example"));
}

TEST_F(OcidistCredentialStore, DeleteRewritesTheFileWithoutTheEntry) {
  std::string path = write(R"({"auths":{"a.example":{"username":"u","password":"p"},"b.example":{"username":"v","password":"q"}},"other":1})");
  auto store = CredentialStore::Open(path);
  ASSERT_TRUE(store);
  ASSERT_FALSE(store->Delete(os::Context(), "a.example"));
  EXPECT_EQ(*store->Get(os::Context(), "a.example"), Credential{});
  auto again = CredentialStore::Open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->Get(os::Context(), "a.example"), Credential{});
  EXPECT_EQ(*again->Get(os::Context(), "b.example"), (Credential{"v", "q", "", ""}));
  auto text = os::ReadTextFile(path);
  EXPECT_NE(text->find("\"other\""), std::string::npos);
  EXPECT_EQ(os::Stat(path)->Perm & 0777, 0600u);
}

TEST_F(OcidistCredentialStore, DefaultFileFollowsDockerConfig) {
  auto old = os::LookupEnv("DOCKER_CONFIG");
  ASSERT_FALSE(os::Setenv("DOCKER_CONFIG", dir_));
  EXPECT_EQ(DefaultCredentialFile(), dir_ + "/config.json");
  ASSERT_FALSE(os::Unsetenv("DOCKER_CONFIG"));
  EXPECT_EQ(DefaultCredentialFile(), os::Getenv("HOME") + "/.docker/config.json");
  if (old) (void)os::Setenv("DOCKER_CONFIG", *old);
}

}  // namespace
}  // namespace vorlane::ocidist
