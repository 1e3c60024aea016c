// Command yamlrecord is the reference for the YAML codec of Vorlane's records: gopkg.in/yaml.v3
// decoding node trees into Go structs and maps, and encoding them again.
//
// Standard input holds any number of requests, each a header line and a body:
//
//	<target> <indent> <length>\n<length bytes>
//
// The body is a YAML stream. Each document is read as a node and decoded with Node.Decode into
// one value of the target type, the later documents over what the earlier ones left; then the
// value is written with an Encoder at the indentation. The answer is a sequence of parts, each
// "<length>\n" and that many bytes: one part per document with its error text (empty when
// none), then "ok\n" and the encoding or "error\n" and its error. A stream that cannot be read
// answers the documents read so far and a part "parse error\n" and the error instead.
// Standard output holds one answer per request, "<length>\n" and the answer.
//
// Targets: spec (Spec), pins ([]*Port), counts (map[string]int64), nested (map[string]Spec).
// The types mirror the fixture records of platform/record/yaml_oracle_test.cpp. The target config
// (Config, config.go) mirrors pkg/workspaceconfig and starts from its built-in defaults.
package main

import (
	"bufio"
	"bytes"
	"errors"
	"fmt"
	"io"
	"os"

	"gopkg.in/yaml.v3"
)

type Port struct {
	Name   string `yaml:"name"`
	Number int64  `yaml:"port,omitempty"`
}

type Spec struct {
	Name    string            `yaml:"name"`
	Tags    []string          `yaml:"tags,omitempty"`
	Ports   []Port            `yaml:"ports,omitempty"`
	Pins    []*Port           `yaml:"pins,omitempty"`
	Labels  map[string]string `yaml:"labels,omitempty"`
	Counts  map[string]int64  `yaml:"counts,omitempty"`
	Nested  map[string]Port   `yaml:"nested,omitempty"`
	Main    *Port             `yaml:"main,omitempty"`
	Inner   Port              `yaml:"inner,omitempty"`
	Enabled bool              `yaml:"enabled,omitempty"`
	Flags   []bool            `yaml:"flags,omitempty"`
	Small   int8              `yaml:"small,omitempty"`
	Short   uint16            `yaml:"short,omitempty"`
	Wide    int64             `yaml:"wide,omitempty"`
	Big     uint64            `yaml:"big,omitempty"`
	Ratio   float64           `yaml:"ratio,omitempty"`
	Narrow  float32           `yaml:"narrow,omitempty"`
	Data    []byte            `yaml:"data,omitempty"`
	Maybe   *string           `yaml:"maybe,omitempty"`
	Secret  string            `yaml:"-"`
	Note    string            `yaml:"note"`
	Plain   string
	Raw     yaml.Node `yaml:"raw,omitempty"`
}

func part(b *bytes.Buffer, s string) {
	fmt.Fprintf(b, "%d\n%s", len(s), s)
}

func run(target string, indent int, body []byte) []byte {
	var v interface{}
	switch target {
	case "spec":
		v = &Spec{}
	case "pins":
		v = &[]*Port{}
	case "counts":
		v = &map[string]int64{}
	case "nested":
		v = &map[string]Spec{}
	case "config":
		v = configDefaults()
	default:
		return []byte("unknown target " + target)
	}
	var b bytes.Buffer
	dec := yaml.NewDecoder(bytes.NewReader(body))
	for {
		var n yaml.Node
		err := dec.Decode(&n)
		if errors.Is(err, io.EOF) {
			break
		}
		if err != nil {
			part(&b, "parse error\n"+err.Error())
			return b.Bytes()
		}
		text := ""
		if err := n.Decode(v); err != nil {
			text = err.Error()
		}
		part(&b, text)
	}
	var out bytes.Buffer
	enc := yaml.NewEncoder(&out)
	enc.SetIndent(indent)
	err := enc.Encode(v)
	if err == nil {
		err = enc.Close()
	}
	if err != nil {
		part(&b, "error\n"+err.Error())
	} else {
		part(&b, "ok\n"+out.String())
	}
	return b.Bytes()
}

func answer(target string, indent int, body []byte) (out []byte) {
	defer func() {
		if v := recover(); v != nil {
			out = []byte(fmt.Sprintf("panic\n%v", v))
		}
	}()
	return run(target, indent, body)
}

func main() {
	in := bufio.NewReader(os.Stdin)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for {
		header, err := in.ReadString('\n')
		if err != nil {
			return
		}
		var target string
		var indent, length int
		if _, err := fmt.Sscanf(header, "%s %d %d", &target, &indent, &length); err != nil {
			fmt.Fprintf(os.Stderr, "bad request header %q\n", header)
			os.Exit(2)
		}
		body := make([]byte, length)
		if _, err := io.ReadFull(in, body); err != nil {
			fmt.Fprintf(os.Stderr, "short request body\n")
			os.Exit(2)
		}
		a := answer(target, indent, body)
		fmt.Fprintf(out, "%d\n", len(a))
		out.Write(a)
	}
}
