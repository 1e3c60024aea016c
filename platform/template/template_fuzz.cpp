// Template text from arbitrary bytes, parsed and run with the function library over a small value
// with tight bounds: nothing may crash, and a parsed template always has a tree that prints.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/template/lib.h"
#include "platform/template/template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::tmpl;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  static const Value kData = Value::Map(std::map<std::string, Value, std::less<>>{
      {"a", Value::Int(1)},
      {"s", Value::String("x<y>")},
      {"l", Value::List({Value::Int(1), Value::Nil(), Value::String("z")})},
      {"m", Value::Map(std::map<std::string, Value, std::less<>>{{"k", Value::Bool(true)}})}});
  static const FuncMap kFuncs = HermeticLibraryFuncs();
  Template t("fuzz");
  t.Funcs(kFuncs);
  Limits limits;
  limits.maxDepth = 50;
  limits.maxNesting = 200;
  limits.maxOutput = 1 << 16;
  limits.maxValueBytes = 1 << 20;
  limits.maxSteps = 100000;
  t.SetLimits(limits);
  if (t.Parse(in)) return 0;
  std::string out;
  (void)t.Execute(out, kData);
  const Tree* tree = t.MainTree();
  if (tree == nullptr) std::abort();
  (void)tree->Root->String();
  return 0;
}
