#include "pkg/sourceresolver/sourceresolver.h"

#include <gtest/gtest.h>

#include <atomic>

#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"
#include "platform/http/errors.h"
#include "platform/ocidist/errors.h"

namespace vorlane::sourceresolver {
namespace {

class dispatcherTestAdapter final : public Adapter {
 public:
  explicit dispatcherTestAdapter(std::string kind, std::string tag = "") : kind_(std::move(kind)), tag_(std::move(tag)) {}
  std::string Kind() const override { return kind_; }
  Result<ResolvedSource> Resolve(const os::Context&, SourceSpec spec) const override {
    calls++;
    ResolvedSource out;
    out.Kind = kind_;
    out.URL = spec.URL;
    out.PinnedVersion = spec.Version + tag_;
    spec.URL = "changed by the adapter";
    return out;
  }
  mutable std::atomic<int> calls{0};

 private:
  std::string kind_, tag_;
};

SourceSpec dispatcherTestSpec(std::string kind, std::string url = "https://charts.example/stable",
                              std::string version = "1.2.3") {
  SourceSpec s;
  s.Kind = std::move(kind);
  s.URL = std::move(url);
  s.Version = std::move(version);
  return s;
}

TEST(Dispatcher, RegistersOnceAndDispatchesUnchanged) {
  Dispatcher d;
  auto first = std::make_shared<dispatcherTestAdapter>("helm-https-chart", "-first");
  EXPECT_FALSE(d.Register(first));
  Error again = d.Register(std::make_shared<dispatcherTestAdapter>("helm-https-chart", "-second"));
  EXPECT_EQ(again.Text(), "sourceresolver: kind \"helm-https-chart\" already registered");
  EXPECT_EQ(d.Register(nullptr).Text(), "sourceresolver: Register called with nil adapter");

  SourceSpec spec = dispatcherTestSpec("helm-https-chart");
  auto got = d.Resolve(os::Background(), spec);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->PinnedVersion, "1.2.3-first");
  EXPECT_EQ(spec.URL, "https://charts.example/stable");  // the caller's copy is untouched
  EXPECT_EQ(first->calls, 1);
}

TEST(Dispatcher, EndedContextAndUnservedKind) {
  Dispatcher d;
  auto adapter = std::make_shared<dispatcherTestAdapter>("git-repository");
  ASSERT_FALSE(d.Register(adapter));
  auto ctx = os::WithCancel(os::Background());
  ctx.cancel();
  for (const char* kind : {"git-repository", "nobody-serves-this"}) {
    auto got = d.Resolve(ctx.ctx, dispatcherTestSpec(kind));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), std::string("kind=") + kind + ": context canceled");
    EXPECT_TRUE(Is(got.error(), os::Canceled()));
  }
  EXPECT_EQ(adapter->calls, 0);
  auto missing = d.Resolve(os::Background(), dispatcherTestSpec("nobody-serves-this"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(),
            "kind \"nobody-serves-this\": no source adapter is registered in this program for the source kind");
  EXPECT_TRUE(Is(missing.error(), ErrSourceAdapterNotRegistered()));
}

TEST(DispatcherDeathTest, PackageRegisterStopsOnASecondKind) {
  EXPECT_DEATH(
      {
        Register(std::make_shared<dispatcherTestAdapter>("death-test-kind"));
        Register(std::make_shared<dispatcherTestAdapter>("death-test-kind"));
      },
      "sourceresolver: kind \"death-test-kind\" already registered");
}

const std::string kWrapPull = "vorlane pull --release <release>";

