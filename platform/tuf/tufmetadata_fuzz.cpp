// TUF metadata is outside input: the reader and the signature check must refuse anything
// malformed with an error, never crash. The first byte picks the role.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/tuf/tuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kRoles[] = {"root", "timestamp", "snapshot", "targets", "delegated"};
  std::string_view role = kRoles[data[0] % 5];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto md = vorlane::tuf::ParseMetadata(role, text);
  if (!md) return 0;
  for (const auto& [name, keys] : md->Roles) (void)vorlane::tuf::VerifySignatures(name, *md, md->Keys, keys);
  for (const auto& d : md->Delegations) {
    (void)vorlane::tuf::VerifySignatures(d.Name, *md, md->Keys, d.Keys);
    (void)vorlane::tuf::DelegationCovers(d, "trusted_root.json");
  }
  return 0;
}
