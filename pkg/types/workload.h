#pragma once

// The Workload: the platform-neutral description of what a component instance runs (its form,
// containers, volumes, services, scheduling and security), as a recipe's workload template
// produces it and a workload-synthesizing provider consumes it. Its JSON form is both what the
// workload schema checks and what providers receive, so the field lists below fix that shape:
// keys in the tables' order, empty values left out, optional integers and booleans absent
// rather than zero. Also the recipe's `workload` field and the WorkloadLibrary.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/untyped.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// One named container port: the bare number, or a map of port and protocol.
struct PortSpec {
  int64_t Port = 0;
  std::string Protocol;  // TCP, UDP or SCTP; empty leaves the target's default

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalJSON(std::string_view text);
  // The bare number without a protocol, else port then protocol.
  Result<yaml::NodePtr> MarshalYAML() const;
  Result<std::string> MarshalJSON() const;
  friend bool operator==(const PortSpec&, const PortSpec&) = default;
};

// Requests or limits: cpu, memory and further (extended) resource keys beside them, every
// quantity as text.
struct ResourceList {
  std::string CPU;
  std::string Memory;
  OrderedMap<std::string> Extended;

  Error UnmarshalYAML(const yaml::Node& n);
  Error UnmarshalJSON(std::string_view text);
  Result<yaml::NodePtr> MarshalYAML() const;
  Result<std::string> MarshalJSON() const;
  friend bool operator==(const ResourceList&, const ResourceList&) = default;
};

struct ResourceSpec {
  std::optional<ResourceList> Requests;
  std::optional<ResourceList> Limits;
  friend bool operator==(const ResourceSpec&, const ResourceSpec&) = default;
};

struct ProbeSpec {
  std::string HTTP;
  int64_t TCP = 0;
  std::vector<std::string> Exec;
  std::optional<int64_t> TimeoutSeconds;
  std::optional<int64_t> InitialDelaySeconds;
  std::optional<int64_t> PeriodSeconds;
  std::optional<int64_t> FailureThreshold;
  std::optional<int64_t> SuccessThreshold;
  friend bool operator==(const ProbeSpec&, const ProbeSpec&) = default;
};

struct HealthSpec {
  std::optional<ProbeSpec> Ready;
  std::optional<ProbeSpec> Live;
  std::optional<ProbeSpec> Startup;
  friend bool operator==(const HealthSpec&, const HealthSpec&) = default;
};

// A delivery of what an attached feature published, into an environment variable or a file.
struct AttachmentRef {
  std::string From;
  std::string As;  // env or file
  std::string Key;
  std::string Path;
  std::string Connection;
  friend bool operator==(const AttachmentRef&, const AttachmentRef&) = default;
};

struct EnvFromSource {
  std::string ConfigMap;
  std::string Secret;
  std::string Connection;
  std::string Prefix;
  friend bool operator==(const EnvFromSource&, const EnvFromSource&) = default;
};

struct VolumeMount {
  std::string Name;
  std::string Path;
  std::string SubPath;
  bool ReadOnly = false;  // the key is `readonly`, all lower case
  friend bool operator==(const VolumeMount&, const VolumeMount&) = default;
};

struct LifecycleHookSpec {
  std::vector<std::string> Exec;
  Any HTTPGet;  // the target's own HTTP GET shape, passed through
  friend bool operator==(const LifecycleHookSpec&, const LifecycleHookSpec&) = default;
};

struct LifecycleSpec {
  std::optional<LifecycleHookSpec> PostStart;
  std::optional<LifecycleHookSpec> PreStop;
  friend bool operator==(const LifecycleSpec&, const LifecycleSpec&) = default;
};

