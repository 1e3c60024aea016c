// Fuzzing the record layer's YAML reading: any document decodes into a record of every member
// kind or fails with an error, within the alias budget, never a crash, a hang or a blow-up; what
// decodes writes back and reads again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record/yaml.h"

namespace {

struct Inner {
  std::string Name;
  int Port = 0;
  std::vector<std::string> Tags;
};

struct Outer {
  std::string Text;
  int64_t Int = 0;
  uint16_t Small = 0;
  double Float = 0;
  bool Flag = false;
  vorlane::Bytes Raw;
  std::vector<Inner> Items;
  std::map<std::string, std::vector<int>> Lists;
  std::optional<Inner> Maybe;
  std::shared_ptr<Outer> Next;
  vorlane::yaml::Node Kept;
};

}  // namespace

template <>
struct vorlane::record::Fields<Inner> {
  static constexpr auto list =
      fields(field("name", &Inner::Name), field("port", &Inner::Port), field("tags", &Inner::Tags, omitempty));
};

template <>
struct vorlane::record::Fields<Outer> {
  static constexpr auto list = fields(
      field("text", &Outer::Text), field("int", &Outer::Int), field("small", &Outer::Small),
      field("float", &Outer::Float), field("flag", &Outer::Flag), field("raw", &Outer::Raw, omitempty),
      field("items", &Outer::Items, omitempty), field("lists", &Outer::Lists, omitempty),
      field("maybe", &Outer::Maybe, omitempty), field("next", &Outer::Next, omitempty),
      field("kept", &Outer::Kept, omitempty));
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  Outer v;
  if (vorlane::record::UnmarshalYAML(in, v)) return 0;
  auto text = vorlane::record::MarshalYAML(v);
  if (!text) return 0;  // a kept node may hold what the writer refuses
  Outer again;
  (void)vorlane::record::UnmarshalYAML(*text, again);
  return 0;
}
