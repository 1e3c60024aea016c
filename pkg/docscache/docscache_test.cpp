#include "pkg/docscache/docscache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/docscache/support_test.h"
#include "pkg/errors/condition.h"
#include "pkg/oci/oci.h"
#include "platform/base/fmt.h"

namespace vorlane::docscache {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace testing;

const std::string kRef = "oci://registry.example/docs";
const std::string kVersion = "1.0.0";
const std::string kAt = "oci://registry.example/docs@1.0.0";
const std::string kIntegrity = "oci: content digest mismatch";

AdmissionCheck acceptAll() {
  return [](std::string_view, const std::vector<Bytes>&) { return Error(); };
}

TEST(DocscacheConditions, Registrations) {
  EXPECT_EQ(errors::ConditionByCode("not-docs-bundle"),
            (errors::Condition{"not-docs-bundle", "E0123", "docscache: artifact is not a documentation bundle"}));
  EXPECT_EQ(errors::ConditionByCode("page-not-found"),
            (errors::Condition{"page-not-found", "E0124", "docscache: page not found in documentation bundle"}));
  EXPECT_EQ(ErrNotDocsBundle().ErrorShortCode(), "E0123");
  EXPECT_EQ(ErrPageNotFound().ErrorShortCode(), "E0124");
  EXPECT_EQ(ErrFetchNotFound().ErrorShortCode(), "E0137");
}

// A registry that must not be asked.
class untouchedTarget final : public ocidist::ReadOnlyTarget {
 public:
  Result<ocidist::Descriptor> Resolve(const os::Context&, std::string_view) override {
    ADD_FAILURE() << "resolved";
    return std::unexpected(New("resolved"));
  }
  Result<ocidist::Stream> Fetch(const os::Context&, const ocidist::Descriptor&) override {
    ADD_FAILURE() << "fetched";
    return std::unexpected(New("fetched"));
  }
};

TEST(DocscacheRoot, RelativeRootFailsEveryOperation) {
  const std::string want = "the cache root \"cache/user\" is not an absolute path";
  untouchedTarget target;
  EXPECT_EQ(ResolveAndCache(os::Context(), target, kRef, kVersion, nullptr, "cache/user").error().Text(), want);
  EXPECT_EQ(Admitted("cache/user", kRef, kVersion, acceptAll()).Text(), want);
  EXPECT_EQ(CachedVersions("cache/user", kRef).error().Text(), want);
  EXPECT_EQ(Open("cache/user", kRef, kVersion, acceptAll()).error().Text(), want);
  EXPECT_EQ(ReadPage("cache/user", kRef, kVersion, "a.md", acceptAll()).error().Text(), want);
  EXPECT_EQ(DocsBundlesRoot("/u/cache"), "/u/cache/docs-bundles");
}

TEST(DocscacheVersions, ListingFiltersAndOrders) {
  Scratch s;
  auto none = CachedVersions(s.root, kRef);
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_TRUE(none->empty());
  for (const char* v : {"1.9.0", "1.10.0", "2.0.0-rc.1"}) EXPECT_FALSE(os::MkdirAll(s.slot(kRef, v), 0755));
  EXPECT_FALSE(os::Mkdir(s.refDir(kRef) + "/~staging-123", 0755));
  EXPECT_FALSE(os::Mkdir(s.refDir(kRef) + "/~replaced-9", 0755));
  EXPECT_FALSE(os::WriteFile(s.refDir(kRef) + "/3.0.0", "a plain file", 0644));
  EXPECT_FALSE(os::Mkdir(s.refDir(kRef) + "/UPPER", 0755));  // no name encodes to it
  EXPECT_FALSE(os::Symlink(s.slot(kRef, "1.9.0"), s.refDir(kRef) + "/4.0.0"));
  auto got = CachedVersions(s.root, kRef);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, (std::vector<std::string>{"1.10.0", "1.9.0", "2.0.0-rc.1"}));
  // The reference is the same with or without its scheme.
  EXPECT_EQ(*CachedVersions(s.root, "registry.example/docs"), *got);
  EXPECT_TRUE(IsSlotName("1.0.0"));
  EXPECT_FALSE(IsSlotName("~staging-1"));
}

