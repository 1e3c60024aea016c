#include "pkg/oci/registry_read_memo.h"

#include "pkg/oci/plugin_artifact.h"

namespace vorlane::oci {

namespace {

struct registryReadMemoKey {};
struct prefetchingKey {};

}  // namespace

const Error& errReadAheadAbandoned() {
  static const Error err = New("a read ahead of this registry read ended without an answer");
  return err;
}

std::shared_ptr<keptAnswer> registryReadMemo::take(const registryRead& key) {
  std::lock_guard lock(mu);
  auto it = answers.find(key);
  if (it == answers.end()) return nullptr;
  std::shared_ptr<keptAnswer> out = std::move(it->second);
  answers.erase(it);
  return out;
}

std::shared_ptr<registryReadMemo> memoFrom(const os::Context& ctx) {
  const auto* memo = ctx.Value<registryReadMemoKey, std::shared_ptr<registryReadMemo>>();
  return memo != nullptr ? *memo : nullptr;
}

bool prefetching(const os::Context& ctx) {
  const bool* marked = ctx.Value<prefetchingKey, bool>();
  return marked != nullptr && *marked;
}

os::Context WithRegistryReadMemo(const os::Context& ctx) {
  return os::WithValue<registryReadMemoKey>(ctx, std::make_shared<registryReadMemo>());
}

bool HoldsRegistryReadMemo(const os::Context& ctx) { return memoFrom(ctx) != nullptr; }

os::Context PrefetchingRegistryReads(const os::Context& ctx) { return os::WithValue<prefetchingKey>(ctx, true); }

Result<std::vector<std::string>> MemoizedListTags(const os::Context& ctx, std::string_view reference,
                                                  ocidist::ReadOnlyTarget& target) {
  return memoizedRead<std::vector<std::string>>(ctx, registryReadShape::kListTags, reference, "",
                                                [&] { return ListTags(ctx, target); });
}

Result<PullResult> MemoizedPull(const os::Context& ctx, std::string_view reference, ocidist::ReadOnlyTarget& target,
                                std::string_view tag) {
  return memoizedRead<PullResult>(ctx, registryReadShape::kPull, reference, tag,
                                  [&] { return Pull(ctx, target, tag, {}); });
}

Result<PullResult> MemoizedFetchPluginEntity(const os::Context& ctx, std::string_view reference,
                                             ocidist::ReadOnlyTarget& target, std::string_view tag) {
  return memoizedRead<PullResult>(ctx, registryReadShape::kFetchPluginEntity, reference, tag,
                                  [&] { return FetchPluginEntity(ctx, target, tag); });
}

}  // namespace vorlane::oci
