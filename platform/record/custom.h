#pragma once

// The record codecs' extension point: what a type with a codec of its own uses to take part in a
// reading or writing the record layer runs (yaml.h and json.h say when the layer calls it).
//
// Reading YAML. A type's `Error UnmarshalYAMLIn(const yaml::Node&, record::Custom::YAMLState&)`
// is called with the state of the reading it is part of: the mismatches noted so far, the error
// that ends the reading, and the budgets of decode steps and of what aliases expand to. Such a
// decoder
//   - counts each node it reads itself (CountNode, or CountStep for a step that is no node) and
//     stops, returning the state's fatal error, once a budget is spent;
//   - reads the members it hands back to the layer with DecodeYAMLIn (or, for a record whose own
//     decoder it is, DecodeYAMLFieldsIn), which share the state and give back the mismatches they
//     noted as one YAMLTypeError;
//   - notes a mismatch of its own with TypeMismatch, refuses a mapping that writes a key twice with
//     DuplicateKeys, and treats a "<<" key (IsMerge) whose value CheckMergeValue accepts as a merge;
//   - reads scalars through ResolveScalar, so tags, !!binary and the alias budget apply.
// A reading started outside the layer (a fresh YAMLState) ends with YAMLResult.
//
// Writing YAML. An own encoder builds its nodes with ScalarNode, TextNode (text, quoted where its
// plain form would read back as something else) and CollectionNode, as the layer's own encoder
// does, so styles and quoting agree.
//
// Reading JSON. DecodeJSONFields reads an object into a record by its field list alone, bypassing
// the record's own decoder: the part of an own decoder's reading after it has checked the shape.
//
// The traits say whether a type brings its own codec (OwnJSONDecoder, OwnJSONEncoder,
// OwnYAMLDecoder, OwnYAMLEncoder), for containers that dispatch to it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::record {

struct Custom {
  // ---- reading YAML ----
  using YAMLState = detail::YAMLDecodeState;
  using YAMLScalar = detail::YAMLScalar;

  // Decodes n into v as part of the reading s: its own fatal error or, as a YAMLTypeError, the
  // mismatches it noted (taken out of s).
  template <class T>
  static Error DecodeYAMLIn(YAMLState& s, const yaml::Node& n, T& v) {
    return detail::yamlDecodeIn(s, n, v);
  }
  // The same for a mapping read into a record by its field list, not by its own decoder; a fatal
  // error is taken out of s too, so that the caller's wrapping of it is what ends the reading.
  template <class T>
  static Error DecodeYAMLFieldsIn(YAMLState& s, const yaml::Node& n, T& v) {
    const size_t before = s.terrors.size();
    detail::yamlMapping(s, n, v);
    if (s.fatal) return std::exchange(s.fatal, Error());
    if (s.terrors.size() == before) return nullptr;
    std::vector<std::string> mine(s.terrors.begin() + long(before), s.terrors.end());
    s.terrors.resize(before);
    return Error::Make<YAMLTypeError>(std::move(mine));
  }
  // The end of a reading: its fatal error, the mismatches as a YAMLTypeError, or nothing.
  static Error YAMLResult(YAMLState& s) { return detail::yamlDecodeResult(s); }

  // Counts a decode step; false (and the error noted) when aliases have been expanded too much.
  static bool CountStep(YAMLState& s) { return detail::yamlCountStep(s); }
  // Counts a decode step of n, charging a scalar's bytes to the alias budget when it is reached
  // through an alias; false (and the error noted) when a budget is spent.
  static bool CountNode(YAMLState& s, const yaml::Node& n) { return detail::yamlCountNode(s, n); }

  // Notes "line N: cannot unmarshal !!tag `text` into TYPE" for n.
  static void TypeMismatch(YAMLState& s, const yaml::Node& n, std::string_view tag, std::string_view type) {
    detail::yamlTypeMismatch(s, n, tag, type);
  }
  // Notes the keys written twice in a mapping; true when there are any.
  static bool DuplicateKeys(YAMLState& s, const yaml::Node& n) { return detail::yamlDuplicateKeys(s, n); }
  // Whether a mapping key is the merge key "<<".
  static bool IsMerge(const yaml::Node& n) { return detail::yamlIsMerge(n); }
  // Whether a merge key's value can be merged (a mapping, or a list of them); a mismatch noted
  // otherwise.
  static bool CheckMergeValue(YAMLState& s, const yaml::Node& merge) { return detail::yamlCheckMergeValue(s, merge); }
  // A scalar's tag and value as the decoder sees them, !!binary already decoded; nothing (and the
  // error noted) when it cannot be resolved.
  static std::optional<YAMLScalar> ResolveScalar(YAMLState& s, const yaml::Node& n) {
    return detail::yamlResolveScalar(s, n);
  }

  // ---- writing YAML ----
  static yaml::NodePtr ScalarNode(std::string tag, std::string value, yaml::Style style = yaml::Style::kNone) {
    return detail::yamlScalarNode(std::move(tag), std::move(value), style);
  }
  static yaml::NodePtr TextNode(const std::string& text) { return detail::yamlTextNode(text); }
  static yaml::NodePtr CollectionNode(yaml::Kind kind) { return detail::yamlCollectionNode(kind); }

  // ---- reading JSON ----
  template <class T>
  static Error DecodeJSONFields(std::string_view raw, T& v) {
    if (Error err = detail::checkValid(raw)) return err;
    detail::DecodeState s{json::Reader(raw, detail::decodeOptions()), {}, {}, {}};
    auto open = s.reader.Next();
    if (!open) return open.error();
    if (Error err = detail::enterContainer(s, *open)) return err;
    detail::ContainerExit exit{s};
    if (Error err = detail::decodeRecordMembers(s, v)) return err;
    return s.mismatch;
  }

  // ---- own codecs ----
  template <class T>
  static constexpr bool OwnJSONDecoder = detail::OwnUnmarshal<T>;
  template <class T>
  static constexpr bool OwnJSONEncoder = detail::OwnMarshal<T>;
  template <class T>
  static constexpr bool OwnYAMLDecoder = detail::OwnYAMLUnmarshal<T>;
  template <class T>
  static constexpr bool OwnYAMLEncoder = detail::OwnYAMLMarshal<T>;
};

}  // namespace vorlane::record