TEST(DocscacheAdmission, ChecksOverKeptSignatures) {
  Scratch s;
  const Bytes blob = archiveOf(R"([{"name":"a.md","data":"# A"}])");
  s.writeSlot(kRef, kVersion, blob, {"sig-two", "sig-one"});
  // Only regular files count as kept signatures.
  EXPECT_FALSE(os::Mkdir(s.slot(kRef, kVersion) + "/signatures/+sub", 0755));
  EXPECT_FALSE(os::Symlink("/etc/hostname", s.slot(kRef, kVersion) + "/signatures/sha256+3alink"));
  const std::string manifestDigest = digest::ContentDigest(manifestFor(blob));

  Error missing = Admitted(s.root, kRef, kVersion, nullptr);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.Text(), "the copy of " + kAt + " cached on this machine is not admitted: no admission check was given for the read");
  EXPECT_TRUE(Is(missing, ErrFetchNotFound()));
  const auto* notAdmitted = As<NotAdmittedError>(missing);
  ASSERT_NE(notAdmitted, nullptr);
  EXPECT_EQ(notAdmitted->Ref, kRef);
  EXPECT_EQ(notAdmitted->Version, kVersion);
  EXPECT_TRUE(Is(Open(s.root, kRef, kVersion, nullptr).error(), ErrFetchNotFound()));

  std::string seenDigest;
  std::vector<std::string> seen;
  const Error untrusted = New("no signature from a trusted identity");
  AdmissionCheck refuse = [&](std::string_view d, const std::vector<Bytes>& sigs) {
    seenDigest = d;
    seen.clear();
    for (const Bytes& b : sigs) seen.push_back(text(b));
    return untrusted;
  };
  Error refused = Admitted(s.root, kRef, kVersion, refuse);
  EXPECT_TRUE(Is(refused, untrusted));
  EXPECT_TRUE(Is(refused, ErrFetchNotFound()));
  EXPECT_EQ(seenDigest, manifestDigest);
  // In the order of their names, which are their digests.
  std::vector<std::string> want{"sig-one", "sig-two"};
  if (digest::ContentDigest("sig-two") < digest::ContentDigest("sig-one")) std::swap(want[0], want[1]);
  EXPECT_EQ(seen, want);

  EXPECT_FALSE(Admitted(s.root, kRef, kVersion, acceptAll()));
  auto opened = Open(s.root, kRef, kVersion, acceptAll());
  ASSERT_TRUE(opened) << opened.error().Text();
  EXPECT_EQ(opened->Blob(), blob);
  auto page = ReadPage(s.root, kRef, kVersion, "a.md", acceptAll());
  ASSERT_TRUE(page) << page.error().Text();
  EXPECT_EQ(text(page->Content), "# A");
  EXPECT_EQ(page->MIMEType, "text/markdown");
}

