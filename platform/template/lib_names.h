#pragma once

// Every name of the extended function library (sprig 3.2.3's), with what each one reads beyond
// its arguments and whether it is registered only on the host. Filters over this table give the
// hermetic subset (nothing read) and the portable subset (not host-only).

#include <cstdint>
#include <span>
#include <string_view>

namespace vorlane::tmpl::lib {

// What a function reads besides its arguments.
enum Reads : uint8_t {
  kReadsNothing = 0,
  kReadsClock = 1 << 0,
  kReadsRandom = 1 << 1,
  kReadsEnvironment = 1 << 2,  // environment variables, the local time zone, the zone database
  kReadsNetwork = 1 << 3,
};

struct FuncInfo {
  std::string_view name;
  uint8_t reads = kReadsNothing;
  // Registered only on the host (dates and zones, hashes beyond SHA-256, certificates, keys and
  // encryption, random values, the environment, host lookup); the rest is portable.
  bool hostOnly = false;

  bool Hermetic() const { return reads == kReadsNothing; }
};

// All names, in sprig's order of listing.
std::span<const FuncInfo> AllFuncs();
// The entry of a name, or nullptr.
const FuncInfo* FindFunc(std::string_view name);

}  // namespace vorlane::tmpl::lib
