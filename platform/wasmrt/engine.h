#pragma once

// The engine's own state behind Instance and Store: what the interpreter reads of an instance,
// and the value stack and frames of the calls under way. Only the engine's sources include it.

#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt::detail {

struct InstanceState {
  std::shared_ptr<const CompiledModule> compiled_;
  const uint64_t* code_ = nullptr;  // threaded
  std::vector<FuncInst*> funcs_;
  std::vector<TableInst*> tables_;
  MemoryInst* memory_ = nullptr;
  std::vector<GlobalInst*> globals_;
  std::vector<uint32_t> typeIds_;                // canonical id of each module type
  std::vector<std::vector<uint64_t>> elems_;     // element segments' references; dropped = empty
  std::vector<std::span<const uint8_t>> datas_;  // data segments' bytes; dropped = empty
};

// The value stack, allocated on the first call and left uninitialised: frames clear their own
// locals, and operands are written before they are read.
class SlotStack {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  uint64_t* data() { return data_.get(); }
  void allocate(size_t n) {
    data_.reset(new uint64_t[n]);
    size_ = n;
  }

 private:
  std::unique_ptr<uint64_t[]> data_;
  size_t size_ = 0;
};

struct StoreState {
  struct Frame {
    const uint64_t* pc;
    uint64_t* fp;
    Instance* instance;
  };
  SlotStack stack_;
  uint64_t* stackFree_ = nullptr;  // first slot not used by a running call
  std::vector<Frame> frames_;
};

struct Engine {
  static InstanceState* Of(const Instance* instance) { return instance->state_.get(); }
  static StoreState& Of(Store& store) { return *store.state_; }
  static const std::atomic<bool>& InterruptFlag(const Store& store) { return store.interrupt_; }
};

}  // namespace vorlane::wasmrt::detail
