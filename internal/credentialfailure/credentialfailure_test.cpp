#include "internal/credentialfailure/credentialfailure.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "pkg/errors/errors.h"
#include "platform/base/fmt.h"
#include "platform/os/errors.h"

namespace vorlane::credentialfailure {
namespace {

TEST(CredentialfailureTest, MessageNamesHostAndPath) {
  Error err = Unreadable("ghcr.io", "/home/u/.docker/config.json", New("bad"));
  EXPECT_EQ(err.Text(),
            "credential store: the credential for \"ghcr.io\" cannot be read from /home/u/.docker/config.json or the "
            "credential helper it names; what the file holds is not shown. Check that the file can be read and is "
            "valid JSON, and that its entry for that registry is well formed \u2014 `vorlane login ghcr.io` replaces "
            "the entry");
}

TEST(CredentialfailureTest, EmptyPathUsesTheDefaultPhraseAndHidesTheCause) {
  const std::string secret = "invalid character 's3cr3t-token' looking for beginning of value";
  Error cause = os::PathErr("open", "/x/config.json", EACCES);
  Error withSecret = Errorf("%w: %s", cause, secret);
  Error err = Unreadable("registry.vorlane.dev", "", withSecret);

  EXPECT_NE(err.Text().find("from the credential file (config.json in the directory DOCKER_CONFIG names, or "
                            "~/.docker/config.json when that variable is unset) or the credential helper"),
            std::string::npos);
  EXPECT_TRUE(Is(err, os::ErrPermission())) << "the cause's kind stays testable";
  EXPECT_TRUE(Is(err, withSecret));
  EXPECT_FALSE(Unwrap(err));
  EXPECT_EQ(As<os::PathError>(err), nullptr);
  for (const std::string& text : {err.Text(), errors::CauseChain(err), Errorf("login: %w", err).Text()}) {
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    EXPECT_EQ(text.find("/x/config.json"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vorlane::credentialfailure
