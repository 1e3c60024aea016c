#pragma once

// The place a package keeps a condition it registers at start-up:
//
//   constinit errors::Slot kReferenceCycle("refcycle", "reference-cycle");
//   void Init() { kReferenceCycle.Register("circular reference expansion", "E0146", "", 3, "..."); }
//   const errors::Identity& ErrReferenceCycle() { return kReferenceCycle.Get(); }
//
// Constant-initialised, so it costs nothing before start-up; Get before Register is a
// programming fault.

#include <string>
#include <string_view>

#include "pkg/errors/condition.h"

namespace vorlane::errors {

class Slot {
 public:
  constexpr Slot(std::string_view owner, std::string_view code) : owner_(owner), code_(code) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Registers the condition under this slot's code; called once, from the package's start-up.
  void Register(std::string_view message, std::string_view shortCode, std::string_view declaredAheadNote,
                RulePlace place, std::string_view reason) {
    id_ = errors::Register(code_, message, shortCode, declaredAheadNote, place, reason);
  }

  const Identity& Get() const {
    if (!id_) Fatal(std::string(owner_) + ": " + std::string(code_) + " used before start-up registered it");
    return id_;
  }

 private:
  std::string_view owner_;
  std::string_view code_;
  Identity id_;
};

}  // namespace vorlane::errors