TEST(DocscacheAdmission, AlteredMissingAndIncompleteCopies) {
  Scratch s;
  const Bytes blob = archiveOf(R"([{"name":"a.md","data":"# A"}])");
  s.writeSlot(kRef, kVersion, blob);
  // Altered: Admitted does not read the blob, Open does.
  EXPECT_FALSE(os::WriteFile(s.slot(kRef, kVersion) + "/blob", "not the bundle", 0644));
  EXPECT_FALSE(Admitted(s.root, kRef, kVersion, acceptAll()));
  auto altered = Open(s.root, kRef, kVersion, acceptAll());
  ASSERT_FALSE(altered);
  EXPECT_THAT(altered.error().Text(), StartsWith("cached bundle " + kAt + ": oci: content digest sha256:"));
  EXPECT_TRUE(Is(altered.error(), oci::ErrFetchIntegrity()));

  EXPECT_FALSE(os::Remove(s.slot(kRef, kVersion) + "/blob"));
  const std::string noBlob = "no cached bundle for " + kAt + ": oci: artifact not found at remote source";
  EXPECT_EQ(Admitted(s.root, kRef, kVersion, acceptAll()).Text(), noBlob);
  EXPECT_EQ(Open(s.root, kRef, kVersion, acceptAll()).error().Text(), noBlob);
  EXPECT_EQ(Admitted(s.root, kRef, "9.9.9", acceptAll()).Text(),
            "no cached bundle for oci://registry.example/docs@9.9.9: oci: artifact not found at remote source");

  s.writeSlot(kRef, kVersion, blob);
  EXPECT_FALSE(os::Remove(s.slot(kRef, kVersion) + "/manifest"));
  const std::string noManifest = "cached bundle " + kAt + " missing its manifest: oci: artifact not found at remote source";
  EXPECT_EQ(Admitted(s.root, kRef, kVersion, acceptAll()).Text(), noManifest);
  EXPECT_EQ(Open(s.root, kRef, kVersion, acceptAll()).error().Text(), noManifest);
  EXPECT_TRUE(Is(Open(s.root, kRef, kVersion, acceptAll()).error(), ErrFetchNotFound()));
}

TEST(DocscachePage, NamesAndTypes) {
  const Bundle b(kRef, kVersion, archiveOf(R"([
      {"name":"docs/","type":"dir"},
      {"name":"docs/guide.md","data":"guide"},
      {"name":"docs/sub","type":"dir"},
      {"name":"README","data":"readme"}])"),
                 Limits{});
  for (const char* name : {"docs/guide.md", "./docs/guide.md", "docs/sub/../guide.md", "docs//guide.md", "docs/guide.md/"}) {
    auto got = b.Page(name);
    ASSERT_TRUE(got) << name << ": " << got.error().Text();
    EXPECT_EQ(text(got->Content), "guide") << name;
  }
  EXPECT_EQ(b.Page("README")->MIMEType, "text/plain");
  for (const char* name : {"docs", "docs/", "docs/sub", "nope.md"}) {
    auto got = b.Page(name);
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().Text(), Sprintf("page %q in %s: docscache: page not found in documentation bundle", name, kAt));
    EXPECT_TRUE(Is(got.error(), ErrPageNotFound()));
  }
  const struct {
    std::string page, mime;
  } types[] = {
      {"a.md", "text/markdown"},      {"GUIDE.MD", "text/markdown"},  {"x/y.markdown", "text/markdown"},
      {"index.html", "text/html"},    {"index.HTM", "text/html"},     {"data.json", "application/json"},
      {"c.yaml", "application/yaml"}, {"c.yml", "application/yaml"},  {"README", "text/plain"},
      {"v1.2/readme", "text/plain"},  {"v1.2\\readme", "text/plain"}, {"notes.txt", "text/plain"},
  };
  for (const auto& t : types) EXPECT_EQ(mimeForPage(t.page), t.mime) << t.page;
}

TEST(DocscachePage, HostileMembersBeforeAndAfterThePage) {
  const struct {
    std::string name;
    std::string members;
    std::string failure;  // empty: the page is read
  } cases[] = {
      {"parent before", R"([{"name":"../evil","data":"x"},{"name":"docs/a.md","data":"a"}])",
       "read page \"docs/a.md\" from " + kAt + ": path traversal entry \"../evil\": " + kIntegrity},
      {"absolute before", R"([{"name":"/etc/evil","data":"x"},{"name":"docs/a.md","data":"a"}])",
       "read page \"docs/a.md\" from " + kAt + ": path traversal entry \"/etc/evil\": " + kIntegrity},
      {"climbing before", R"([{"name":"docs/../../evil","data":"x"},{"name":"docs/a.md","data":"a"}])",
       "read page \"docs/a.md\" from " + kAt + ": path traversal entry \"docs/../../evil\": " + kIntegrity},
      {"parent after", R"([{"name":"docs/a.md","data":"a"},{"name":"../evil","data":"x"}])", ""},
  };
  for (const auto& c : cases) {
    const Bundle b(kRef, kVersion, archiveOf(c.members), Limits{});
    auto got = b.Page("docs/a.md");
    if (c.failure.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
      EXPECT_EQ(text(got->Content), "a");
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Text(), c.failure);
    EXPECT_TRUE(Is(got.error(), oci::ErrFetchIntegrity()));
  }
  const Bundle notGzip(kRef, kVersion, Bytes{'n', 'o', 't', ' ', 'g', 'z', 'i', 'p', '!', '!', '!'}, Limits{});
  EXPECT_EQ(notGzip.Page("a.md").error().Text(), "read page \"a.md\" from " + kAt + ": gunzip: gzip: invalid header");
}

class DocscacheExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_FALSE(os::Mkdir(s.root + "/outside", 0755));
    EXPECT_FALSE(os::WriteFile(s.root + "/outside/keep", "keep", 0644));
  }
  // Nothing of a failed extraction is left: no staging directory, nothing outside.
  void expectNothingLeft(const std::string& parent) {
    for (const std::string& p : s.tree(parent)) EXPECT_THAT(p, ::testing::Not(HasSubstr(".vorlane-extract-"))) << p;
    EXPECT_EQ(s.tree(s.root + "/outside"), std::vector<std::string>{"keep"});
  }
  Scratch s;
};

