#pragma once

// The input of an importer plug-in's import export: the source to read, opaque settings, a
// projection of the Components of the workspace's catalog, and the target the import drafts for.
// The projection's builder sorts its lists; the writers never reorder a list.

#include <optional>
#include <string>
#include <vector>

#include "pkg/abi/codec.h"

namespace vorlane::abi {

// One named source: a file of a directory source, or a file the attachment names.
struct ImportSource {
  std::string Name;
  vorlane::Bytes Bytes;
  friend bool operator==(const ImportSource&, const ImportSource&) = default;
};

// A socket a Component declares for its dependencies.
struct CatalogSocket {
  std::string Name;
  std::string Selector;  // the label selector, verbatim
  friend bool operator==(const CatalogSocket&, const CatalogSocket&) = default;
};

// Names, versions, labels and declared structure only: never a value, a default or a secret.
struct CatalogComponent {
  std::string Name;
  std::string Version;
  TextMap Labels;
  std::vector<std::string> Values;    // top-level key names, sorted
  std::vector<std::string> Provides;  // top-level key names, sorted
  std::vector<CatalogSocket> Sockets; // inherited first, in declaration order
  friend bool operator==(const CatalogComponent&, const CatalogComponent&) = default;
};

struct CatalogProjection {
  std::vector<CatalogComponent> Components;  // by name; written also when empty
  friend bool operator==(const CatalogProjection&, const CatalogProjection&) = default;
};

struct ImportInput {
  std::string Format;
  vorlane::Bytes Bytes;  // empty for a directory source, whose files arrive as Sources
  std::string Name;      // the source's base name
  std::vector<ImportSource> Sources;  // sorted by name
  RawJSON Settings;
  std::optional<CatalogProjection> Catalog;  // absent when the catalog holds no Component
  std::string Target;    // the provider capability the import drafts for
  friend bool operator==(const ImportInput&, const ImportInput&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::ImportSource> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("name", &abi::ImportSource::Name),
                                      field("bytes", &abi::ImportSource::Bytes));
};

template <>
struct Fields<abi::CatalogSocket> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("name", &abi::CatalogSocket::Name),
                                      field("selector", &abi::CatalogSocket::Selector));
};

template <>
struct Fields<abi::CatalogComponent> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("name", &abi::CatalogComponent::Name),
                                      field("version", &abi::CatalogComponent::Version),
                                      field("labels", &abi::CatalogComponent::Labels, omitempty),
                                      field("values", &abi::CatalogComponent::Values, omitempty),
                                      field("provides", &abi::CatalogComponent::Provides, omitempty),
                                      field("sockets", &abi::CatalogComponent::Sockets, omitempty));
};

template <>
struct Fields<abi::CatalogProjection> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("components", &abi::CatalogProjection::Components));
};

template <>
struct Fields<abi::ImportInput> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("format", &abi::ImportInput::Format),
                                      field("bytes", &abi::ImportInput::Bytes),
                                      field("name", &abi::ImportInput::Name, omitempty),
                                      field("sources", &abi::ImportInput::Sources, omitempty),
                                      field("settings", &abi::ImportInput::Settings, omitempty),
                                      field("catalog", &abi::ImportInput::Catalog, omitempty),
                                      field("target", &abi::ImportInput::Target, omitempty));
};

}  // namespace vorlane::record
