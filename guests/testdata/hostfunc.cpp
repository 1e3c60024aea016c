// Test guest: a round trip through host functions.
#include <string>

#include "guests/kit/kit.h"

// Returns a new block with the bytes of the given block reversed.
VORLANE_HOST_FUNCTION(uint64_t, vorlane_test_reverse, (uint64_t block));
VORLANE_HOST_FUNCTION(uint64_t, vorlane_test_add, (uint64_t a, uint64_t b));

VORLANE_EXPORT(roundtrip) {
  const uint64_t in = vorlane::kit::WriteBlock(vorlane::kit::Input());
  const uint64_t out = vorlane_test_reverse(in);
  std::string reversed = vorlane::kit::ReadBlockString(out);
  vorlane::kit::Output(reversed + " " + std::to_string(vorlane_test_add(40, 2)));
  return 0;
}