TEST_F(DocscacheExtract, WritesFilesWithTheirModes) {
  const Bundle b(kRef, kVersion, archiveOf(R"([
      {"name":"examples/","type":"dir"},
      {"name":"examples/web/aggregate.yaml","data":"kind: Aggregate"},
      {"name":"examples/bin/run.sh","data":"#!/bin/sh","mode":488},
      {"name":"examples/empty","type":"dir"},
      {"name":"examples/web/./release.yaml","data":"kind: Release"},
      {"name":"other/x.md","data":"x"},
      {"name":"other/link","type":"symlink","link":"/etc"},
      {"name":"other/fifo","type":"fifo"}])"),
                 Limits{});
  const std::string target = s.root + "/new/parents/examples";
  auto got = b.ExtractDirectory("examples/", target);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, (std::vector<std::string>{"web/aggregate.yaml", "bin/run.sh", "web/release.yaml"}));
  EXPECT_EQ(s.tree(target), (std::vector<std::string>{"bin/", "bin/run.sh", "empty/", "web/", "web/aggregate.yaml",
                                                      "web/release.yaml"}));
  EXPECT_EQ(os::Stat(target + "/bin/run.sh")->Perm & 0777, 0755u);  // 0750 as written: an execute bit
  EXPECT_EQ(os::Stat(target + "/web/aggregate.yaml")->Perm & 0777, 0644u);
  EXPECT_EQ(*os::ReadTextFile(target + "/web/release.yaml"), "kind: Release");
  EXPECT_EQ(s.tree(s.root + "/new/parents"), (std::vector<std::string>{"examples/", "examples/bin/", "examples/bin/run.sh",
                                                                       "examples/empty/", "examples/web/",
                                                                       "examples/web/aggregate.yaml",
                                                                       "examples/web/release.yaml"}));
}

TEST_F(DocscacheExtract, IntoAnExistingEmptyDirectory) {
  const Bundle b(kRef, kVersion, archiveOf(R"([{"name":"docs/a.md","data":"a"},{"name":"docs/sub/b.md","data":"b"}])"),
                 Limits{});
  const std::string target = s.root + "/target";
  EXPECT_FALSE(os::Mkdir(target, 0755));
  auto got = b.ExtractDirectory("docs", target);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, (std::vector<std::string>{"a.md", "sub/b.md"}));
  EXPECT_EQ(s.tree(target), (std::vector<std::string>{"a.md", "sub/", "sub/b.md"}));
}

TEST_F(DocscacheExtract, OccupiedTargetsAndMissingDirectories) {
  const Bundle b(kRef, kVersion, archiveOf(R"([{"name":"docs/a.md","data":"a"}])"), Limits{});
  EXPECT_FALSE(os::WriteFile(s.root + "/file", "x", 0644));
  EXPECT_FALSE(os::Mkdir(s.root + "/full", 0755));
  EXPECT_FALSE(os::WriteFile(s.root + "/full/x", "x", 0644));
  EXPECT_FALSE(os::Mkdir(s.root + "/empty", 0755));
  EXPECT_FALSE(os::Symlink(s.root + "/empty", s.root + "/link"));
  const struct {
    std::string directory, target, message;
  } cases[] = {
      {"docs", s.root + "/file", s.root + "/file already exists and is not a directory; name a new or empty directory"},
      {"docs", s.root + "/full", s.root + "/full already exists and is not empty; name a new or empty directory"},
      // The final link is not followed.
      {"docs", s.root + "/link", s.root + "/link already exists and is not a directory; name a new or empty directory"},
      {"nothing/", s.root + "/fresh",
       "\"nothing/\" in " + kAt + ": docscache: page not found in documentation bundle"},
  };
  const std::vector<std::string> before = s.tree(s.root);
  for (const auto& c : cases) {
    auto got = b.ExtractDirectory(c.directory, c.target);
    ASSERT_FALSE(got) << c.target;
    EXPECT_EQ(got.error().Text(), c.message);
    EXPECT_EQ(s.tree(s.root), before) << c.target;
  }
  EXPECT_TRUE(Is(b.ExtractDirectory("nothing", s.root + "/fresh").error(), ErrPageNotFound()));
}

