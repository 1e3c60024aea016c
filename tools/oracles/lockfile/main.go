// Command lockfile is the reference for Vorlane's per-release lockfile bytes: the lockfile record
// mirrored in Go with its yaml tags, decoded and written again by gopkg.in/yaml.v3 with an
// Encoder at indentation 4.
//
// Usage: lockfile [lockfile|plain|pluginstrust|entitylock|bench N] < document
//
// "lockfile" (the default) decodes standard input into the record and writes it; "plain" decodes
// it into a map[string]interface{} (the free-form value) and writes that, so map keys come out in
// yaml.v3's order. Standard output holds the encoding; a failure is printed on standard error
// with exit status 1. The rows are written as given: the inputs the tests send are canonical.
//
// "bench N" decodes the bytes into the record and writes it N times, and prints the fewest
// nanoseconds one decode and write took, then the length of the encoding.
package main

import (
	"bytes"
	"fmt"
	"io"
	"os"
	"strconv"
	"time"

	"gopkg.in/yaml.v3"
)

type VerifiedSignature struct {
	BundleDigest string `yaml:"bundle_digest"`
	Identity     string `yaml:"identity,omitempty"`
	Issuer       string `yaml:"issuer,omitempty"`
	Mode         string `yaml:"mode"`
}

type DeprecationRecord struct {
	Message  string             `yaml:"message"`
	Severity string             `yaml:"severity"`
	Signer   *VerifiedSignature `yaml:"signer,omitempty"`
}

type Entity struct {
	Kind            string             `yaml:"kind"`
	URI             string             `yaml:"uri"`
	ResolvedVersion string             `yaml:"resolved_version"`
	Digest          string             `yaml:"digest"`
	ManifestDigest  string             `yaml:"manifest_digest,omitempty"`
	ReferencedFrom  []string           `yaml:"referenced_from"`
	Deprecation     *DeprecationRecord `yaml:"deprecation,omitempty"`
	Signature       *VerifiedSignature `yaml:"signature,omitempty"`
}

type ExternalInput struct {
	RequiredBy []string `yaml:"required_by"`
	SHA256     string   `yaml:"sha256"`
	Size       int64    `yaml:"size"`
	URL        string   `yaml:"url"`
}

type LibraryConsumer struct {
	ConsumerURI string   `yaml:"consumer_uri"`
	Fragments   []string `yaml:"fragments"`
}

type Library struct {
	URI             string             `yaml:"uri"`
	ResolvedVersion string             `yaml:"resolved_version"`
	Digest          string             `yaml:"digest"`
	ManifestDigest  string             `yaml:"manifest_digest,omitempty"`
	Consumers       []LibraryConsumer  `yaml:"consumers"`
	Deprecation     *DeprecationRecord `yaml:"deprecation,omitempty"`
	Signature       *VerifiedSignature `yaml:"signature,omitempty"`
}

type MutatorSourcePin struct {
	Content string `yaml:"content"`
	Digest  string `yaml:"digest"`
	Path    string `yaml:"path"`
}

type MutatorAttachment struct {
	Function string                 `yaml:"function,omitempty"`
	Plugin   string                 `yaml:"plugin"`
	Role     string                 `yaml:"role"`
	Settings map[string]interface{} `yaml:"settings,omitempty"`
	Sources  []MutatorSourcePin     `yaml:"sources,omitempty"`
}

type Plugin struct {
	URI             string             `yaml:"uri"`
	ResolvedVersion string             `yaml:"resolved_version"`
	Digest          string             `yaml:"digest"`
	ManifestDigest  string             `yaml:"manifest_digest,omitempty"`
	ReferencedFrom  []string           `yaml:"referenced_from"`
	Deprecation     *DeprecationRecord `yaml:"deprecation,omitempty"`
	Signature       *VerifiedSignature `yaml:"signature,omitempty"`
}

type ProviderBinding struct {
	Capability string `yaml:"capability"`
	Plugin     string `yaml:"plugin"`
}

type ReleaseDocument struct {
	Digest string `yaml:"digest"`
	Path   string `yaml:"path"`
}

type SourceArtifactReference struct {
	Entity       string `yaml:"entity"`
	URI          string `yaml:"uri"`
	Field        string `yaml:"field"`
	RequestedRef string `yaml:"requested_ref,omitempty"`
}

