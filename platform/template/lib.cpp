#include "platform/template/lib.h"

#include "platform/template/lib_names.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl {

FuncMap LibraryFuncs() {
  FuncMap m;
  lib::AddTextFuncs(m);
  lib::AddCaseFuncs(m);
  lib::AddListFuncs(m);
  lib::AddDictFuncs(m);
  lib::AddMathFuncs(m);
  lib::AddDecimalFuncs(m);
  lib::AddDefaultFuncs(m);
  lib::AddEncodingFuncs(m);
  lib::AddRegexFuncs(m);
  lib::AddSemverFuncs(m);
  lib::AddPathFuncs(m);
  lib::AddURLFuncs(m);
  lib::AddReflectFuncs(m);
  return m;
}

FuncMap HermeticLibraryFuncs() { return HermeticOnly(LibraryFuncs()); }

FuncMap HermeticOnly(FuncMap m) {
  for (auto it = m.begin(); it != m.end();) {
    const lib::FuncInfo* info = lib::FindFunc(it->first);
    it = info != nullptr && info->Hermetic() ? std::next(it) : m.erase(it);
  }
  return m;
}

}  // namespace vorlane::tmpl