TEST_F(DocscacheExtract, HostileMembersWriteNothing) {
  const std::string target = s.root + "/dest/docs";
  const struct {
    std::string name;
    std::string members;
    std::string message;  // empty: extracted
  } cases[] = {
      {"symbolic link inside", R"([{"name":"docs/a.md","data":"a"},{"name":"docs/l","type":"symlink","link":"../../outside/keep"}])",
       "member \"docs/l\" of " + kAt + " is a link, and an extraction writes only files and directories: " + kIntegrity},
      {"hard link inside", R"([{"name":"docs/a.md","data":"a"},{"name":"docs/h","type":"hardlink","link":"docs/a.md"}])",
       "member \"docs/h\" of " + kAt + " is a link, and an extraction writes only files and directories: " + kIntegrity},
      {"fifo inside", R"([{"name":"docs/a.md","data":"a"},{"name":"docs/p","type":"fifo"}])",
       "member \"docs/p\" of " + kAt + " is neither a file nor a directory: " + kIntegrity},
      {"device inside", R"([{"name":"docs/a.md","data":"a"},{"name":"docs/c","type":"chr"}])",
       "member \"docs/c\" of " + kAt + " is neither a file nor a directory: " + kIntegrity},
      {"parent anywhere", R"([{"name":"docs/a.md","data":"a"},{"name":"../outside/keep","data":"x"}])",
       "member \"../outside/keep\" of " + kAt + " leaves the bundle: " + kIntegrity},
      {"absolute anywhere", R"([{"name":"docs/a.md","data":"a"},{"name":"/tmp/evil","data":"x"}])",
       "member \"/tmp/evil\" of " + kAt + " leaves the bundle: " + kIntegrity},
      {"climbing from inside", R"([{"name":"docs/../../x","data":"x"},{"name":"docs/a.md","data":"a"}])",
       "member \"docs/../../x\" of " + kAt + " leaves the bundle: " + kIntegrity},
      {"out of the directory", R"([{"name":"docs/a.md","data":"a"},{"name":"docs/../x","data":"x"}])",
       "member \"docs/../x\" of " + kAt + " leaves " + target + ": " + kIntegrity},
      {"links and devices elsewhere", R"([{"name":"docs/a.md","data":"a"},{"name":"other/l","type":"symlink","link":"/"},
          {"name":"other/h","type":"hardlink","link":"docs/a.md"},{"name":"other/c","type":"chr"}])",
       ""},
  };
  for (const auto& c : cases) {
    const Bundle b(kRef, kVersion, archiveOf(c.members), Limits{});
    auto got = b.ExtractDirectory("docs", target);
    if (c.message.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
      EXPECT_EQ(*got, std::vector<std::string>{"a.md"});
      EXPECT_FALSE(os::RemoveAll(s.root + "/dest"));
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Text(), c.message) << c.name;
    EXPECT_TRUE(Is(got.error(), oci::ErrFetchIntegrity())) << c.name;
    EXPECT_FALSE(os::Lstat(target)) << c.name;
    expectNothingLeft(s.root);
  }
}

TEST_F(DocscacheExtract, CapsOnWhatMembersDecompressTo) {
  // A megabyte and a half of zeros compresses to almost nothing.
  const Bytes bomb = archiveOf(R"([{"name":"docs/zeros","zeros":1572864},{"name":"docs/a.md","data":"a"}])");
  ASSERT_LT(bomb.size(), 16384u);
  Limits small;
  small.MemberBytes = 1 << 20;
  const Bundle b(kRef, kVersion, bomb, small);
  auto page = b.Page("docs/a.md");
  ASSERT_FALSE(page);
  // The member declares more than the cap, so it is refused at its header, before any of it is
  // decompressed.
  EXPECT_EQ(page.error().Text(), "read page \"docs/a.md\" from " + kAt + ": tar next: tar: more than 1048576 content bytes");
  auto extracted = b.ExtractDirectory("docs", s.root + "/out");
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error().Text(), "read " + kAt + ": tar next: tar: more than 1048576 content bytes");
  expectNothingLeft(s.root);
  EXPECT_FALSE(os::Lstat(s.root + "/out"));
  // Under the default caps it reads.
  EXPECT_TRUE(Bundle(kRef, kVersion, bomb, Limits{}).Page("docs/a.md"));

  // A cached blob larger than the bundle cap is refused before it is read.
  s.writeSlot(kRef, kVersion, bomb);
  Limits tiny;
  tiny.BundleBytes = 100;
  auto opened = Open(s.root, kRef, kVersion, acceptAll(), tiny);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Text(), Sprintf("read cached bundle %s: a documentation bundle of %d bytes is larger than the "
                                           "100-byte cap",
                                           kAt, bomb.size()));
}

}  // namespace
}  // namespace vorlane::docscache
