// Command yaml is the reference for Vorlane's YAML layer: Go's gopkg.in/yaml.v3 node trees, error
// texts and re-encodings.
//
// Standard input holds any number of requests, each a header line and a body:
//
//	<mode> <indent> <length>\n<length bytes>
//
// and standard output holds one answer per request, "<length>\n" and that many bytes. Modes:
//
//	parse   the body is a YAML stream; the answer is the dump of its documents (see dump) and the
//	        text of the error that stopped the reading, empty when none
//	encode  the body is a YAML stream; each document is read and written again by one Encoder
//	        with SetIndent(indent); the answer is "ok\n" and the text, or "error\n" and the error
//	tree    the body is a dump; its documents are rebuilt as nodes and encoded as for encode
//	setkey  the body is a JSON object {"doc", "path", "value"}: the document is read, the mappings
//	        along path but its last key found or appended (an empty "{}" one turned to block
//	        style), the last key's value replaced by the node that value reads as (appended when
//	        the key is missing), or the key deleted when value is null; then encoded as for encode
//
// A panic inside the library answers "panic\n" and its value, so one bad case cannot stop a batch.
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"os"
	"strconv"
	"strings"

	"gopkg.in/yaml.v3"
)

// quote writes s as a JSON string: only the quote, the backslash and control characters are
// escaped, so that the C++ side can produce the same bytes without a full JSON writer.
func quote(b *bytes.Buffer, s string) {
	b.WriteByte('"')
	for i := 0; i < len(s); i++ {
		c := s[i]
		switch {
		case c == '"' || c == '\\':
			b.WriteByte('\\')
			b.WriteByte(c)
		case c < 0x20 || c == 0x7f:
			fmt.Fprintf(b, "\\u%04x", c)
		default:
			b.WriteByte(c)
		}
	}
	b.WriteByte('"')
}

var kindNames = map[yaml.Kind]string{
	0: "zero", yaml.DocumentNode: "document", yaml.SequenceNode: "sequence",
	yaml.MappingNode: "mapping", yaml.ScalarNode: "scalar", yaml.AliasNode: "alias",
}

var styleNames = []struct {
	s    yaml.Style
	name string
}{
	{yaml.TaggedStyle, "tagged"}, {yaml.DoubleQuotedStyle, "double"},
	{yaml.SingleQuotedStyle, "single"}, {yaml.LiteralStyle, "literal"},
	{yaml.FoldedStyle, "folded"}, {yaml.FlowStyle, "flow"},
}

func styleText(s yaml.Style) string {
	var parts []string
	for _, n := range styleNames {
		if s&n.s != 0 {
			parts = append(parts, n.name)
			s &^= n.s
		}
	}
	if s != 0 {
		parts = append(parts, strconv.Itoa(int(s)))
	}
	return strings.Join(parts, " ")
}

func kindText(k yaml.Kind) string {
	if n, ok := kindNames[k]; ok {
		return n
	}
	return strconv.Itoa(int(k))
}

// number gives every node of the documents its pre-order index, the first visit winning.
func number(n *yaml.Node, ids map[*yaml.Node]int) {
	if _, ok := ids[n]; ok {
		return
	}
	ids[n] = len(ids)
	for _, c := range n.Content {
		number(c, ids)
	}
}

// dumpNode writes one node per line, children indented by two spaces below their parent.
func dumpNode(b *bytes.Buffer, n *yaml.Node, ids map[*yaml.Node]int, depth int) {
	b.WriteString(strings.Repeat("  ", depth))
	fmt.Fprintf(b, `{"id":%d,"kind":`, ids[n])
	quote(b, kindText(n.Kind))
	b.WriteString(`,"style":`)
	quote(b, styleText(n.Style))
	b.WriteString(`,"tag":`)
	quote(b, n.Tag)
	b.WriteString(`,"value":`)
	quote(b, n.Value)
	b.WriteString(`,"anchor":`)
	quote(b, n.Anchor)
	b.WriteString(`,"alias":`)
	if n.Alias == nil {
		b.WriteString("null")
	} else if id, ok := ids[n.Alias]; ok {
		b.WriteString(strconv.Itoa(id))
	} else {
		b.WriteString("-1")
	}
	b.WriteString(`,"headComment":`)
	quote(b, n.HeadComment)
	b.WriteString(`,"lineComment":`)
	quote(b, n.LineComment)
	b.WriteString(`,"footComment":`)
	quote(b, n.FootComment)
	fmt.Fprintf(b, `,"line":%d,"column":%d,"content":[`, n.Line, n.Column)
	if len(n.Content) > 0 {
		b.WriteByte('\n')
		for i, c := range n.Content {
			if i > 0 {
				b.WriteString(",\n")
			}
			dumpNode(b, c, ids, depth+1)
		}
		b.WriteByte('\n')
		b.WriteString(strings.Repeat("  ", depth))
	}
	b.WriteString("]}")
}