struct Capabilities {
  std::vector<std::string> Add;
  std::vector<std::string> Drop;
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

struct ContainerSecurityContext {
  std::optional<int64_t> RunAsUser;
  std::optional<int64_t> RunAsGroup;
  std::optional<bool> RunAsNonRoot;
  std::optional<bool> ReadOnlyRootFilesystem;
  std::optional<bool> AllowPrivilegeEscalation;
  std::optional<types::Capabilities> Capabilities;
  friend bool operator==(const ContainerSecurityContext&, const ContainerSecurityContext&) = default;
};

struct ContainerSpec {
  std::string Name;  // init containers only: the emitted name
  std::string Image;
  std::string ImagePullPolicy;
  std::vector<std::string> Command;
  std::vector<std::string> Args;
  OrderedMap<std::string> Variables;
  OrderedMap<AttachmentRef> Attachments;
  std::vector<EnvFromSource> EnvFrom;
  OrderedMap<PortSpec> Ports;
  std::optional<ResourceSpec> Resources;
  std::optional<HealthSpec> Health;
  std::vector<VolumeMount> VolumeMounts;
  std::string RestartPolicy;
  std::optional<LifecycleSpec> Lifecycle;
  std::optional<ContainerSecurityContext> SecurityContext;
  friend bool operator==(const ContainerSpec&, const ContainerSpec&) = default;
};

struct EphemeralVolume {
  std::string SizeLimit;
  friend bool operator==(const EphemeralVolume&, const EphemeralVolume&) = default;
};
struct ConfigMapVolume {
  std::string Source;
  List Items;
  friend bool operator==(const ConfigMapVolume&, const ConfigMapVolume&) = default;
};
struct SecretVolume {
  std::string Source;
  List Items;
  friend bool operator==(const SecretVolume&, const SecretVolume&) = default;
};
struct PersistentVolume {
  std::string Size;
  std::string Class;
  std::vector<std::string> AccessModes;
  friend bool operator==(const PersistentVolume&, const PersistentVolume&) = default;
};
struct PersistentTemplateVolume {
  std::string Size;
  std::string Class;
  std::vector<std::string> AccessModes;
  friend bool operator==(const PersistentTemplateVolume&, const PersistentTemplateVolume&) = default;
};

// Exactly one of the five kinds (the schema holds it to that).
struct VolumeSpec {
  std::optional<EphemeralVolume> Ephemeral;
  std::optional<ConfigMapVolume> ConfigMap;  // the key is `configmap`, all lower case
  std::optional<SecretVolume> Secret;
  std::optional<PersistentVolume> Persistent;
  std::optional<PersistentTemplateVolume> PersistentTemplate;
  friend bool operator==(const VolumeSpec&, const VolumeSpec&) = default;
};

struct ServiceSpec {
  std::string Type;  // ClusterIP, Headless, NodePort, LoadBalancer or Loopback
  OrderedMap<int64_t> Ports;  // service port name to container port number
  friend bool operator==(const ServiceSpec&, const ServiceSpec&) = default;
};

struct Scheduling {
  std::map<std::string, std::string> NodeSelector;
  Any Affinity;
  List Tolerations;
  List TopologySpreadConstraints;
  friend bool operator==(const Scheduling&, const Scheduling&) = default;
};

struct PodSecurityContext {
  std::optional<int64_t> RunAsUser;
  std::optional<int64_t> RunAsGroup;
  std::optional<int64_t> FSGroup;
  std::vector<int64_t> SupplementalGroups;
  friend bool operator==(const PodSecurityContext&, const PodSecurityContext&) = default;
};

struct DNSConfig {
  std::vector<std::string> Nameservers;
  std::vector<std::string> Searches;
  List Options;
  friend bool operator==(const DNSConfig&, const DNSConfig&) = default;
};

struct HostAlias {
  std::string IP;
  std::vector<std::string> Hostnames;
  friend bool operator==(const HostAlias&, const HostAlias&) = default;
};

// A flat document: its own fields beside apiVersion and kind, no metadata and no spec.
struct Workload {
  std::string APIVersion;
  std::string Kind;
  std::string Form;  // empty means stateless
  std::string Endpoint;
  int64_t Port = 0;
  std::string Schedule;
  bool Suspend = false;
  std::optional<int64_t> Replicas;  // absent means 1; 0 is written
  std::vector<ContainerSpec> InitContainers;
  OrderedMap<ContainerSpec> Containers;
  OrderedMap<VolumeSpec> Volumes;
  OrderedMap<ServiceSpec> Services;
  std::optional<types::Scheduling> Scheduling;
  std::optional<types::PodSecurityContext> PodSecurityContext;
  std::string ServiceAccount;
  std::vector<std::string> ImagePullSecrets;
  std::string PriorityClassName;
  std::string RuntimeClassName;
  std::optional<int64_t> TerminationGracePeriodSeconds;
  std::string DNSPolicy;
  std::optional<types::DNSConfig> DNSConfig;
  std::vector<HostAlias> HostAliases;
  bool HostNetwork = false;