TEST(Wrap, MessagesAndRemedies) {
  const Error cause = New("GET https://charts.example/stable/app-1.2.3.tgz: 404 Not Found");
  auto netrcAt = std::make_shared<const netrc::Source>([] { return std::optional<std::string>("/home/u/.netrc"); },
                                                       "linux", nullptr);
  struct Case {
    const char* name;
    Error condition;
    SourceSpec spec;
    std::string text;
  };
  SourceSpec https = dispatcherTestSpec("helm-https-chart");
  SourceSpec httpsNetrc = https;
  httpsNetrc.Netrc = netrcAt;
  SourceSpec oci = dispatcherTestSpec("helm-oci-chart", "oci://user@registry.example:5000/charts/app", "1.0.0");
  SourceSpec noHost = dispatcherTestSpec("terraform-module-oci", "oci:///x", "1.0.0");
  const std::string prefix = "sourceresolver: kind=helm-https-chart url=https://charts.example/stable version=1.2.3: ";
  const std::string ociPrefix =
      "sourceresolver: kind=helm-oci-chart url=oci://user@registry.example:5000/charts/app version=1.0.0: ";
  const Case cases[] = {
      {"not found over https: the sentence exactly", oci::ErrFetchNotFound(), https,
       prefix + "oci: artifact not found at remote source (cause: " + cause.Text() +
           "); remediation: verify the URL and version are correct; for cache misses with offline mode set, disable "
           "offline or rerun " + kWrapPull},
      {"unauthorized over https without a known netrc path", oci::ErrFetchUnauthorized(), https,
       prefix + "oci: authentication required or failed (cause: " + cause.Text() +
           "); remediation: add an entry for charts.example (machine charts.example login <user> password <secret>) to "
           "the netrc file, then run the command again"},
      {"unauthorized over https naming the netrc path", oci::ErrFetchUnauthorized(), httpsNetrc,
       prefix + "oci: authentication required or failed (cause: " + cause.Text() +
           "); remediation: add an entry for charts.example (machine charts.example login <user> password <secret>) to "
           "the netrc file /home/u/.netrc, then run the command again"},
      {"unauthorized over oci: the registry login", oci::ErrFetchUnauthorized(), oci,
       ociPrefix + "oci: authentication required or failed (cause: " + cause.Text() +
           "); remediation: vorlane login registry.example:5000 (or docker login registry.example:5000) before "
           "re-running " + kWrapPull},
      {"unreachable", oci::ErrFetchNetworkUnreachable(), oci,
       ociPrefix + "oci: network unreachable (cause: " + cause.Text() +
           "); remediation: check network connectivity to registry.example:5000; corporate proxies typically need "
           "HTTPS_PROXY exported"},
      {"server error with no host", oci::ErrFetchServerError(), noHost,
       "sourceresolver: kind=terraform-module-oci url=oci:///x version=1.0.0: oci: the registry answered with a server "
       "error (cause: " + cause.Text() + "); remediation: the registry <registry> failed; run " + kWrapPull +
           " again once it is back, and ask its operator if it keeps failing"},
      {"interrupted", oci::ErrFetchInterrupted(), oci,
       ociPrefix + "oci: the transfer from the registry broke off (cause: " + cause.Text() + "); remediation: run " +
           kWrapPull +
           " again; if the transfer keeps breaking off, check the connection to registry.example:5000 and any proxy or "
           "gateway between"},
      {"integrity", oci::ErrFetchIntegrity(), oci,
       ociPrefix + "oci: content digest mismatch (cause: " + cause.Text() +
           "); remediation: run vorlane pull --upgrade --release <release> to refresh the lockfile and cache"},
      {"cached manifest integrity", oci::ErrCachedManifestIntegrity(), oci,
       ociPrefix + "oci: cached manifest digest mismatch (cause: " + cause.Text() +
           "); remediation: run vorlane pull --upgrade --release <release> to refresh the lockfile and cache"},
      {"no content layer: no remedy", oci::ErrNoContentLayer(), oci,
       ociPrefix + "oci: manifest has no layer of the expected content media type (cause: " + cause.Text() + ")"},
  };
  for (const Case& c : cases) {
    Error err = Wrap(c.condition, cause, c.spec);
    EXPECT_EQ(err.Text(), c.text) << c.name;
    EXPECT_TRUE(Is(err, c.condition)) << c.name;
    EXPECT_FALSE(Is(err, cause)) << c.name;  // the cause's text only
  }
  // Without a condition the cause is all a caller can test for, so it stays in the chain.
  Error bare = Wrap(Error(), cause, oci);
  EXPECT_EQ(bare.Text(), ociPrefix + cause.Text());
  EXPECT_TRUE(Is(bare, cause));
  // Without a cause the condition alone follows the coordinates.
  EXPECT_EQ(Wrap(oci::ErrNoContentLayer(), Error(), oci).Text(),
            ociPrefix + "oci: manifest has no layer of the expected content media type");
}

