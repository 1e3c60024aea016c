#include "pkg/oci/bundle.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "internal/sourcewalk/sourcewalk.h"
#include "pkg/digest/digest.h"
#include "pkg/errors/condition.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/pathscope/scratch_test.h"
#include "platform/archive/gzip.h"
#include "platform/archive/tar.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/base/strings.h"
#include "platform/os/io.h"
#include "platform/testsupport/peer.h"

namespace vorlane::oci {
namespace {

using pathscope::testing::Scratch;

Bytes bundleBytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string bundleTextOf(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

struct Member {
  std::string name;
  archive::TarType type = archive::TarType::kRegular;
  std::string content;
  std::string link;
};

// A gzip-compressed tar stream of exactly these members, in this order.
Bytes tarGz(const std::vector<Member>& members) {
  std::string tarBytes;
  os::StringWriter sink(tarBytes);
  archive::TarWriter tw(sink);
  for (const Member& m : members) {
    archive::TarHeader h{m.name, m.type, m.type == archive::TarType::kDirectory ? 0755 : 0644, m.link};
    EXPECT_FALSE(tw.WriteEntry(h, m.content)) << m.name;
  }
  EXPECT_FALSE(tw.Close());
  auto gz = archive::Gzip(bundleBytesOf(tarBytes));
  EXPECT_TRUE(gz);
  return gz ? *gz : Bytes{};
}

// The same data compressed again at another level, with another header.
Bytes regzip(std::span<const uint8_t> layer, int level) {
  auto plain = archive::Gunzip(layer);
  EXPECT_TRUE(plain);
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, plain->size()) + 64);
  z.next_in = plain->data();
  z.avail_in = static_cast<uInt>(plain->size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const std::string kComponent = "apiVersion: vorlane.dev/v1beta1\nkind: Component\nmetadata:\n  name: web\n";

TEST(OciBundle, WorkedDigest) {
  EXPECT_EQ(DocumentDigest(bundleBytesOf("abc")), "sha256:54add760c908eb8e5ee39c46a3d1be9ba3c6ef99ceb84942716c0674ae2e8438");
  EXPECT_EQ(DocumentDigest(bundleBytesOf("abc")),
            digest::ContentDigest("644 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad 11:entity.yaml\n"));
  // Lines in bytewise path order, whatever order the entries come in.
  const std::string lines = Sprintf("644 %s 1:B\n644 %s 3:a/b\n", digest::BareHex(digest::ContentDigest("2")),
                                    digest::BareHex(digest::ContentDigest("1")));
  EXPECT_EQ(entriesDigest({{"a/b", bundleBytesOf("1")}, {"B", bundleBytesOf("2")}}), digest::ContentDigest(lines));
}

TEST(OciBundle, PacksReproduciblyAndDigestsAgree) {
  Scratch s;
  s.file("root/web.yaml", kComponent);
  s.file("root/templates/deploy.yaml", "kind: Deployment\n");
  s.file("root/values.yaml", "replicas: 2\n");
  const std::string doc = s.at("root/web.yaml");
  const std::vector<std::string> carried = {"values.yaml", "templates/deploy.yaml", "web.yaml", "values.yaml"};

  auto first = Bundle("Component", doc, carried);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(first->MediaType, "application/vnd.vorlane.component.v1beta1+tar+gz");
  EXPECT_TRUE(IsTarGzBundle(first->Content));
  auto second = Bundle("Component", doc, carried);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->Content, second->Content);

  EXPECT_EQ(ArchiveEntryNames(doc, carried), (std::vector<std::string>{"web.yaml", "values.yaml", "templates/deploy.yaml"}));
  auto carriedDigest = CarriedDigest(doc, carried);
  auto published = PublishedDigest(first->Content);
  ASSERT_TRUE(carriedDigest) << carriedDigest.error().Text();
  ASSERT_TRUE(published) << published.error().Text();
  EXPECT_EQ(*carriedDigest, *published);
  // Another compression of the same archive keeps the digest; the bytes differ.
  for (int level : {1, 9}) {
    Bytes again = regzip(first->Content, level);
    EXPECT_NE(again, first->Content);
    EXPECT_EQ(PublishedDigest(again), *published) << level;
  }

  auto file = EntityFile(first->Content);
  ASSERT_TRUE(file) << file.error().Text();
  EXPECT_EQ(file->Name, "web.yaml");
  EXPECT_EQ(bundleTextOf(file->Content), kComponent);

  // A single document publishes alone, as itself.
  auto alone = Bundle("Plugin", doc, {});
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->MediaType, "application/vnd.vorlane.wasmplugin.v1beta1+yaml");
  EXPECT_EQ(bundleTextOf(alone->Content), kComponent);
  EXPECT_TRUE(ArchiveEntryNames(doc, {}).empty());
  EXPECT_EQ(CarriedDigest(doc, {}), DocumentDigest(bundleBytesOf(kComponent)));
  EXPECT_EQ(PublishedDigest(alone->Content), DocumentDigest(bundleBytesOf(kComponent)));

