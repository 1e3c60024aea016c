#pragma once

// The coordinate records a stage's enumerators hand out, carrying enough of where each coordinate
// was written to compute its authored segments and locator, and the one-operation enumerator
// interfaces a stage implements beside its view.

#include <optional>
#include <string>
#include <vector>

#include "internal/compiler/constraint/framework_macros.h"

namespace vorlane::compiler::constraint {

// Where a component or scope entry is written.
struct AuthoredSite {
  // A boundary path (levels joined by "/") in a Release, a subsystem path (levels joined by ".")
  // in an Aggregate; empty for the top level.
  std::string ScopePath;
  // The component entry's name in that scope; empty for the scope itself or a routed component.
  std::string Component;

  friend bool operator==(const AuthoredSite&, const AuthoredSite&) = default;
};

// An authored value with the file it is written in.
struct AuthoredCoordinate {
  std::string Value;
  std::string SourceFile;

  friend bool operator==(const AuthoredCoordinate&, const AuthoredCoordinate&) = default;
};

// One template field.
struct TemplateFieldCoordinate {
  // The field's dotted path.
  std::string Value;
  std::string SourceFile;
  // The authored keys that lead to the field below spec.
  std::vector<std::string> AuthoredKeys;

  friend bool operator==(const TemplateFieldCoordinate&, const TemplateFieldCoordinate&) = default;
};

// One leaf of an attachment's pillar.
struct AttachmentLeaf {
  std::string Value;
  // Where the leaf's value is authored.
  AuthoredSite Site;

  friend bool operator==(const AttachmentLeaf&, const AttachmentLeaf&) = default;
};

// One node of the topology.
struct NodeInstance {
  // The node's flattened identity.
  std::string ID;
  // The file the node's component is written in.
  std::string SourceFile;
  // The component's name as written in its Aggregate.
  std::string AuthoredName;
  // The subsystem path the component is written in (levels joined by "."); empty at the top.
  std::string SubsystemPath;
  // The compiler made the subsystem path up; locators ignore it.
  bool SynthesizedSubsystem = false;

  friend bool operator==(const NodeInstance&, const NodeInstance&) = default;
};

// What drew a connection and where that is written.
struct ConnectionOrigin {
  // "component" (also when empty), "attachment" or "deployment".
  std::string Kind;
  // The drawing attachment when Kind is "attachment".
  std::string Attachment;
  AuthoredSite Site;
  // "release" or "aggregate".
  std::string Document;
  std::string SourceFile;

  friend bool operator==(const ConnectionOrigin&, const ConnectionOrigin&) = default;
};

// One edge.
struct EdgeInstance {
  NodeInstance Node;
  std::string Socket;
  std::string Alias;
  // The alias was derived rather than written; locators leave it out.
  bool SynthesizedAlias = false;
  ConnectionOrigin Origin;

  friend bool operator==(const EdgeInstance&, const EdgeInstance&) = default;
};

// One connection as drawn by what originated it.
struct OriginatedConnectionInstance {
  NodeInstance Node;
  ConnectionOrigin Origin;
  std::string Socket;
  std::string Alias;
  // The target node's identity.
  std::string Target;
  bool SynthesizedAlias = false;

  friend bool operator==(const OriginatedConnectionInstance&, const OriginatedConnectionInstance&) = default;
};

// Where an attachment is written.
struct AttachmentSite {
  // "release" or "aggregate".
  std::string Document;
  AuthoredSite Site;
  // The keys from the scope to the component's entry when the component is reached through
  // routing; empty otherwise.
  std::vector<std::string> ComponentKeys;
  // The socket of the connection entry the attachment is written on; empty in the component's
  // own features block.
  std::string Socket;
  std::string Alias;
  std::string Name;
  std::string SourceFile;

  // Whether the attachment is written on a connection entry.
  bool OnConnection() const { return !Socket.empty(); }
  std::string Locator() const;
  // The locator of the attachment's own connection entry for the socket.
  std::string SocketLocator(const std::string& socket) const;