TEST(Wrap, EndedContextKeepsItsErrorAndDropsConditionAndRemedy) {
  SourceSpec spec = dispatcherTestSpec("git-repository", "https://git.example/r.git", "main");
  for (const Error& ended : {os::DeadlineExceeded(), os::Canceled()}) {
    Error cause = Errorf("clone: %w", ended);
    Error err = Wrap(oci::ErrFetchNotFound(), cause, spec);
    EXPECT_EQ(err.Text(), "kind=git-repository url=https://git.example/r.git version=main: " + cause.Text());
    EXPECT_TRUE(Is(err, ended));
    EXPECT_FALSE(Is(err, oci::ErrFetchNotFound()));
    // Classified as nothing, even when the failure also carries a fetch condition: no remedy.
    Error carried = Errorf("%w: %w", Error(oci::ErrFetchIntegrity()), ended);
    Error pulled = WrapOCIPull(carried, spec);
    EXPECT_TRUE(Is(pulled, ended));
    EXPECT_EQ(pulled.Text(), "kind=git-repository url=https://git.example/r.git version=main: " + carried.Text());
  }
}

TEST(WrapOCIPull, Precedence) {
  SourceSpec spec = dispatcherTestSpec("helm-oci-chart", "oci://registry.example/charts/app", "1.0.0");
  struct Case {
    const char* name;
    Error err;
    const errors::Identity* want;  // null: no condition
  };
  const Error integrityAndServer = Join({Errorf("a: %w", Error(oci::ErrFetchServerError())), Errorf("b: %w", Error(oci::ErrFetchIntegrity()))});
  const Error notFoundAndUnauthorized = Join({Error(oci::ErrFetchUnauthorized()), Error(oci::ErrFetchNotFound())});
  const Case cases[] = {
      {"integrity before server error", integrityAndServer, &oci::ErrFetchIntegrity()},
      {"not found before unauthorized", notFoundAndUnauthorized, &oci::ErrFetchNotFound()},
      {"retired media type", Errorf("pull: %w", Error(oci::ErrRetiredMediaType())), &oci::ErrRetiredMediaType()},
      {"ambiguous layer", Errorf("pull: %w", Error(oci::ErrAmbiguousContentLayer())), &oci::ErrAmbiguousContentLayer()},
      {"a server answer of 503", Error::Make<ocidist::ErrorResponse>("GET", http::URL{}, 503), &oci::ErrFetchServerError()},
      {"a stream cut short", Errorf("read blob: %w", os::ErrUnexpectedEOF()), &oci::ErrFetchInterrupted()},
      {"nothing it knows", New("something else"), nullptr},
  };
  for (const Case& c : cases) {
    Error got = WrapOCIPull(c.err, spec);
    if (c.want == nullptr) {
      EXPECT_EQ(got.Text(), "kind=helm-oci-chart url=oci://registry.example/charts/app version=1.0.0: something else")
          << c.name;
      EXPECT_TRUE(Is(got, c.err)) << c.name;
      continue;
    }
    EXPECT_TRUE(Is(got, *c.want)) << c.name << ": " << got.Text();
    EXPECT_EQ(got.Text(), Wrap(*c.want, c.err, spec).Text()) << c.name;
  }
}

}  // namespace
}  // namespace vorlane::sourceresolver
