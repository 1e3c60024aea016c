// Test guest: drives each request-and-reply host function with its input as the request block
// (the URL itself for fetch) and returns the reply block's bytes; the *_bad exports pass an
// offset that names no block.
#include <cstdint>

#include "guests/kit/hostfuncs.h"

namespace {

int32_t drive(uint64_t (*hostFunction)(uint64_t)) {
  const vorlane::kit::Bytes in = vorlane::kit::Input();
  const uint64_t reply = hostFunction(vorlane::kit::WriteBlock(in));
  if (reply == 0) return vorlane::kit::Fail("no reply");
  vorlane::kit::Output(vorlane::kit::ReadBlock(reply));
  return 0;
}

int32_t driveBad(uint64_t (*hostFunction)(uint64_t)) {
  const uint64_t reply = hostFunction(uint64_t{1} << 40);
  if (reply == 0) return vorlane::kit::Fail("no reply");
  vorlane::kit::Output(vorlane::kit::ReadBlock(reply));
  return 0;
}

}  // namespace

VORLANE_EXPORT(fetch) { return drive(vorlane_fetch_external_input); }
VORLANE_EXPORT(pack) { return drive(vorlane_pack_source); }
VORLANE_EXPORT(read) { return drive(vorlane_read_source_file); }
VORLANE_EXPORT(parse) { return drive(vorlane_parse_source); }
VORLANE_EXPORT(fetch_bad) { return driveBad(vorlane_fetch_external_input); }
VORLANE_EXPORT(pack_bad) { return driveBad(vorlane_pack_source); }
VORLANE_EXPORT(read_bad) { return driveBad(vorlane_read_source_file); }
VORLANE_EXPORT(parse_bad) { return driveBad(vorlane_parse_source); }

// Through the kit's record wrappers: packs the root as a tree and answers the paths it got.
VORLANE_EXPORT(pack_tree) {
  auto reply = vorlane::kit::PackSource({std::string(vorlane::abi::kPackTree), ""});
  if (!reply) return vorlane::kit::Fail(reply.error().Text());
  if (!reply->Error.empty()) return vorlane::kit::Fail(reply->HostfuncErrorCode + ": " + reply->Error);
  std::string paths;
  for (const auto& f : reply->SourceProjection->Files) paths += f.Path + "\n";
  vorlane::kit::Output(paths);
  return 0;
}