  friend bool operator==(const AttachmentSite&, const AttachmentSite&) = default;
};

// One connection entry a Release authors for a component it places.
struct ReleaseEdgeConfiguration {
  // "release".
  std::string Document;
  std::string BoundaryPath;
  std::string Node;
  std::string Socket;
  std::string Alias;

  friend bool operator==(const ReleaseEdgeConfiguration&, const ReleaseEdgeConfiguration&) = default;
};

// One connection entry of a Release that configures an edge.
struct ReleaseEdgeConfigurationInstance {
  ReleaseEdgeConfiguration Configuration;
  AuthoredSite Site;
  std::vector<std::string> ComponentKeys;
  std::string SourceFile;

  std::string Locator() const;

  friend bool operator==(const ReleaseEdgeConfigurationInstance&, const ReleaseEdgeConfigurationInstance&) = default;
};

// One placement of a component or module into a deployment boundary, as a Release authors it.
struct BoundaryPlacement {
  // "release".
  std::string Document;
  // Nested boundary names joined by "/"; empty for a synthesized boundary.
  std::string BoundaryPath;
  // The placed component reference or routed module.
  std::string Reference;
  // "named-component", "routed-component" or "routed-module".
  std::string Axis;

  friend bool operator==(const BoundaryPlacement&, const BoundaryPlacement&) = default;
};

// One placement of a component or module into a boundary.
struct BoundaryPlacementInstance {
  BoundaryPlacement Placement;
  AuthoredSite Site;
  // The keys from the scope to a routed declaration; empty for a named one.
  std::vector<std::string> RoutedKeys;
  std::string SourceFile;

  friend bool operator==(const BoundaryPlacementInstance&, const BoundaryPlacementInstance&) = default;
};

// One annotation written on a component entry.
struct AuthoredAnnotationInstance {
  // "release" or "aggregate".
  std::string Document;
  std::string Component;
  // Where the annotations block is written.
  AuthoredSite Site;
  std::vector<std::string> RoutedKeys;
  std::string Key;
  // The sub-key inside the annotation's value; empty for the whole annotation.
  std::string Subkey;
  std::string SourceFile;

  friend bool operator==(const AuthoredAnnotationInstance&, const AuthoredAnnotationInstance&) = default;
};

// One component reference written in a Release boundary.
struct BoundaryComponentReferenceInstance {
  std::string ID;
  std::string SourceFile;
  AuthoredSite Site;
  std::vector<std::string> RoutedKeys;

  friend bool operator==(const BoundaryComponentReferenceInstance&,
                         const BoundaryComponentReferenceInstance&) = default;
};

// One inject block authored for a component.
struct InjectDeliveryInstance {
  // "release" or "aggregate".
  std::string Document;
  // The inject block's path.
  std::string Block;
  std::string Mechanism;
  AuthoredSite Site;
  std::vector<std::string> ComponentKeys;
  // The attachment the block is written in; empty when written on the component.
  std::string Attachment;
  // The connection entry's socket and alias when written on a connection; empty otherwise.
  std::string Socket;
  std::string Alias;
  std::string SourceFile;

  friend bool operator==(const InjectDeliveryInstance&, const InjectDeliveryInstance&) = default;
};

// The enumerators, one operation each. A node argument is a node's ID, a boundary a boundary
// path, a subsystem a subsystem path, an attachment an attachment name. Lists are in the order the
// stage keeps them and empty when there is nothing. A stage object may implement any number of
// them; a traversal asks for exactly the ones it needs.
#define VORLANE_CF_ENUMERATOR_PARAM(name) const std::string& name
#define SUBJECT_KIND(...)
#define ENUMERATOR(interface, operation, parameters, result)                                      \
  class interface {                                                                               \
   public:                                                                                        \
    virtual ~interface() = default;                                                               \
    virtual result operation(VORLANE_CF_JOIN(VORLANE_CF_ENUMERATOR_PARAM, parameters)) const = 0; \
  };
#include "internal/compiler/constraint/framework.def"
#undef ENUMERATOR
#undef SUBJECT_KIND
#undef VORLANE_CF_ENUMERATOR_PARAM

}  // namespace vorlane::compiler::constraint