func dump(docs []*yaml.Node, errText string) []byte {
	var b bytes.Buffer
	ids := map[*yaml.Node]int{}
	for _, d := range docs {
		number(d, ids)
	}
	b.WriteString("{\"documents\":[")
	for i, d := range docs {
		if i > 0 {
			b.WriteByte(',')
		}
		b.WriteByte('\n')
		dumpNode(&b, d, ids, 1)
	}
	b.WriteString("\n],\"error\":")
	quote(&b, errText)
	b.WriteString("}\n")
	return b.Bytes()
}

func parse(in []byte) ([]*yaml.Node, error) {
	dec := yaml.NewDecoder(bytes.NewReader(in))
	var docs []*yaml.Node
	for {
		var n yaml.Node
		err := dec.Decode(&n)
		if errors.Is(err, io.EOF) {
			return docs, nil
		}
		if err != nil {
			return docs, err
		}
		docs = append(docs, &n)
	}
}

func encode(docs []*yaml.Node, indent int) []byte {
	var out bytes.Buffer
	enc := yaml.NewEncoder(&out)
	enc.SetIndent(indent)
	for _, d := range docs {
		if err := enc.Encode(d); err != nil {
			return []byte("error\n" + err.Error())
		}
	}
	if err := enc.Close(); err != nil {
		return []byte("error\n" + err.Error())
	}
	return append([]byte("ok\n"), out.Bytes()...)
}

// raw is a string of a dump read byte for byte: encoding/json would replace invalid UTF-8, which
// the trees under test carry on purpose. Only the escapes quote writes are known.
type raw string

func (r *raw) UnmarshalJSON(b []byte) error {
	if len(b) < 2 || b[0] != '"' || b[len(b)-1] != '"' {
		return fmt.Errorf("not a string: %s", b)
	}
	b = b[1 : len(b)-1]
	var out []byte
	for i := 0; i < len(b); i++ {
		if b[i] != '\\' {
			out = append(out, b[i])
			continue
		}
		i++
		if i >= len(b) {
			return errors.New("bad escape")
		}
		if b[i] == 'u' {
			if i+4 >= len(b) {
				return errors.New("bad escape")
			}
			v, err := strconv.ParseUint(string(b[i+1:i+5]), 16, 8)
			if err != nil {
				return err
			}
			out = append(out, byte(v))
			i += 4
			continue
		}
		out = append(out, b[i])
	}
	*r = raw(out)
	return nil
}

// jnode is a node of a dump as encoding/json reads it.
type jnode struct {
	ID          int      `json:"id"`
	Kind        raw      `json:"kind"`
	Style       raw      `json:"style"`
	Tag         raw      `json:"tag"`
	Value       raw      `json:"value"`
	Anchor      raw      `json:"anchor"`
	Alias       *int     `json:"alias"`
	HeadComment raw      `json:"headComment"`
	LineComment raw      `json:"lineComment"`
	FootComment raw      `json:"footComment"`
	Line        int      `json:"line"`
	Column      int      `json:"column"`
	Content     []*jnode `json:"content"`
}

func build(j *jnode, byID map[int]*yaml.Node, aliases map[*yaml.Node]int) (*yaml.Node, error) {
	n := &yaml.Node{Tag: string(j.Tag), Value: string(j.Value), Anchor: string(j.Anchor),
		HeadComment: string(j.HeadComment), LineComment: string(j.LineComment),
		FootComment: string(j.FootComment), Line: j.Line, Column: j.Column}
	found := false
	for k, name := range kindNames {
		if name == string(j.Kind) {
			n.Kind, found = k, true
		}
	}
	if !found {
		k, err := strconv.Atoi(string(j.Kind))
		if err != nil {
			return nil, fmt.Errorf("bad kind %q", j.Kind)
		}
		n.Kind = yaml.Kind(k)
	}
	for _, part := range strings.Fields(string(j.Style)) {
		ok := false
		for _, s := range styleNames {
			if s.name == part {
				n.Style |= s.s
				ok = true
			}
		}
		if !ok {
			return nil, fmt.Errorf("bad style %q", part)
		}
	}
	if j.Alias != nil {
		aliases[n] = *j.Alias
	}
	byID[j.ID] = n
	for _, c := range j.Content {
		cn, err := build(c, byID, aliases)
		if err != nil {
			return nil, err
		}
		n.Content = append(n.Content, cn)
	}
	return n, nil
}