type SourceArtifact struct {
	Kind           string                    `yaml:"kind"`
	URL            string                    `yaml:"url"`
	Chart          string                    `yaml:"chart,omitempty"`
	ModuleSubdir   string                    `yaml:"module_subdir,omitempty"`
	PinnedVersion  string                    `yaml:"pinned_version"`
	Digest         string                    `yaml:"digest"`
	ResolvedURL    string                    `yaml:"resolved_url,omitempty"`
	ManifestDigest string                    `yaml:"manifest_digest,omitempty"`
	Mediatype      string                    `yaml:"mediatype"`
	ReferencedBy   []SourceArtifactReference `yaml:"referenced_by"`
}

type CorePluginVersion struct {
	Plugin  string `yaml:"plugin"`
	Version string `yaml:"version"`
}

type ToolchainStamp struct {
	CompilerVersion string              `yaml:"compiler_version"`
	CorePlugins     []CorePluginVersion `yaml:"core_plugins"`
}

type VerdictSourcePin struct {
	Digest string `yaml:"digest"`
	Path   string `yaml:"path"`
}

type VerdictInput struct {
	Plugin  string             `yaml:"plugin"`
	Role    string             `yaml:"role"`
	Sources []VerdictSourcePin `yaml:"sources,omitempty"`
}

type Lockfile struct {
	Entities          []Entity            `yaml:"entities"`
	ExternalInputs    []ExternalInput     `yaml:"external_inputs"`
	GeneratedAt       string              `yaml:"generated_at"`
	MappingLibraries  []Library           `yaml:"mapping_libraries"`
	Mutators          []MutatorAttachment `yaml:"mutators"`
	Plugins           []Plugin            `yaml:"plugins"`
	Providers         []ProviderBinding   `yaml:"providers"`
	Release           string              `yaml:"release"`
	ReleaseDocuments  []ReleaseDocument   `yaml:"release_documents,omitempty"`
	SchemaLibraries   []Library           `yaml:"schema_libraries"`
	SourceArtifacts   []SourceArtifact    `yaml:"source_artifacts"`
	Toolchain         *ToolchainStamp     `yaml:"toolchain,omitempty"`
	VerdictInputs     []VerdictInput      `yaml:"verdict_inputs"`
	Version           int                 `yaml:"version"`
	WorkloadLibraries []Library           `yaml:"workload_libraries"`
	ArtifactLibraries []Library           `yaml:"artifact_libraries"`
}

func encode(v interface{}) ([]byte, error) { return encodeIndent(v, 4) }

func encodeIndent(v interface{}, indent int) ([]byte, error) {
	var out bytes.Buffer
	enc := yaml.NewEncoder(&out)
	enc.SetIndent(indent)
	if err := enc.Encode(v); err != nil {
		return nil, err
	}
	if err := enc.Close(); err != nil {
		return nil, err
	}
	return out.Bytes(), nil
}

// bench times a decode into a fresh record and its encoding, rounds times.
func bench(in []byte, rounds int) {
	var best time.Duration
	size := 0
	for r := 0; r < rounds; r++ {
		t0 := time.Now()
		var lf Lockfile
		if err := yaml.Unmarshal(in, &lf); err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		out, err := encode(&lf)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		if d := time.Since(t0); r == 0 || d < best {
			best = d
		}
		size = len(out)
	}
	fmt.Println(best.Nanoseconds(), size)
}

func main() {
	mode := "lockfile"
	if len(os.Args) > 1 {
		mode = os.Args[1]
	}
	in, err := io.ReadAll(os.Stdin)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	if mode == "bench" {
		rounds := 0
		if len(os.Args) > 2 {
			rounds, _ = strconv.Atoi(os.Args[2])
		}
		if rounds < 1 {
			fmt.Fprintln(os.Stderr, "bench: want a positive count")
			os.Exit(2)
		}
		bench(in, rounds)
		return
	}
	var v interface{}
	indent := 4
	switch mode {
	case "lockfile":
		v = &Lockfile{}
	case "plain":
		v = &map[string]interface{}{}
	default:
		var ok bool
		if v, indent, ok = besideMode(mode); !ok {
			fmt.Fprintln(os.Stderr, "unknown mode", mode)
			os.Exit(2)
		}
	}
	if err := yaml.Unmarshal(in, v); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	out, err := encodeIndent(v, indent)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	os.Stdout.Write(out)
}