  // A replacement stands in for the file on disk.
  auto replaced = CarriedDigest(doc, carried, {{"values.yaml", bundleBytesOf("replicas: 3\n")}});
  ASSERT_TRUE(replaced);
  EXPECT_NE(*replaced, *carriedDigest);
  s.file("root/values.yaml", "replicas: 3\n");
  EXPECT_EQ(CarriedDigest(doc, carried), *replaced);
}

TEST(OciBundle, ReadsBackThroughGo) {
  Scratch s;
  s.file("root/a.yaml", kComponent);
  s.file("root/z/deep/file.txt", std::string(3000, 'z'));
  s.file("root/B.txt", "upper first");
  const std::string longName = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') + ".txt";
  s.file("root/" + longName, "long");  // past what a plain header holds
  auto layer = Bundle("Component", s.at("root/a.yaml"), {"z/deep/file.txt", "B.txt", longName});
  ASSERT_TRUE(layer) << layer.error().Text();
  auto answers = testsupport::AskOracle(VORLANE_BINARY_DIR "/oracles/http",
                                        {testsupport::HexRequest("tgzread", {bundleTextOf(layer->Content)})});
  ASSERT_EQ(answers.size(), 1u) << "the reference program build/oracles/http did not run";
  ASSERT_TRUE(answers[0].starts_with("ok ")) << answers[0];
  std::vector<std::string> want;
  std::vector<std::pair<std::string, std::string>> files = {
      {"B.txt", "upper first"}, {"a.yaml", kComponent}, {longName, "long"}, {"z/deep/file.txt", std::string(3000, 'z')}};
  std::sort(files.begin(), files.end());
  for (const auto& [name, content] : files) {
    want.push_back(Sprintf("%s/644/0/0/0///0/%s", hex::EncodeToString(name),
                           digest::BareHex(digest::ContentDigest(content))));
  }
  EXPECT_EQ(strings::Split(answers[0].substr(3), ","), want);
}

TEST(OciBundle, EntityFileOfFetchedLayers) {
  const std::string feature = "kind: Feature\nmetadata: {name: f}\n";
  const struct {
    std::string what;
    Bytes layer;
    std::string name;     // the document found, or
    std::string refusal;  // the refusal's text
    const errors::Slot* condition;
  } cases[] = {
      {"single document", bundleBytesOf(kComponent), "entity.yaml", "", nullptr},
      {"one gzip magic byte is no bundle", Bytes{0x1F}, "entity.yaml", "", nullptr},
      {"empty layer", Bytes{}, "entity.yaml", "", nullptr},
      {"one entity among its files",
       tarGz({{"notes.md", archive::TarType::kRegular, "# notes"},
              {"web.yaml", archive::TarType::kRegular, kComponent},
              {"sub/other.yaml", archive::TarType::kRegular, feature}}),
       "web.yaml", "", nullptr},
      {"directories and links are passed over",
       tarGz({{"dir", archive::TarType::kDirectory},
              {"link.yaml", archive::TarType::kSymlink, "", "web.yaml"},
              {"web.yaml", archive::TarType::kRegular, kComponent}}),
       "web.yaml", "", nullptr},
      {"two entity documents",
       tarGz({{"z.yaml", archive::TarType::kRegular, kComponent}, {"a.yaml", archive::TarType::kRegular, feature}}), "",
       "bundle root carries 2 entity documents (a.yaml, z.yaml): oci: published bundle carries more than one entity "
       "document",
       &errBundleAmbiguousEntityDocument},
      {"no entity document at the root",
       tarGz({{"b.txt", archive::TarType::kRegular, "kind: Release"},
              {"a.yaml", archive::TarType::kRegular, "kind: Workload"},
              {"c.yaml", archive::TarType::kRegular, "[not, a, map]"},
              {"d.yaml", archive::TarType::kRegular, "kind: [Component]"},
              {"e.yaml", archive::TarType::kRegular, "{{{ not yaml"},
              {"sub/web.yaml", archive::TarType::kRegular, kComponent}}),
       "",
       "bundle root carries no entity document among a.yaml, b.txt, c.yaml, d.yaml, e.yaml: oci: published bundle "
       "carries no entity document",
       &errBundleNoEntityDocument},
      {"files only in subdirectories", tarGz({{"sub/web.yaml", archive::TarType::kRegular, kComponent}}), "",
       "bundle root carries no entity document among : oci: published bundle carries no entity document",
       &errBundleNoEntityDocument},
      {"no files at all", tarGz({{"dir", archive::TarType::kDirectory}}), "",
       "bundle root carries no files at all: oci: published bundle carries no entity document",
       &errBundleNoEntityDocument},
      {"broken gzip", Bytes{0x1F, 0x8B, 0x08, 0x00, 0x01, 0x02}, "", "", &errBundleUnreadable},
      {"gzip of something that is no tar", *archive::Gzip(bundleBytesOf(std::string(700, 'x'))), "", "", &errBundleUnreadable},
  };
  for (const auto& c : cases) {
    auto file = EntityFile(c.layer);
    if (c.condition == nullptr) {
      ASSERT_TRUE(file) << c.what << ": " << file.error().Text();
      EXPECT_EQ(file->Name, c.name) << c.what;
      continue;
    }
    ASSERT_FALSE(file) << c.what;
    EXPECT_TRUE(Is(file.error(), Error(c.condition->Get()))) << c.what << ": " << file.error().Text();
    if (!c.refusal.empty()) {
      EXPECT_EQ(file.error().Text(), c.refusal) << c.what;
    }
    if (c.condition == &errBundleUnreadable) {
      EXPECT_TRUE(file.error().Text().starts_with("unbundle ")) << file.error().Text();
      EXPECT_TRUE(Is(PublishedDigest(c.layer).error(), Error(errBundleUnreadable.Get()))) << c.what;
    }
  }
  auto yamlOnly = EntityYAML(tarGz({{"web.yaml", archive::TarType::kRegular, kComponent}}));
  ASSERT_TRUE(yamlOnly);
  EXPECT_EQ(bundleTextOf(*yamlOnly), kComponent);
  // Entries that are not files count for neither the document nor the digest.
  EXPECT_EQ(PublishedDigest(tarGz({{"d", archive::TarType::kDirectory},
                                   {"l", archive::TarType::kSymlink, "", "web.yaml"},
                                   {"web.yaml", archive::TarType::kRegular, kComponent}})),
            entriesDigest({{"web.yaml", bundleBytesOf(kComponent)}}));
}

TEST(OciBundle, UnpackingIsBounded) {
  // Eight MiB of zeros squeeze into a few KiB: past a lowered bound it is refused, naming the cap.
  const Bytes bomb = tarGz({{"web.yaml", archive::TarType::kRegular, kComponent},
                            {"zeros", archive::TarType::kRegular, std::string(8 << 20, '\0')}});
  ASSERT_LT(bomb.size(), 64u << 10);
  auto refused = archiveEntries(bomb, bundleLimits{1 << 20, kMaxBundleEntries});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), Error(errBundleUnreadable.Get())));
  EXPECT_NE(refused.error().Text().find("more than 1048576"), std::string::npos) << refused.error().Text();
  EXPECT_TRUE(archiveEntries(bomb));  // within the real bound

  std::vector<Member> many;
  for (int i = 0; i < 5; ++i) many.push_back({"f" + std::to_string(i), archive::TarType::kRegular, "x"});
  auto tooMany = archiveEntries(tarGz(many), bundleLimits{kMaxBundleBytes, 3});
  ASSERT_FALSE(tooMany);
  EXPECT_TRUE(Is(tooMany.error(), Error(errBundleUnreadable.Get())));
  EXPECT_NE(tooMany.error().Text().find("more than 3 members"), std::string::npos) << tooMany.error().Text();
  auto fine = archiveEntries(tarGz(many), bundleLimits{kMaxBundleBytes, 5});
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->size(), 5u);
}

