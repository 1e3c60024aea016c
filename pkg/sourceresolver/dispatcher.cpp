#include <memory>
#include <mutex>

#include "pkg/errors/slot.h"
#include "pkg/sourceresolver/sourceresolver.h"
#include "platform/base/fmt.h"

namespace vorlane::sourceresolver {

namespace {

constinit errors::Slot kAdapterNotRegistered("sourceresolver", "source-adapter-not-registered");

// Made by Init; only its adapters change, and only during start-up.
std::unique_ptr<Dispatcher> processDispatcher;

}  // namespace

void Init() {
  kAdapterNotRegistered.Register("no source adapter is registered in this program for the source kind", "E0359", "", 4,
                                 "it reports how the program was assembled: a kind dispatched that no linked adapter "
                                 "serves, not anything an author wrote");
  processDispatcher = std::make_unique<Dispatcher>();
}

const errors::Identity& ErrSourceAdapterNotRegistered() { return kAdapterNotRegistered.Get(); }

Error Dispatcher::Register(std::shared_ptr<const Adapter> adapter) {
  if (!adapter) return New("sourceresolver: Register called with nil adapter");
  std::string kind = adapter->Kind();
  std::unique_lock lock(mu_);
  if (adapters_.contains(kind)) return Errorf("sourceresolver: kind %q already registered", kind);
  adapters_.emplace(std::move(kind), std::move(adapter));
  return Error();
}

Result<ResolvedSource> Dispatcher::Resolve(const os::Context& ctx, const SourceSpec& spec) const {
  if (Error err = ctx.Err()) return std::unexpected(Errorf("kind=%s: %w", spec.Kind, err));
  std::shared_ptr<const Adapter> adapter;
  {
    std::shared_lock lock(mu_);
    if (auto it = adapters_.find(spec.Kind); it != adapters_.end()) adapter = it->second;
  }
  if (!adapter) return std::unexpected(Errorf("kind %q: %w", spec.Kind, Error(ErrSourceAdapterNotRegistered())));
  return adapter->Resolve(ctx, spec);
}

Dispatcher& defaultDispatcher() {
  if (!processDispatcher) Fatal("sourceresolver: the dispatcher is used before start-up made it");
  return *processDispatcher;
}

void Register(std::shared_ptr<const Adapter> adapter) {
  if (Error err = defaultDispatcher().Register(std::move(adapter))) Fatal(err.Text());
}

Result<ResolvedSource> Resolve(const os::Context& ctx, const SourceSpec& spec) {
  return defaultDispatcher().Resolve(ctx, spec);
}

}  // namespace vorlane::sourceresolver
