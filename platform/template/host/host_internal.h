#pragma once

// The host library's registrations, one per source file.

#include "platform/os/timezone.h"
#include "platform/template/func.h"

namespace vorlane::tmpl::host {

void AddDateFuncs(FuncMap& m, const os::Location& local);
void AddCryptoFuncs(FuncMap& m);
void AddRandomFuncs(FuncMap& m);
void AddEnvFuncs(FuncMap& m);
// Replaces the portable durationRound (already in m) with one that also takes a time.Time, as
// the time since then.
void AddDurationRoundOfTime(FuncMap& m);

}  // namespace vorlane::tmpl::host