TEST(OciBundle, CarriedPathsStayInside) {
  Scratch s;
  s.file("root/web.yaml", kComponent);
  s.file("root/a/b", "nested");
  s.file("outside/secret", "secret");
  const std::string doc = s.at("root/web.yaml");
  for (const std::string bad : {"a/../b", "./a/b", "/etc/passwd", "a/", "", "../outside/secret", "a//b", ".", ".."}) {
    const std::string want = Sprintf("carried path %q does not name a file inside %s", bad, s.root);
    auto layer = Bundle("Component", doc, {bad});
    ASSERT_FALSE(layer) << bad;
    EXPECT_EQ(layer.error().Text(), "bundle " + doc + " as tar.gz: " + want) << bad;
    auto d = CarriedDigest(doc, {bad});
    ASSERT_FALSE(d) << bad;
    EXPECT_EQ(d.error().Text(), want) << bad;
  }
  auto nested = Bundle("Component", doc, {"a/b"});
  ASSERT_TRUE(nested) << nested.error().Text();
  auto file = archiveEntries(nested->Content);
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)[0].relPath, "a/b");
  EXPECT_EQ(bundleTextOf((*file)[0].data), "nested");

  auto missing = CarriedDigest(doc, {"nope.txt"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Text().starts_with("read " + s.at("root/nope.txt") + ": ")) << missing.error().Text();

  auto unknown = Bundle("Release", doc, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), Error(errUnknownEntityKind.Get()));  // the condition itself, unwrapped
  auto lowerCase = Bundle("component", doc, {"a/b"});
  ASSERT_FALSE(lowerCase);
  EXPECT_EQ(lowerCase.error(), Error(errUnknownEntityKind.Get()));
}