  // Every container port by name: main containers in key order, then init containers in list
  // order, so a later container wins and an init container wins over every main one.
  std::map<std::string, PortSpec> ContainerPortsByName() const;
  friend bool operator==(const Workload&, const Workload&) = default;
};

// The same for a workload that may be absent: an empty map.
std::map<std::string, PortSpec> ContainerPortsByName(const Workload* w);

// The `workload` field of a Recipe or FeatureRecipe: template text in place, a local file, or an
// entry of a WorkloadLibrary. In JSON an empty object: its content travels in YAML only.
struct WorkloadTemplate {
  std::string Inline;
  std::string Import;

  bool IsEmpty() const { return Inline.empty() && Import.empty(); }
  // Import names an entry of the "/workloads/" section of a library.
  bool IsLibraryImport() const;
  bool HasOCIPrefix() const;
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const WorkloadTemplate&, const WorkloadTemplate&) = default;
};

// One entry of a WorkloadLibrary: template text, kept verbatim until a recipe imports it.
struct WorkloadEntry {
  std::string Body;

  bool IsEmpty() const { return Body.empty(); }
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const WorkloadEntry&, const WorkloadEntry&) = default;
};

struct WorkloadLibrarySpec {
  OrderedMap<WorkloadEntry> Workloads;
};

struct WorkloadLibrary {
  std::string APIVersion;
  std::string Kind;
  WorkloadLibraryMetadata Metadata;
  WorkloadLibrarySpec Spec;
};

}  // namespace vorlane::types

namespace vorlane::record {

#define VORLANE_WORKLOAD_F(key, member, ...) field(key, &R::member __VA_OPT__(, ) __VA_ARGS__)

template <>
struct Fields<types::ResourceSpec> {
  using R = types::ResourceSpec;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("requests", Requests, omitempty), VORLANE_WORKLOAD_F("limits", Limits, omitempty));
};

template <>
struct Fields<types::ProbeSpec> {
  using R = types::ProbeSpec;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("http", HTTP, omitempty), VORLANE_WORKLOAD_F("tcp", TCP, omitempty), VORLANE_WORKLOAD_F("exec", Exec, omitempty),
             VORLANE_WORKLOAD_F("timeoutSeconds", TimeoutSeconds, omitempty),
             VORLANE_WORKLOAD_F("initialDelaySeconds", InitialDelaySeconds, omitempty),
             VORLANE_WORKLOAD_F("periodSeconds", PeriodSeconds, omitempty),
             VORLANE_WORKLOAD_F("failureThreshold", FailureThreshold, omitempty),
             VORLANE_WORKLOAD_F("successThreshold", SuccessThreshold, omitempty));
};

template <>
struct Fields<types::HealthSpec> {
  using R = types::HealthSpec;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("ready", Ready, omitempty), VORLANE_WORKLOAD_F("live", Live, omitempty),
                                      VORLANE_WORKLOAD_F("startup", Startup, omitempty));
};

template <>
struct Fields<types::AttachmentRef> {
  using R = types::AttachmentRef;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("from", From, omitempty), VORLANE_WORKLOAD_F("as", As, omitempty), VORLANE_WORKLOAD_F("key", Key, omitempty),
             VORLANE_WORKLOAD_F("path", Path, omitempty), VORLANE_WORKLOAD_F("connection", Connection, omitempty));
};

template <>
struct Fields<types::EnvFromSource> {
  using R = types::EnvFromSource;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("configMap", ConfigMap, omitempty), VORLANE_WORKLOAD_F("secret", Secret, omitempty),
             VORLANE_WORKLOAD_F("connection", Connection, omitempty), VORLANE_WORKLOAD_F("prefix", Prefix, omitempty));
};

template <>
struct Fields<types::VolumeMount> {
  using R = types::VolumeMount;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("name", Name), VORLANE_WORKLOAD_F("path", Path),
                                      VORLANE_WORKLOAD_F("subPath", SubPath, omitempty),
                                      VORLANE_WORKLOAD_F("readonly", ReadOnly, omitempty));
};

template <>
struct Fields<types::LifecycleHookSpec> {
  using R = types::LifecycleHookSpec;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("exec", Exec, omitempty),
                                      VORLANE_WORKLOAD_F("httpGet", HTTPGet, omitempty, codec<types::UntypedCodec>));
};

template <>
struct Fields<types::LifecycleSpec> {
  using R = types::LifecycleSpec;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("postStart", PostStart, omitempty), VORLANE_WORKLOAD_F("preStop", PreStop, omitempty));
};

