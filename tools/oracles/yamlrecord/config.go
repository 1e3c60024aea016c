package main

// The configuration record of pkg/workspaceconfig, mirrored field for field with its yaml tags,
// for the target "config": documents are decoded one over another starting from the built-in
// defaults, as the configuration layers are.

import (
	"fmt"

	"gopkg.in/yaml.v3"
)

type ReleaseCatalogConfig struct {
	CatalogDirs       *[]string `yaml:"catalog_dirs"`
	CatalogDirsAppend []string  `yaml:"catalog_dirs_append"`
}

// MarshalYAML writes catalog_dirs only when the list is present and catalog_dirs_append only
// when it is not empty.
func (r ReleaseCatalogConfig) MarshalYAML() (interface{}, error) {
	n := &yaml.Node{Kind: yaml.MappingNode, Tag: "!!map"}
	add := func(key string, v interface{}) error {
		var k, val yaml.Node
		k.SetString(key)
		if err := val.Encode(v); err != nil {
			return err
		}
		n.Content = append(n.Content, &k, &val)
		return nil
	}
	if r.CatalogDirs != nil {
		if err := add("catalog_dirs", *r.CatalogDirs); err != nil {
			return nil, err
		}
	}
	if len(r.CatalogDirsAppend) > 0 {
		if err := add("catalog_dirs_append", r.CatalogDirsAppend); err != nil {
			return nil, err
		}
	}
	return n, nil
}

// OrderedReleases mirrors types.OrderedMap: keys in written order, a mapping read whole.
type OrderedReleases struct {
	keys   []string
	values map[string]ReleaseCatalogConfig
}

func (o *OrderedReleases) UnmarshalYAML(n *yaml.Node) error {
	if n.Kind != yaml.MappingNode {
		return fmt.Errorf("line %d: expected a mapping", n.Line)
	}
	o.keys = nil
	o.values = map[string]ReleaseCatalogConfig{}
	for i := 0; i+1 < len(n.Content); i += 2 {
		key := n.Content[i].Value
		if _, dup := o.values[key]; dup {
			return fmt.Errorf("line %d: duplicate key %q: a key is written once in a map", n.Content[i].Line, key)
		}
		var v ReleaseCatalogConfig
		if err := n.Content[i+1].Decode(&v); err != nil {
			return err
		}
		o.keys = append(o.keys, key)
		o.values[key] = v
	}
	return nil
}

func (o OrderedReleases) MarshalYAML() (interface{}, error) {
	n := &yaml.Node{Kind: yaml.MappingNode, Tag: "!!map"}
	for _, key := range o.keys {
		var k, v yaml.Node
		k.SetString(key)
		if err := v.Encode(o.values[key]); err != nil {
			return nil, err
		}
		n.Content = append(n.Content, &k, &v)
	}
	return n, nil
}

func (o OrderedReleases) IsZero() bool { return len(o.keys) == 0 }

type WorkspaceConfig struct {
	CatalogDirs       *[]string       `yaml:"catalog_dirs,omitempty"`
	CatalogDirsAppend []string        `yaml:"catalog_dirs_append"`
	Releases          OrderedReleases `yaml:"releases,omitempty"`
}

type BuildConfig struct {
	AuthoringRelease         string `yaml:"authoring_release"`
	HaltOnDeprecatedSeverity string `yaml:"halt_on_deprecated_severity"`
	YAMLIndent               int64  `yaml:"yaml_indent"`
}

type PluginRefWith struct {
	Sources  []string               `yaml:"sources,omitempty"`
	Settings map[string]interface{} `yaml:"settings,omitempty"`
}

type PluginRef struct {
	URI        string         `yaml:"uri,omitempty"`
	Capability string         `yaml:"capability,omitempty"`
	Function   string         `yaml:"function,omitempty"`
	Role       string         `yaml:"role,omitempty"`
	With       *PluginRefWith `yaml:"with,omitempty"`
}

type CLIPluginRef struct {
	URI    string `yaml:"uri"`
	Digest string `yaml:"digest"`
}

type PluginsConfig struct {
	Governance       []PluginRef    `yaml:"governance"`
	GovernanceAppend []PluginRef    `yaml:"governance_append"`
	Linter           []PluginRef    `yaml:"linter"`
	LinterAppend     []PluginRef    `yaml:"linter_append"`
	Importer         []PluginRef    `yaml:"importer"`
	ImporterAppend   []PluginRef    `yaml:"importer_append"`
	Providers        []PluginRef    `yaml:"providers"`
	ProvidersAppend  []PluginRef    `yaml:"providers_append"`
	CLI              []CLIPluginRef `yaml:"cli"`
}

type PublishingDisciplineConfig struct {
	AllowDynamicRefs                    bool `yaml:"allow_dynamic_refs"`
	AllowIDOverrides                    bool `yaml:"allow_id_overrides"`
	AllowDirectXVorlaneExtensions       bool `yaml:"allow_direct_x_vorlane_extensions"`
	AllowVorlaneAIPrefix                bool `yaml:"allow_vorlane_ai_prefix"`
	AllowNonstandardNames               bool `yaml:"allow_nonstandard_names"`
	AllowCategoryMismatches             bool `yaml:"allow_category_mismatches"`
	AllowUndeclaredRecipeProvides       bool `yaml:"allow_undeclared_recipe_provides"`
	AllowConnectionCredentialMismatches bool `yaml:"allow_connection_credential_mismatches"`
}

type LintConfig struct {
	PublishingDiscipline PublishingDisciplineConfig `yaml:"publishing_discipline"`
}

