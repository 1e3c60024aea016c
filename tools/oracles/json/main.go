// Command json is the reference for the standard JSON writer: it reads one case per line from
// standard input and prints, per case, the hexadecimal bytes of what encoding/json writes, or
// "error" when it refuses the value.
//
//	s <hex bytes>       a string
//	f64 <hex bits>      a float64 given by its IEEE 754 bits
//	f32 <hex bits>      a float32 given by its bits
//	structured <hex>    the JSON read into a command-output probe record and written back with
//	                    MarshalIndent (no prefix, two spaces), as a command's structured output
//
// And for reading, one json.Decoder.Decode with unknown fields refused over the hexadecimal
// input, into a small probe record ("first") or into the registry trust document ("trust"):
// "ok <hex of the value written back>", "syntax <offset> <message>", "type <value>|<struct>|
// <field>|<type>" or "error <message>".
package main

import (
	"bufio"
	"bytes"
	"encoding/hex"
	"encoding/json"
	"errors"
	"fmt"
	"math"
	"os"
	"strconv"
	"strings"
)

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<24)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		mode, arg, ok := strings.Cut(in.Text(), " ")
		if !ok {
			fmt.Fprintln(out, "bad case")
			continue
		}
		if mode == "structured" {
			fmt.Fprintln(out, structured(arg))
			continue
		}
		if mode == "first" || mode == "trust" {
			fmt.Fprintln(out, decodeFirst(mode, arg))
			continue
		}
		var v interface{}
		switch mode {
		case "s":
			b, _ := hex.DecodeString(arg)
			v = string(b)
		case "f64":
			bits, _ := strconv.ParseUint(arg, 16, 64)
			v = math.Float64frombits(bits)
		case "f32":
			bits, _ := strconv.ParseUint(arg, 16, 32)
			v = math.Float32frombits(uint32(bits))
		}
		b, err := json.Marshal(v)
		if err != nil {
			fmt.Fprintln(out, "error")
			continue
		}
		fmt.Fprintln(out, hex.EncodeToString(b))
	}
}

type StructuredItem struct {
	Name string `json:"name"`
	Note string `json:"note,omitempty"`
}

// The counterpart of the shell's structured-output test record; extra keeps its members in the
// order written, as an ordered map does.
type StructuredProbe struct {
	Title   string           `json:"title"`
	Items   []StructuredItem `json:"items"`
	Counts  map[string]int   `json:"counts"`
	Skipped string           `json:"skipped,omitempty"`
	Extra   json.RawMessage  `json:"extra"`
	On      bool             `json:"on"`
}

func structured(arg string) string {
	in, _ := hex.DecodeString(arg)
	var p StructuredProbe
	if err := json.Unmarshal(in, &p); err != nil {
		return "error " + err.Error()
	}
	b, err := json.MarshalIndent(p, "", "  ")
	if err != nil {
		return "error " + err.Error()
	}
	return hex.EncodeToString(b)
}

type ProbeItem struct {
	Name string `json:"name"`
	N    int    `json:"n"`
}

type Probe struct {
	Flag  bool              `json:"flag"`
	Text  string            `json:"text"`
	Items []ProbeItem       `json:"items"`
	Tags  map[string]string `json:"tags"`
}

type AdvertisedIdentity struct {
	Identity       string `json:"identity,omitempty"`
	IdentityRegexp string `json:"identity_regexp,omitempty"`
	Issuer         string `json:"issuer"`
}

type AdvertisedTrust struct {
	RequiresSignatures           bool                 `json:"requires_signatures"`
	TrustedIdentities            []AdvertisedIdentity `json:"trusted_identities"`
	TrustedDeprecationIdentities []AdvertisedIdentity `json:"trusted_deprecation_identities"`
	PublicKey                    string               `json:"public_key,omitempty"`
}

func decodeFirst(mode, arg string) string {
	in, _ := hex.DecodeString(arg)
	dec := json.NewDecoder(bytes.NewReader(in))
	dec.DisallowUnknownFields()
	var err error
	var v interface{}
	if mode == "first" {
		p := Probe{}
		err = dec.Decode(&p)
		if p.Items == nil {
			p.Items = []ProbeItem{}
		}
		if p.Tags == nil {
			p.Tags = map[string]string{}
		}
		v = p
	} else {
		t := AdvertisedTrust{}
		err = dec.Decode(&t)
		if t.TrustedIdentities == nil {
			t.TrustedIdentities = []AdvertisedIdentity{}
		}
		if t.TrustedDeprecationIdentities == nil {
			t.TrustedDeprecationIdentities = []AdvertisedIdentity{}
		}
		v = t
	}
	var syn *json.SyntaxError
	var typ *json.UnmarshalTypeError
	switch {
	case errors.As(err, &syn):
		return fmt.Sprintf("syntax %d %s", syn.Offset, syn.Error())
	case errors.As(err, &typ):
		return fmt.Sprintf("type %s|%s|%s|%s", typ.Value, typ.Struct, typ.Field, typ.Type.String())
	case err != nil:
		return "error " + err.Error()
	}
	b, _ := json.Marshal(v)
	return "ok " + hex.EncodeToString(b)
}