template <>
struct Fields<types::Capabilities> {
  using R = types::Capabilities;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("add", Add, omitempty), VORLANE_WORKLOAD_F("drop", Drop, omitempty));
};

template <>
struct Fields<types::ContainerSecurityContext> {
  using R = types::ContainerSecurityContext;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("runAsUser", RunAsUser, omitempty), VORLANE_WORKLOAD_F("runAsGroup", RunAsGroup, omitempty),
             VORLANE_WORKLOAD_F("runAsNonRoot", RunAsNonRoot, omitempty),
             VORLANE_WORKLOAD_F("readOnlyRootFilesystem", ReadOnlyRootFilesystem, omitempty),
             VORLANE_WORKLOAD_F("allowPrivilegeEscalation", AllowPrivilegeEscalation, omitempty),
             VORLANE_WORKLOAD_F("capabilities", Capabilities, omitempty));
};

template <>
struct Fields<types::ContainerSpec> {
  using R = types::ContainerSpec;
  static constexpr auto list = fields(
      VORLANE_WORKLOAD_F("name", Name, omitempty), VORLANE_WORKLOAD_F("image", Image, omitempty),
      VORLANE_WORKLOAD_F("imagePullPolicy", ImagePullPolicy, omitempty), VORLANE_WORKLOAD_F("command", Command, omitempty),
      VORLANE_WORKLOAD_F("args", Args, omitempty), VORLANE_WORKLOAD_F("variables", Variables, omitempty),
      VORLANE_WORKLOAD_F("attachments", Attachments, omitempty), VORLANE_WORKLOAD_F("envFrom", EnvFrom, omitempty),
      VORLANE_WORKLOAD_F("ports", Ports, omitempty), VORLANE_WORKLOAD_F("resources", Resources, omitempty),
      VORLANE_WORKLOAD_F("health", Health, omitempty), VORLANE_WORKLOAD_F("volumeMounts", VolumeMounts, omitempty),
      VORLANE_WORKLOAD_F("restartPolicy", RestartPolicy, omitempty), VORLANE_WORKLOAD_F("lifecycle", Lifecycle, omitempty),
      VORLANE_WORKLOAD_F("securityContext", SecurityContext, omitempty));
};

template <>
struct Fields<types::EphemeralVolume> {
  using R = types::EphemeralVolume;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("sizeLimit", SizeLimit, omitempty));
};
template <>
struct Fields<types::ConfigMapVolume> {
  using R = types::ConfigMapVolume;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("source", Source), VORLANE_WORKLOAD_F("items", Items, omitempty, codec<types::UntypedCodec>));
};
template <>
struct Fields<types::SecretVolume> {
  using R = types::SecretVolume;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("source", Source), VORLANE_WORKLOAD_F("items", Items, omitempty, codec<types::UntypedCodec>));
};
template <>
struct Fields<types::PersistentVolume> {
  using R = types::PersistentVolume;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("size", Size), VORLANE_WORKLOAD_F("class", Class, omitempty),
                                      VORLANE_WORKLOAD_F("accessModes", AccessModes, omitempty));
};
template <>
struct Fields<types::PersistentTemplateVolume> {
  using R = types::PersistentTemplateVolume;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("size", Size), VORLANE_WORKLOAD_F("class", Class, omitempty),
                                      VORLANE_WORKLOAD_F("accessModes", AccessModes, omitempty));
};

template <>
struct Fields<types::VolumeSpec> {
  using R = types::VolumeSpec;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("ephemeral", Ephemeral, omitempty), VORLANE_WORKLOAD_F("configmap", ConfigMap, omitempty),
             VORLANE_WORKLOAD_F("secret", Secret, omitempty), VORLANE_WORKLOAD_F("persistent", Persistent, omitempty),
             VORLANE_WORKLOAD_F("persistentTemplate", PersistentTemplate, omitempty));
};

template <>
struct Fields<types::ServiceSpec> {
  using R = types::ServiceSpec;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("type", Type), VORLANE_WORKLOAD_F("ports", Ports, omitempty));
};

template <>
struct Fields<types::Scheduling> {
  using R = types::Scheduling;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("nodeSelector", NodeSelector, omitempty),
             VORLANE_WORKLOAD_F("affinity", Affinity, omitempty, codec<types::UntypedCodec>),
             VORLANE_WORKLOAD_F("tolerations", Tolerations, omitempty, codec<types::UntypedCodec>),
             VORLANE_WORKLOAD_F("topologySpreadConstraints", TopologySpreadConstraints, omitempty, codec<types::UntypedCodec>));
};