type ParseCacheConfig struct {
	MaxEntries int64 `yaml:"max_entries"`
	MaxBytes   int64 `yaml:"max_bytes"`
}

type ConcurrencyConfig struct {
	PoolSize int64 `yaml:"pool_size"`
}

type ServeConfig struct {
	BuildOnInspect bool `yaml:"build_on_inspect"`
	LintOnValidate bool `yaml:"lint_on_validate"`
}

type MCPTLSConfig struct {
	CertFile string `yaml:"cert_file"`
	KeyFile  string `yaml:"key_file"`
}

type MCPLimitsConfig struct {
	MaxBodyBytes          int64 `yaml:"max_body_bytes"`
	MaxConcurrentRequests int64 `yaml:"max_concurrent_requests"`
	RequestsPerMinute     int64 `yaml:"requests_per_minute"`
}

type MCPTrustedProxyConfig struct {
	PrincipalHeader string `yaml:"principal_header"`
	ScopesHeader    string `yaml:"scopes_header"`
}

type MCPAuthorizationConfig struct {
	Issuer       string                 `yaml:"issuer"`
	Resource     string                 `yaml:"resource"`
	JWKSFile     string                 `yaml:"jwks_file"`
	TrustedProxy *MCPTrustedProxyConfig `yaml:"trusted_proxy,omitempty"`
}

type MCPHealthConfig struct {
	Listen string `yaml:"listen"`
}

type MCPConfig struct {
	Transport      string                 `yaml:"transport"`
	Listen         string                 `yaml:"listen"`
	TLS            MCPTLSConfig           `yaml:"tls"`
	AllowedOrigins []string               `yaml:"allowed_origins"`
	Limits         MCPLimitsConfig        `yaml:"limits"`
	Authorization  MCPAuthorizationConfig `yaml:"authorization"`
	DenyReach      []string               `yaml:"deny_reach"`
	AnnounceTools  *[]string              `yaml:"announce_tools,omitempty"`
	Health         MCPHealthConfig        `yaml:"health"`
}

type CompiledModuleCacheConfig struct {
	MaxBytes int64 `yaml:"max_bytes"`
}

type SigningConfig struct {
	FulcioURL    string   `yaml:"fulcio_url,omitempty"`
	RekorURL     string   `yaml:"rekor_url,omitempty"`
	TimestampURL string   `yaml:"timestamp_url,omitempty"`
	KeyPath      string   `yaml:"key_path,omitempty"`
	Required     bool     `yaml:"required,omitempty"`
	Kinds        []string `yaml:"kinds,omitempty"`
}

type TrustedIdentity struct {
	Identity       string `yaml:"identity,omitempty"`
	IdentityRegexp string `yaml:"identity_regexp,omitempty"`
	Issuer         string `yaml:"issuer"`
}

type RegistryConfig struct {
	Host                         string            `yaml:"host"`
	Name                         string            `yaml:"name,omitempty"`
	TrustedIdentities            []TrustedIdentity `yaml:"trusted_identities,omitempty"`
	TrustedDeprecationIdentities []TrustedIdentity `yaml:"trusted_deprecation_identities,omitempty"`
	PublicKey                    string            `yaml:"public_key,omitempty"`
	TrustedRoot                  string            `yaml:"trusted_root,omitempty"`
	Advisory                     bool              `yaml:"advisory,omitempty"`
	SkipSignatureVerification    bool              `yaml:"skip_signature_verification,omitempty"`
	Signing                      SigningConfig     `yaml:"signing,omitempty"`
}

type Config struct {
	Workspace                 WorkspaceConfig           `yaml:"workspace"`
	DefaultRegistry           string                    `yaml:"default_registry"`
	Offline                   bool                      `yaml:"offline"`
	AutoPull                  bool                      `yaml:"auto_pull"`
	ArtifactCacheDir          string                    `yaml:"artifact_cache_dir"`
	PinSourcesAtPull          bool                      `yaml:"pin_sources_at_pull"`
	PinSourcesAtPush          bool                      `yaml:"pin_sources_at_push"`
	Build                     BuildConfig               `yaml:"build"`
	Plugins                   PluginsConfig             `yaml:"plugins"`
	Lint                      LintConfig                `yaml:"lint"`
	ParseCache                ParseCacheConfig          `yaml:"parse_cache"`
	Concurrency               ConcurrencyConfig         `yaml:"concurrency"`
	Serve                     ServeConfig               `yaml:"serve"`
	MCP                       MCPConfig                 `yaml:"mcp"`
	CompiledModuleCache       CompiledModuleCacheConfig `yaml:"compiled_module_cache"`
	Signing                   SigningConfig             `yaml:"signing,omitempty"`
	Registries                []RegistryConfig          `yaml:"registries"`
	SkipSignatureVerification bool                      `yaml:"skip_signature_verification"`
}

func configDefaults() *Config {
	return &Config{
		DefaultRegistry:     "registry.vorlane.dev",
		ArtifactCacheDir:    ".vorlane/cache",
		Build:               BuildConfig{YAMLIndent: 2},
		ParseCache:          ParseCacheConfig{MaxEntries: 1000, MaxBytes: 100000000},
		Concurrency:         ConcurrencyConfig{PoolSize: 4},
		MCP:                 MCPConfig{Transport: "stdio", Limits: MCPLimitsConfig{MaxBodyBytes: 4194304, MaxConcurrentRequests: 16, RequestsPerMinute: 120}},
		CompiledModuleCache: CompiledModuleCacheConfig{MaxBytes: 53687091200},
	}
}
