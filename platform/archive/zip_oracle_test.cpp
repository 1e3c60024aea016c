// The zip reader against Go's archive/zip over a corpus made by Python's zipfile (stored,
// deflated, directories, zip64, data descriptors, symbolic-link and MS-DOS modes, comments,
// trailing and prepended bytes, an unsupported method, names that climb) and damaged copies of it
// (cut short at many points, a body byte or a recorded CRC changed): the same verdict for the
// archive, the same entries in the same order with the same type, permissions and size, and the
// same bytes or the same refusal for every body.
//
// Departures, each tested in zip_test.cpp rather than here:
// - an entry flagged as encrypted is refused when opened; Go reads its bytes as if plain.
// - a body whose recorded CRC is 0 without a data descriptor must hash to 0; Go skips the check.
// - the entry count must match the directory's exactly; Go compares it modulo 65536.
// - an entry made on a system other than Unix, macOS or the MS-DOS family is read by its MS-DOS
//   attributes; Go gives it no permissions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/archive/zip.h"
#include "platform/base/hex.h"
#include "platform/base/sha256.h"
#include "platform/os/fs.h"
#include "platform/testsupport/peer.h"

namespace vorlane::archive {
namespace {

const char* zipOracleTypeName(ZipType t) {
  switch (t) {
    case ZipType::kDirectory: return "dir";
    case ZipType::kSymlink: return "symlink";
    case ZipType::kRegular: return "reg";
    case ZipType::kOther: return "other";
  }
  return "other";
}

// Our reader's answer in the oracle's form.
std::string zipOracleOurs(const Bytes& data) {
  auto zip = ZipReader::Open(data);
  if (!zip) return "error";
  std::string out = "ok";
  for (size_t i = 0; i < zip->Entries().size(); i++) {
    const ZipEntry& e = zip->Entries()[i];
    auto body = ReadZipEntry(*zip, i);
    std::string verdict = body ? sha256::HexOf(*body) : "error";
    char perm[16];
    std::snprintf(perm, sizeof perm, "%o", e.Mode & 0777);
    out += " " + hex::EncodeToString(e.Name) + "," + zipOracleTypeName(e.Type) + "," + perm + "," +
           std::to_string(e.Size) + "," + verdict;
  }
  return out;
}

// The corpus, by name.
std::map<std::string, Bytes> zipOracleCorpus() {
  auto dir = os::MkdirTemp("", "zipcorpus-*");
  if (!dir) return {};
  std::map<std::string, Bytes> out;
  if (std::system(("/usr/bin/python3 platform/archive/testdata/zip/make_corpus.py " + *dir).c_str()) == 0) {
    if (auto entries = os::ReadDir(*dir)) {
      for (const auto& e : *entries) {
        if (auto bytes = os::ReadFile(*dir + "/" + e.Name)) out[e.Name] = std::move(*bytes);
      }
    }
  }
  (void)os::RemoveAll(*dir);
  return out;
}

uint32_t zipOracleU32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The offset of the first central-directory header.
size_t zipOracleDirectory(const Bytes& b) {
  for (size_t i = 0; i + 4 <= b.size(); i++) {
    if (zipOracleU32(b, i) == 0x02014b50) return i;
  }
  return b.size();
}

// Damaged copies: cut short at many points, a body byte flipped, the recorded CRC changed.
std::map<std::string, Bytes> zipOracleDamaged(const std::map<std::string, Bytes>& corpus) {
  std::map<std::string, Bytes> out;
  for (const char* name : {"deflated.zip", "stored.zip", "zip64.zip", "descriptor.zip"}) {
    auto it = corpus.find(name);
    if (it == corpus.end()) continue;
    const Bytes& b = it->second;
    for (size_t cut : {size_t{10}, size_t{31}, b.size() / 3, b.size() / 2, b.size() - 30, b.size() - 23, b.size() - 1}) {
      out[std::string(name) + "/cut" + std::to_string(cut)] = Bytes(b.begin(), b.begin() + static_cast<long>(cut));
    }
    Bytes flipped = b;
    flipped[40] ^= 0x01;  // inside the first body
    out[std::string(name) + "/body-flipped"] = flipped;
    Bytes crc = b;
    const size_t dir = zipOracleDirectory(b);
    if (dir + 20 <= crc.size()) crc[dir + 16] ^= 0x55;
    out[std::string(name) + "/crc-changed"] = crc;
    Bytes method = b;
    if (dir + 12 <= method.size()) method[dir + 10] = 99;
    out[std::string(name) + "/method-99"] = method;
  }
  return out;
}

TEST(ZipOracle, SameVerdictsEntriesAndBytesAsGo) {
  std::map<std::string, Bytes> corpus = zipOracleCorpus();
  ASSERT_GE(corpus.size(), 13u) << "the corpus needs /usr/bin/python3 (scripts/setup.sh installs it)";
  for (auto& [name, bytes] : zipOracleDamaged(corpus)) corpus[name] = bytes;
  std::vector<std::string> names, requests;
  for (const auto& [name, bytes] : corpus) {
    names.push_back(name);
    requests.push_back(testsupport::HexRequest("zip", {std::string(bytes.begin(), bytes.end())}));
  }
  auto want = testsupport::AskOracle(VORLANE_BINARY_DIR "/oracles/zip", requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle " VORLANE_BINARY_DIR "/oracles/zip did not answer";
  size_t opened = 0, refusedBodies = 0;
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(zipOracleOurs(corpus[names[i]]), want[i]) << names[i];
    if (want[i].starts_with("ok")) opened++;
    if (want[i].find(",error") != std::string::npos) refusedBodies++;
  }
  // The corpus reaches both sides of each verdict.
  EXPECT_GT(opened, 13u);
  EXPECT_GT(refusedBodies, 3u);
  EXPECT_GT(names.size() - opened, 3u);
}

}  // namespace
}  // namespace vorlane::archive
