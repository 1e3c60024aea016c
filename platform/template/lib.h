#pragma once

// The extended function library: sprig 3.2.3's functions with its names and results. Here are
// the ones that need no operating system; lib_names.h lists every name with what it reads.

#include "platform/template/func.h"

namespace vorlane::tmpl {

// Every portable function of the library, by name.
FuncMap LibraryFuncs();
// The portable functions that read nothing but their arguments (no clock, randomness,
// environment or network).
FuncMap HermeticLibraryFuncs();
// The functions of m that the table of names says read nothing but their arguments.
FuncMap HermeticOnly(FuncMap m);

}  // namespace vorlane::tmpl
