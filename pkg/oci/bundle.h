#pragma once

// Entity layers: how an entity document and the files it carries become the one content layer a
// registry holds (the document alone, or a reproducible gzip-compressed tar bundle), how a fetched
// layer is read back to its entity document, and the entity's content digest, taken over file
// names and contents rather than archive bytes, so that recompressing a bundle keeps it.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::oci {

struct EntityLayer {
  Bytes Content;
  std::string MediaType;
};

struct EntityDocument {
  std::string Name;  // "entity.yaml" for a single-document layer
  Bytes Content;
};

// The layer of an entity: its document alone when nothing is carried ("+yaml"), else a bundle of
// the document and the carried paths, relative to the document's directory ("+tar+gz").
Result<EntityLayer> Bundle(std::string_view kind, std::string_view documentPath,
                           const std::vector<std::string>& carried);

// The entity document of a layer: a bundle's one root document declaring a publishable kind, or
// the whole layer.
Result<EntityDocument> EntityFile(std::span<const uint8_t> layer);
Result<Bytes> EntityYAML(std::span<const uint8_t> layer);

// Whether the layer starts with the gzip magic.
bool IsTarGzBundle(std::span<const uint8_t> layer);

// The entry names a bundle of the entity would hold, in entry order; empty when nothing is carried.
std::vector<std::string> ArchiveEntryNames(std::string_view documentPath, const std::vector<std::string>& carried);

// The content digest of an authored entity; replacements stand in for the named entries' contents
// on disk (containment and link checks still run against the disk).
Result<std::string> CarriedDigest(std::string_view documentPath, const std::vector<std::string>& carried,
                                  const std::map<std::string, Bytes>& replacements = {});
// The content digest of a fetched layer.
Result<std::string> PublishedDigest(std::span<const uint8_t> layer);
// The content digest of a single document.
std::string DocumentDigest(std::span<const uint8_t> document);

}  // namespace vorlane::oci
