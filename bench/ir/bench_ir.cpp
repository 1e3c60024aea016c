// Encode and strictly decode a generated IR graph of 10 000 nodes in canonical CBOR, against
// Python's cbor2 (its C extension) dumping in canonical mode and loading the same structure.
// Our decoding builds the records (payloads read back through their JSON readers); cbor2's gives
// dicts, lists and byte strings. Prints the best times of several rounds and the ratios.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "pkg/abi/ir.h"
#include "pkg/abi/testdata/ir_graphs.h"

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
  using namespace vorlane;
  constexpr int kNodes = 10000;
  constexpr int kRounds = 15;
  const types::IRGraph g = abi::testgraphs::generatedGraph(kNodes, 42);
  auto bytes = abi::EncodeIRGraph(g);
  if (!bytes) {
    std::fprintf(stderr, "encode: %s\n", bytes.error().Text().c_str());
    return 1;
  }
  double enc = 1e30, dec = 1e30;
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto out = abi::EncodeIRGraph(g);
    auto t1 = std::chrono::steady_clock::now();
    types::IRGraph back;
    Error err = abi::DecodeIRGraphStrict(*bytes, back);
    auto t2 = std::chrono::steady_clock::now();
    if (!out || *out != *bytes || err) {
      std::fprintf(stderr, "round trip failed: %s\n", err ? err.Text().c_str() : "bytes differ");
      return 1;
    }
    enc = std::min(enc, seconds(t0, t1));
    dec = std::min(dec, seconds(t1, t2));
  }
  std::printf("graph: %d nodes, %zu bytes of CBOR\n", kNodes, bytes->size());
  std::printf("ours:  encode %.2f ms, strict decode %.2f ms\n", enc * 1e3, dec * 1e3);

  const std::string path = std::string(BENCH_WORK_DIR) + "/graph.cbor";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));
  const std::string cmd = "/usr/bin/python3 " BENCH_SOURCE_DIR "/cbor2_peer.py " + path + " " + std::to_string(kRounds);
  FILE* p = popen(cmd.c_str(), "r");
  char line[256] = {};
  double penc = 0, pdec = 0;
  char same[8] = {}, ext[16] = {};
  const bool ran = p && std::fgets(line, sizeof line, p) &&
                   std::sscanf(line, "encode %lf decode %lf same %7s ext %15s", &penc, &pdec, same, ext) == 4;
  if (p) pclose(p);
  if (!ran) {
    std::printf("cbor2: did not run (is python3-cbor2 installed?)\n");
    return 0;
  }
  std::printf("cbor2 (%s): dumps %.2f ms, loads %.2f ms, same bytes: %s\n", ext, penc * 1e3, pdec * 1e3, same);
  std::printf("ratio (cbor2 time / our time): encode %.2fx, decode %.2fx, together %.2fx\n", penc / enc, pdec / dec,
              (penc + pdec) / (enc + dec));
  return 0;
}
