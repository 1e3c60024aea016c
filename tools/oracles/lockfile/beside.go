package main

// The two machine-written files that sit beside authored documents, mirrored with their yaml
// tags: plugins-trust.yaml (mode "pluginstrust", indentation 4) and entity.lock (mode
// "entitylock", indentation 2). Comments in the input are not part of the output.

type TrustDeprecation struct {
	Message  string `yaml:"message"`
	Severity string `yaml:"severity"`
}

type TrustedPlugin struct {
	Deprecation     *TrustDeprecation  `yaml:"deprecation,omitempty"`
	Digest          string             `yaml:"digest"`
	Plugin          string             `yaml:"plugin"`
	ResolvedVersion string             `yaml:"resolved_version"`
	Signature       *VerifiedSignature `yaml:"signature,omitempty"`
}

type Trust struct {
	Plugins []TrustedPlugin `yaml:"plugins"`
	Version int             `yaml:"version"`
}

type SourceDigest struct {
	Kind           string `yaml:"kind"`
	URL            string `yaml:"url"`
	Chart          string `yaml:"chart,omitempty"`
	ModuleSubdir   string `yaml:"moduleSubdir,omitempty"`
	Version        string `yaml:"version"`
	Digest         string `yaml:"digest"`
	ManifestDigest string `yaml:"manifestDigest,omitempty"`
}

type ArtifactDigest struct {
	Name   string `yaml:"name"`
	Digest string `yaml:"digest"`
}

type LocalSourceDigest struct {
	Path   string `yaml:"path"`
	Digest string `yaml:"digest"`
}

type IgnorePlugin struct {
	Name     string   `yaml:"name"`
	Patterns []string `yaml:"patterns,omitempty"`
	Files    []string `yaml:"files,omitempty"`
}

type IgnoreRule struct {
	Pattern string `yaml:"pattern"`
	Within  string `yaml:"within"`
	From    string `yaml:"from"`
}

type IgnoreRules struct {
	Plugin *IgnorePlugin `yaml:"plugin,omitempty"`
	Rules  []IgnoreRule  `yaml:"rules,omitempty"`
}

type EntityLock struct {
	Version            int                 `yaml:"version"`
	SourceDigests      []SourceDigest      `yaml:"sourceDigests,omitempty"`
	ArtifactDigests    []ArtifactDigest    `yaml:"artifactDigests,omitempty"`
	LocalSourceDigests []LocalSourceDigest `yaml:"localSourceDigests,omitempty"`
	Ignore             *IgnoreRules        `yaml:"ignore,omitempty"`
}

// besideMode gives the record and the indentation of a mode for one of the two files.
func besideMode(mode string) (interface{}, int, bool) {
	switch mode {
	case "pluginstrust":
		return &Trust{}, 4, true
	case "entitylock":
		return &EntityLock{}, 2, true
	}
	return nil, 0, false
}
