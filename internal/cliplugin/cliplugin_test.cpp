#include "internal/cliplugin/cliplugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "internal/wasm/host.h"
#include "pkg/digest/digest.h"
#include "platform/os/fs.h"

namespace vorlane::cliplugin {
namespace {

class keptWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    std::lock_guard lock(mu_);
    text_.append(data);
    ++writes_;
    return nullptr;
  }
  std::string text() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  int writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }

 private:
  mutable std::mutex mu_;  // guards both below
  std::string text_;
  int writes_ = 0;
};

Bytes guestModule(std::string_view name) {
  auto b = os::ReadFile(
      (std::filesystem::path(VORLANE_BINARY_DIR) / "guests-wasm" / "testdata" / (std::string(name) + ".wasm")).string());
  EXPECT_TRUE(b.has_value());
  return b.value_or(Bytes{});
}

// A lookup over the test guests: cli/hello is the cli guest, cli/mirrored the same with an empty
// recorded command mirror, provider/describer a provider that is no cli plug-in.
pluginpath::Lookup testLookup() {
  return [](std::string_view reference) -> Result<pluginpath::ResolvedPlugin> {
    pluginpath::ResolvedPlugin r;
    r.URI = std::string(reference);
    r.Tier = pluginpath::Tier("local");
    if (reference == "cli/hello") {
      r.Bytes = guestModule("cliguest");
    } else if (reference == "cli/mirrored") {
      r.Bytes = guestModule("cliguest");
      r.Commands = std::vector<pluginpath::PluginCommandMirror>{};
    } else if (reference == "provider/describer") {
      r.Bytes = guestModule("describer");
    } else {
      return std::unexpected(Errorf("plugin %q is not on this machine", reference));
    }
    return r;
  };
}

struct runner : ::testing::Test {
  Runner make() {
    Runner r;
    r.Resolve = testLookup();
    r.Digest = [](std::span<const uint8_t> b) { return digest::ContentDigest(b); };
    wasm::Loader loader;
    loader.OnLoad = [this](std::string_view) { ++loads; };
    r.Loader = loader;
    r.Stdout = out;
    r.Stderr = err;
    return r;
  }
  std::shared_ptr<keptWriter> out = std::make_shared<keptWriter>();
  std::shared_ptr<keptWriter> err = std::make_shared<keptWriter>();
  int loads = 0;
  os::Context ctx;
};

TEST_F(runner, WithoutAResolverNothingIsTouched) {
  Runner r = make();
  r.Resolve = nullptr;
  RunResult got = r.Run(ctx, "cli/hello", "hello", {});
  EXPECT_EQ(got.Err.Text(), "cliplugin: no plugin resolver configured");
  EXPECT_EQ(got.Err, Error(ErrNoResolver()));
  EXPECT_EQ(errors::ShortCodeOf(got.Err), "E0001");
  EXPECT_EQ(got.Status, 0);
  EXPECT_EQ(got.Digest, "");
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(out->writes() + err->writes(), 0);
}

TEST_F(runner, RunsTheSubcommandAsCliRun) {
  const std::string digest = digest::ContentDigest(guestModule("cliguest"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stdoutText;
  } cases[] = {
      {{}, 0, R"({"command":"hello","args":[]})"},
      {{"3", "--loud"}, 3, R"({"command":"hello","args":["3","--loud"]})"},
      {{"0"}, 0, R"({"command":"hello","args":["0"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stdoutText);
    out = std::make_shared<keptWriter>();
    err = std::make_shared<keptWriter>();
    RunResult got = make().Run(ctx, "cli/hello", "hello", c.args);
    ASSERT_FALSE(got.Err) << got.Err.Text();
    EXPECT_EQ(got.Status, c.status);
    EXPECT_EQ(got.Digest, digest);
    EXPECT_EQ(out->text(), c.stdoutText);
    EXPECT_EQ(err->text(), "ran hello\n");
  }
}

TEST_F(runner, RefusalsKeepTheDigest) {
  struct Case {
    std::string reference;
    std::string guest;
    errors::Identity condition;
    std::string wantPrefix;
  } cases[] = {
      {"cli/mirrored", "cliguest", wasm::ErrWasmCommandsMirrorMismatch(),
       "wasm: plugin \"cli/mirrored\": recorded command mirror [] does not match the plugin describe() commands "
       "[hello=\"Says hello\"{--loud(shorthand=\"l\",description=\"\",type=\"bool\",default=\"false\")}]"},
      {"provider/describer", "describer", wasm::ErrWasmPluginTypeMismatch(),
       "wasm: plugin \"provider/describer\": expected a cli plugin (plugin type \"cli\") but its describe() reports "
       "plugin type \"provider\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    RunResult got = make().Run(ctx, c.reference, "hello", {});
    ASSERT_TRUE(got.Err);
    EXPECT_TRUE(Is(got.Err, Error(c.condition))) << got.Err.Text();
    EXPECT_TRUE(got.Err.Text().starts_with(c.wantPrefix)) << got.Err.Text();
    EXPECT_EQ(got.Digest, digest::ContentDigest(guestModule(c.guest)));
    EXPECT_EQ(out->writes(), 0);
  }
}

TEST_F(runner, AResolutionFailureIsReturnedUnchanged) {
  RunResult got = make().Run(ctx, "cli/missing", "x", {});
  EXPECT_EQ(got.Err.Text(), "plugin \"cli/missing\" is not on this machine");
  EXPECT_EQ(got.Digest, "");
  EXPECT_EQ(loads, 0);
}

TEST_F(runner, NoDigestWithoutADigestFunction) {
  Runner r = make();
  r.Digest = nullptr;
  RunResult got = r.Run(ctx, "cli/hello", "hello", {"2"});
  ASSERT_FALSE(got.Err) << got.Err.Text();
  EXPECT_EQ(got.Status, 2);
  EXPECT_EQ(got.Digest, "");
}

TEST_F(runner, ALoaderIsMadeWhenNoneIsGiven) {
  Runner r = make();
  r.Loader.reset();
  RunResult got = r.Run(ctx, "cli/hello", "hello", {"4"});
  ASSERT_FALSE(got.Err) << got.Err.Text();
  EXPECT_EQ(got.Status, 4);
}

}  // namespace
}  // namespace vorlane::cliplugin