TEST(OciBundle, LinksAreRefused) {
  Scratch s;
  s.file("root/web.yaml", kComponent);
  s.file("outside/secret", "secret");
  s.dir("outside/dir");
  s.file("outside/dir/x", "x");
  s.file("root/real.txt", "real");
  s.link(s.at("outside/secret"), "root/leak.txt");
  s.link("real.txt", "root/inside-link.txt");
  s.link(s.at("outside/dir"), "root/linked");
  s.link("web.yaml", "root/doc-link.yaml");
  const std::string doc = s.at("root/web.yaml");
  const auto refusedAsLink = [](const Error& err) { return errors::CodeOf(err) == "symbolic-link-in-entity-files"; };

  for (const std::string name : {"leak.txt", "inside-link.txt", "linked/x"}) {
    auto layer = Bundle("Component", doc, {name});
    ASSERT_FALSE(layer) << name;
    EXPECT_TRUE(refusedAsLink(layer.error())) << name << ": " << layer.error().Text();
    auto d = CarriedDigest(doc, {name});
    ASSERT_FALSE(d) << name;
    EXPECT_TRUE(refusedAsLink(d.error())) << name << ": " << d.error().Text();
    // A replacement does not lift the check against the disk.
    auto r = CarriedDigest(doc, {name}, {{name, bundleBytesOf("stand-in")}});
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(refusedAsLink(r.error())) << name;
  }

  // A document that is a link: its digest is refused even with nothing carried, while publishing
  // it alone reads what it leads to.
  const std::string linkedDoc = s.at("root/doc-link.yaml");
  auto d = CarriedDigest(linkedDoc, {});
  ASSERT_FALSE(d);
  EXPECT_TRUE(refusedAsLink(d.error())) << d.error().Text();
  auto alone = Bundle("Component", linkedDoc, {});
  ASSERT_TRUE(alone) << alone.error().Text();
  EXPECT_EQ(bundleTextOf(alone->Content), kComponent);
  auto bundled = Bundle("Component", linkedDoc, {"real.txt"});
  ASSERT_FALSE(bundled);
  EXPECT_TRUE(refusedAsLink(bundled.error()));
}

}  // namespace
}  // namespace vorlane::oci
