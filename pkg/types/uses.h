#pragma once

// The two authored surfaces of a connection: `uses` sockets (a short list of targets or a long map
// of named connections) and `inject` blocks (delivery mechanisms, each a list of delivery
// entries). The readers refuse a wrong shape at once, naming the record and, in YAML, the line;
// which keys an entry may carry is the schema's business, not theirs.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/record/custom.h"
#include "platform/record/fields.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// The delivery mechanisms of one inject block. env, file and arg are absent when not written or
// written as null; custom mechanisms keep their authored order and a null value. Values are held
// as the plain untyped reading gives them: delivery entries are plain maps.
struct InjectBlock {
  Any Env;
  Any File;
  Any Arg;
  OrderedMap<Any> Additional;

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  Error UnmarshalJSON(std::string_view text);
  // Mechanisms in canonical order: env, file, arg when set, then the custom ones.
  Result<yaml::NodePtr> MarshalYAML() const;
  Result<std::string> MarshalJSON() const;

  // The custom mechanisms for the template view, beside env, file and arg; nothing without any.
  std::optional<std::map<std::string, Any>> TemplateUntaggedKeys() const;

  friend bool operator==(const InjectBlock&, const InjectBlock&) = default;
};

// One attachment an Aggregate connection carries, keyed by the slot it fills.
struct ConnectionAttachment {
  std::string Type;  // always written
  std::string Description;
  OrderedMap<Any> Values;
  friend bool operator==(const ConnectionAttachment&, const ConnectionAttachment&) = default;
};

// One named connection of a component instance. Read only in the map form; written by its
// field list.
struct VerboseUsesEntry {
  std::string Target;
  std::optional<InjectBlock> Inject;
  OrderedMap<Any> Values;
  OrderedMap<ConnectionAttachment> Features;

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  Error UnmarshalJSON(std::string_view text);
  bool IsZero() const { return Target.empty() && !Inject && Values.IsZero() && Features.IsZero(); }
  friend bool operator==(const VerboseUsesEntry&, const VerboseUsesEntry&) = default;
};

// One named connection of an attached Feature: no attachments of its own.
struct FeatureUsesEntry {
  std::string Target;
  std::optional<InjectBlock> Inject;
  OrderedMap<Any> Values;

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  Error UnmarshalJSON(std::string_view text);
  bool IsZero() const { return Target.empty() && !Inject && Values.IsZero(); }
  friend bool operator==(const FeatureUsesEntry&, const FeatureUsesEntry&) = default;
};

// One socket of a component instance: at most one of the two forms is filled; both empty is an
// empty socket, written as null.
struct UsesSocketValue {
  std::vector<std::string> Compact;
  OrderedMap<VerboseUsesEntry> Verbose;

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  Error UnmarshalJSON(std::string_view text);
  // The short form when it has targets, else the long form when it has aliases, else null.
  Result<yaml::NodePtr> MarshalYAML() const;
  Result<std::string> MarshalJSON() const;
  bool IsZero() const { return Compact.empty() && Verbose.IsZero(); }
  friend bool operator==(const UsesSocketValue&, const UsesSocketValue&) = default;
};

// One socket of an attached Feature.
struct FeatureUsesSocketValue {
  std::vector<std::string> Compact;
  OrderedMap<FeatureUsesEntry> Verbose;

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s);
  Error UnmarshalJSON(std::string_view text);
  Result<yaml::NodePtr> MarshalYAML() const;
  Result<std::string> MarshalJSON() const;
  bool IsZero() const { return Compact.empty() && Verbose.IsZero(); }
  // The same connections as a component's: same targets, aliases, inject blocks and values, no
  // attachments.
  UsesSocketValue Connections() const;
  friend bool operator==(const FeatureUsesSocketValue&, const FeatureUsesSocketValue&) = default;
};

// Connections of every socket, in socket order.
OrderedMap<UsesSocketValue> FeatureUsesConnections(const OrderedMap<FeatureUsesSocketValue>& sockets);

// What one delivery entry says. Read is false when the entry is not a map or its `in` is not a
// non-empty text; `from` and `value` count as given only when they hold text.
struct VerboseInjectEntry {
  std::string In;
  std::string Value;
  std::string From;
  bool ValueGiven = false;
  bool FromGiven = false;
  bool Read = false;
  friend bool operator==(const VerboseInjectEntry&, const VerboseInjectEntry&) = default;
};
VerboseInjectEntry DecodeVerboseInjectEntry(const Any& entry);

// "<alias>.<slot>", unescaped.
std::string JoinConnectionAttachmentName(std::string_view alias, std::string_view slot);

// The readers of a socket value, shared by both socket types; the record name words the messages.
template <class E>
struct SocketForms {
  std::vector<std::string> Compact;
  OrderedMap<E> Verbose;
};
template <class E>
Result<SocketForms<E>> decodeSocketYAML(std::string_view record, const yaml::Node& n,
                                        record::Custom::YAMLState& s);
template <class E>
Result<SocketForms<E>> decodeSocketJSON(std::string_view record, std::string_view text);

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::ConnectionAttachment> {
  using R = types::ConnectionAttachment;
  static constexpr auto list = fields(field("type", &R::Type, always), field("description", &R::Description, omitempty),
                                      field("values", &R::Values, omitempty));
};

template <>
struct Fields<types::VerboseUsesEntry> {
  using R = types::VerboseUsesEntry;
  static constexpr auto list =
      fields(field("target", &R::Target, omitempty), field("inject", &R::Inject, omitempty),
             field("values", &R::Values, omitempty), field("features", &R::Features, omitempty));
};

template <>
struct Fields<types::FeatureUsesEntry> {
  using R = types::FeatureUsesEntry;
  static constexpr auto list = fields(field("target", &R::Target, omitempty), field("inject", &R::Inject, omitempty),
                                      field("values", &R::Values, omitempty));
};

}  // namespace vorlane::record