func tree(in []byte, indent int) []byte {
	var d struct {
		Documents []*jnode `json:"documents"`
	}
	if err := json.Unmarshal(in, &d); err != nil {
		return []byte("bad dump\n" + err.Error())
	}
	byID := map[int]*yaml.Node{}
	aliases := map[*yaml.Node]int{}
	var docs []*yaml.Node
	for _, j := range d.Documents {
		n, err := build(j, byID, aliases)
		if err != nil {
			return []byte("bad dump\n" + err.Error())
		}
		docs = append(docs, n)
	}
	for n, id := range aliases {
		n.Alias = byID[id]
	}
	return encode(docs, indent)
}

func answer(mode string, indent int, body []byte) (out []byte) {
	defer func() {
		if v := recover(); v != nil {
			out = []byte(fmt.Sprintf("panic\n%v", v))
		}
	}()
	switch mode {
	case "parse":
		docs, err := parse(body)
		text := ""
		if err != nil {
			text = err.Error()
		}
		return dump(docs, text)
	case "encode":
		docs, err := parse(body)
		if err != nil {
			return []byte("parse error\n" + err.Error())
		}
		return encode(docs, indent)
	case "tree":
		return tree(body, indent)
	case "setkey":
		return setKey(body, indent)
	}
	return []byte("unknown mode " + mode)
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
		var mode string
		var indent, length int
		if _, err := fmt.Sscanf(header, "%s %d %d", &mode, &indent, &length); err != nil {
			fmt.Fprintf(os.Stderr, "bad request header %q\n", header)
			os.Exit(2)
		}
		body := make([]byte, length)
		if _, err := io.ReadFull(in, body); err != nil {
			fmt.Fprintf(os.Stderr, "short request body\n")
			os.Exit(2)
		}
		a := answer(mode, indent, body)
		fmt.Fprintf(out, "%d\n", len(a))
		out.Write(a)
	}
}

func keyIndex(m *yaml.Node, name string) int {
	for i := 0; i+1 < len(m.Content); i += 2 {
		if k := m.Content[i]; k.Kind == yaml.ScalarNode && k.Value == name {
			return i
		}
	}
	return -1
}

func setKey(body []byte, indent int) []byte {
	var req struct {
		Doc   string   `json:"doc"`
		Path  []string `json:"path"`
		Value *string  `json:"value"`
	}
	if err := json.Unmarshal(body, &req); err != nil || len(req.Path) == 0 {
		return []byte("bad request\n")
	}
	var doc yaml.Node
	if err := yaml.Unmarshal([]byte(req.Doc), &doc); err != nil {
		return []byte("parse error\n" + err.Error())
	}
	m := doc.Content[0]
	for _, k := range req.Path[:len(req.Path)-1] {
		i := keyIndex(m, k)
		if i < 0 {
			m.Content = append(m.Content, &yaml.Node{Kind: yaml.ScalarNode, Tag: "!!str", Value: k},
				&yaml.Node{Kind: yaml.MappingNode, Tag: "!!map"})
			m = m.Content[len(m.Content)-1]
			continue
		}
		m = m.Content[i+1]
		if len(m.Content) == 0 {
			m.Style &^= yaml.FlowStyle
		}
	}
	last := req.Path[len(req.Path)-1]
	i := keyIndex(m, last)
	if req.Value == nil {
		if i >= 0 {
			m.Content = append(m.Content[:i], m.Content[i+2:]...)
		}
		return encode([]*yaml.Node{&doc}, indent)
	}
	var v yaml.Node
	if err := yaml.Unmarshal([]byte(*req.Value), &v); err != nil {
		return []byte("parse error\n" + err.Error())
	}
	if i >= 0 {
		m.Content[i+1] = v.Content[0]
	} else {
		m.Content = append(m.Content, &yaml.Node{Kind: yaml.ScalarNode, Tag: "!!str", Value: last}, v.Content[0])
	}
	return encode([]*yaml.Node{&doc}, indent)
}
