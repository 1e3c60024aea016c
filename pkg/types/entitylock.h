#pragma once

// The rows an entity lock records beside an entity: content pins of the remote sources it names
// in full, of the files its artifacts import and of its local source's files, and the ignore rules
// that decided which of a local source directory's files belong to it. Keys are camelCase; the
// optional ones are left out when empty.

#include <optional>
#include <string>
#include <vector>

#include "pkg/types/ignorerule.h"
#include "platform/record/fields.h"

namespace vorlane::types {

// One remote source. Kind, URL, Chart, ModuleSubdir and Version are its identity; Digest and
// ManifestDigest are its pin.
struct SourceDigest {
  std::string Kind;  // "helm-oci-chart", "helm-https-chart", "git-repository", ...
  std::string URL;   // as the entity writes it
  std::string Chart;
  std::string ModuleSubdir;
  std::string Version;  // the concrete version it resolved to: one path segment
  std::string Digest;   // the fetched archive, or the selected layer of an OCI module
  std::string ManifestDigest;
  friend bool operator==(const SourceDigest&, const SourceDigest&) = default;
};

// One imported artifact file: its key in artifacts, or "boundary/" and the key of a Recipe's
// boundary artifact.
struct ArtifactDigest {
  std::string Name;
  std::string Digest;
  friend bool operator==(const ArtifactDigest&, const ArtifactDigest&) = default;
};

// One file of a local source, by its slash-separated path relative to the entity's directory.
struct LocalSourceDigest {
  std::string Path;
  std::string Digest;
  friend bool operator==(const LocalSourceDigest&, const LocalSourceDigest&) = default;
};

// The plug-in that served the entity's capability, and the ignore patterns and files it declared.
struct IgnorePlugin {
  std::string Name;  // "<pluginType>/<name>", no version
  std::vector<std::string> Patterns;
  std::vector<std::string> Files;
  friend bool operator==(const IgnorePlugin&, const IgnorePlugin&) = default;
};

struct IgnoreRules {
  std::optional<IgnorePlugin> Plugin;
  std::vector<IgnoreRule> Rules;  // in the order they apply
  friend bool operator==(const IgnoreRules&, const IgnoreRules&) = default;
};

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::SourceDigest> {
  using R = types::SourceDigest;
  static constexpr auto list =
      fields(field("kind", &R::Kind), field("url", &R::URL), field("chart", &R::Chart, omitempty),
             field("moduleSubdir", &R::ModuleSubdir, omitempty), field("version", &R::Version),
             field("digest", &R::Digest), field("manifestDigest", &R::ManifestDigest, omitempty));
};
template <>
struct Fields<types::ArtifactDigest> {
  using R = types::ArtifactDigest;
  static constexpr auto list = fields(field("name", &R::Name), field("digest", &R::Digest));
};
template <>
struct Fields<types::LocalSourceDigest> {
  using R = types::LocalSourceDigest;
  static constexpr auto list = fields(field("path", &R::Path), field("digest", &R::Digest));
};
template <>
struct Fields<types::IgnorePlugin> {
  using R = types::IgnorePlugin;
  static constexpr auto list = fields(field("name", &R::Name), field("patterns", &R::Patterns, omitempty),
                                      field("files", &R::Files, omitempty));
};
template <>
struct Fields<types::IgnoreRules> {
  using R = types::IgnoreRules;
  static constexpr auto list = fields(field("plugin", &R::Plugin, omitempty), field("rules", &R::Rules, omitempty));
};

}  // namespace vorlane::record
