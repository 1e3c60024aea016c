#include "platform/base/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>

#include "platform/base/hex.h"
#include "platform/testsupport/peer.h"

namespace vorlane::sha256 {
namespace {

std::string hexOf(const Digest& d) { return hex::EncodeToString(d); }

TEST(Sha256Test, FIPS180Examples) {
  struct Case {
    std::string in;
    std::string_view digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: padding takes a block
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
       "mnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(HexOf(c.in), c.digest);
    EXPECT_EQ(hexOf(Sum256(c.in)), c.digest);
  }
}

TEST(Sha256Test, StreamingEqualsOneShot) {
  std::string data;
  for (int i = 0; i < 200; ++i) data += static_cast<char>('a' + i % 26);
  const Digest whole = Sum256(data);
  // Every split point, so that buffered and direct block paths meet at every offset.
  for (size_t cut = 0; cut <= data.size(); ++cut) {
    Hash h;
    h.Write(std::string_view(data).substr(0, cut));
    h.Write(std::string_view(data).substr(cut));
    ASSERT_EQ(h.Sum(), whole) << cut;
  }
  // Byte by byte, with a Sum in the middle that must not disturb the state.
  Hash h;
  for (size_t i = 0; i < data.size(); ++i) {
    h.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&data[i]), 1));
    if (i == 63) {
      EXPECT_EQ(h.Sum(), Sum256(data.substr(0, 64)));
    }
  }
  EXPECT_EQ(h.Sum(), whole);
  EXPECT_EQ(h.Sum(), whole) << "Sum twice";
  h.Reset();
  h.Write("abc");
  EXPECT_EQ(hexOf(h.Sum()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Seeded random bytes of every length up to 300 (all the padding edges: 55, 56, 63, 64, 119, 120,
// 128, ...) and a large one, against Python's hashlib.
TEST(Sha256Test, MatchesPython) {
  std::mt19937 rng(5);
  std::vector<Bytes> inputs;
  for (size_t n = 0; n <= 300; ++n) inputs.emplace_back(n);
  inputs.emplace_back(size_t{1} << 20 | 7);
  std::string request, want;
  for (Bytes& b : inputs) {
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    request += "sha256 " + hex::EncodeToString(b) + "\n";
    want += HexOf(b) + "\n";
  }
  std::optional<std::string> got =
      testsupport::RunWithInput("/usr/bin/python3 " VORLANE_SOURCE_DIR "/platform/base/testdata/encoding_peer.py", request);
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == want) << "digests differ from hashlib's";
}

}  // namespace
}  // namespace vorlane::sha256