template <>
struct Fields<types::PodSecurityContext> {
  using R = types::PodSecurityContext;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("runAsUser", RunAsUser, omitempty), VORLANE_WORKLOAD_F("runAsGroup", RunAsGroup, omitempty),
             VORLANE_WORKLOAD_F("fsGroup", FSGroup, omitempty), VORLANE_WORKLOAD_F("supplementalGroups", SupplementalGroups, omitempty));
};

template <>
struct Fields<types::DNSConfig> {
  using R = types::DNSConfig;
  static constexpr auto list =
      fields(VORLANE_WORKLOAD_F("nameservers", Nameservers, omitempty), VORLANE_WORKLOAD_F("searches", Searches, omitempty),
             VORLANE_WORKLOAD_F("options", Options, omitempty, codec<types::UntypedCodec>));
};

template <>
struct Fields<types::HostAlias> {
  using R = types::HostAlias;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("ip", IP), VORLANE_WORKLOAD_F("hostnames", Hostnames));
};

template <>
struct Fields<types::Workload> {
  using R = types::Workload;
  static constexpr auto list = fields(
      VORLANE_WORKLOAD_F("apiVersion", APIVersion), VORLANE_WORKLOAD_F("kind", Kind), VORLANE_WORKLOAD_F("form", Form, omitempty),
      VORLANE_WORKLOAD_F("endpoint", Endpoint, omitempty), VORLANE_WORKLOAD_F("port", Port, omitempty),
      VORLANE_WORKLOAD_F("schedule", Schedule, omitempty), VORLANE_WORKLOAD_F("suspend", Suspend, omitempty),
      VORLANE_WORKLOAD_F("replicas", Replicas, omitempty), VORLANE_WORKLOAD_F("initContainers", InitContainers, omitempty),
      VORLANE_WORKLOAD_F("containers", Containers, omitempty), VORLANE_WORKLOAD_F("volumes", Volumes, omitempty),
      VORLANE_WORKLOAD_F("services", Services, omitempty), VORLANE_WORKLOAD_F("scheduling", Scheduling, omitempty),
      VORLANE_WORKLOAD_F("podSecurityContext", PodSecurityContext, omitempty),
      VORLANE_WORKLOAD_F("serviceAccount", ServiceAccount, omitempty),
      VORLANE_WORKLOAD_F("imagePullSecrets", ImagePullSecrets, omitempty),
      VORLANE_WORKLOAD_F("priorityClassName", PriorityClassName, omitempty),
      VORLANE_WORKLOAD_F("runtimeClassName", RuntimeClassName, omitempty),
      VORLANE_WORKLOAD_F("terminationGracePeriodSeconds", TerminationGracePeriodSeconds, omitempty),
      VORLANE_WORKLOAD_F("dnsPolicy", DNSPolicy, omitempty), VORLANE_WORKLOAD_F("dnsConfig", DNSConfig, omitempty),
      VORLANE_WORKLOAD_F("hostAliases", HostAliases, omitempty), VORLANE_WORKLOAD_F("hostNetwork", HostNetwork, omitempty));
};

// The template and the library entry travel in YAML only: in JSON they read any object and
// write "{}".
template <>
struct Fields<types::WorkloadTemplate> {
  using R = types::WorkloadTemplate;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("Inline", Inline, excluded), VORLANE_WORKLOAD_F("Import", Import, excluded));
};
template <>
struct Fields<types::WorkloadEntry> {
  using R = types::WorkloadEntry;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("Body", Body, excluded));
};

template <>
struct Fields<types::WorkloadLibrarySpec> {
  using R = types::WorkloadLibrarySpec;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("workloads", Workloads));
};
template <>
struct Fields<types::WorkloadLibrary> {
  using R = types::WorkloadLibrary;
  static constexpr auto list = fields(VORLANE_WORKLOAD_F("apiVersion", APIVersion), VORLANE_WORKLOAD_F("kind", Kind),
                                      VORLANE_WORKLOAD_F("metadata", Metadata), VORLANE_WORKLOAD_F("spec", Spec));
};

#undef VORLANE_WORKLOAD_F

}  // namespace vorlane::record
