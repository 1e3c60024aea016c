// Command hcl is the reference for the hcl parser plug-in: hcl/v2's native-syntax parser, and its
// JSON-syntax parser reading the plug-in's tree back.
//
// Standard input holds any number of requests, each a header line and its bodies:
//
//	<mode> <n> [<m>]\n<n bytes>[<m bytes>]
//
// and standard output one answer per request, "<length>\n" and that many bytes. Modes:
//
//	tree   the body is a native file; the answer is "tree\n" and its canonical tree (below), or
//	       "diagnostics\n" and one line per error: "<byte>:<line>:<column>-<byte>:<line>:<column> <summary>"
//	check  the bodies are a native file and the plug-in's tree of it ("null" when it halted); the
//	       answer is "same", "both refuse", or what differs
//	time   the body is a native file; the answer is the best of five parses, in seconds
//
// The canonical tree is the body in HCL's JSON-syntax form: a body an object, members in order of
// first appearance; an attribute its name and value; a block an object per label under its type,
// ending in its body, and an array of the bodies when one type with the same labels repeats.
// Literals are their values (constants through Value(nil); a negated number literal the negative
// number), tuples arrays, object constructors objects, templates without interpolation their
// strings ("${" and "%{" written "$${" and "%%{"); any other expression is a string standing for
// it, checked by reading it back as a template (the JSON syntax's own reading) and comparing the
// two expressions with their ranges ignored.
// An attribute and a block of one name, or one block type with different numbers of labels,
// have no JSON-syntax form: the tree answers them as errors of their own.
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"math/big"
	"os"
	"reflect"
	"sort"
	"strconv"
	"strings"
	"time"

	"github.com/google/go-cmp/cmp"
	"github.com/google/go-cmp/cmp/cmpopts"
	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hclsyntax"
	hcljson "github.com/hashicorp/hcl/v2/json"
	"github.com/zclconf/go-cty/cty"
)

// ---- the canonical tree ----

type kind int

const (
	kNull kind = iota
	kBool
	kNumber
	kString
	kArray
	kObject
	kExpr // a string that stands for a non-literal expression
)

type node struct {
	kind    kind
	b       bool
	num     *big.Float
	str     string
	items   []*node
	keys    []string
	members map[string]*node
	keyExpr map[string]hclsyntax.Expression // keys that stand for expressions
	expr    hclsyntax.Expression            // kExpr: the native expression
	body    *hclsyntax.Body                 // a block's body object
}

func newObject() *node { return &node{kind: kObject, members: map[string]*node{}} }

func (n *node) set(key string, v *node) {
	if _, ok := n.members[key]; !ok {
		n.keys = append(n.keys, key)
	}
	n.members[key] = v
}

type treeError struct {
	rng     hcl.Range
	summary string
}

func (e *treeError) Error() string { return e.summary }

// escapeTemplate writes a literal string as template text.
func escapeTemplate(s string) string {
	s = strings.ReplaceAll(s, "${", "$${")
	return strings.ReplaceAll(s, "%{", "%%{")
}

func fromValue(v cty.Value) (*node, error) {
	if v.IsNull() {
		return &node{kind: kNull}, nil
	}
	if !v.IsKnown() {
		return nil, fmt.Errorf("unknown value")
	}
	switch {
	case v.Type() == cty.Bool:
		return &node{kind: kBool, b: v.True()}, nil
	case v.Type() == cty.Number:
		return &node{kind: kNumber, num: v.AsBigFloat()}, nil
	case v.Type() == cty.String:
		return &node{kind: kString, str: escapeTemplate(v.AsString())}, nil
	}
	return nil, fmt.Errorf("literal of type %s", v.Type().FriendlyName())
}

func isLiteralTemplate(t *hclsyntax.TemplateExpr) bool {
	for _, p := range t.Parts {
		if _, ok := p.(*hclsyntax.LiteralValueExpr); !ok {
			return false
		}
	}
	return true
}

func fromExpr(e hclsyntax.Expression) (*node, error) {
	switch x := e.(type) {
	case *hclsyntax.LiteralValueExpr:
		return fromValue(x.Val)
	case *hclsyntax.TemplateExpr:
		if isLiteralTemplate(x) {
			v, diags := x.Value(nil)
			if diags.HasErrors() {
				return nil, fmt.Errorf("%s", diags.Error())
			}
			return fromValue(v)
		}
	case *hclsyntax.UnaryOpExpr:
		// A negated number literal is the negative number, as the JSON syntax writes it.
		if lit, ok := x.Val.(*hclsyntax.LiteralValueExpr); ok && x.Op == hclsyntax.OpNegate && lit.Val.Type() == cty.Number && lit.Val.IsKnown() && !lit.Val.IsNull() {
			return &node{kind: kNumber, num: new(big.Float).Neg(lit.Val.AsBigFloat())}, nil
		}
	case *hclsyntax.TupleConsExpr:
		n := &node{kind: kArray}
		for _, item := range x.Exprs {
			c, err := fromExpr(item)
			if err != nil {
				return nil, err
			}
			n.items = append(n.items, c)
		}
		return n, nil
	case *hclsyntax.ObjectConsExpr:
		n := newObject()
		for i, item := range x.Items {
			key, keyExpr, err := objectKey(item.KeyExpr)
			if err != nil {
				return nil, err
			}
			if keyExpr != nil {
				key = "\x00expr" + strconv.Itoa(i)
				if n.keyExpr == nil {
					n.keyExpr = map[string]hclsyntax.Expression{}
				}
				n.keyExpr[key] = keyExpr
			}
			if _, dup := n.members[key]; dup {
				return nil, &treeError{item.KeyExpr.Range(), "duplicate object key " + strconv.Quote(key)}
			}
			c, err := fromExpr(item.ValueExpr)
			if err != nil {
				return nil, err
			}
			n.set(key, c)
		}
		return n, nil
	}
	return &node{kind: kExpr, expr: e}, nil
}

// objectKey: a bare name or a literal string is its text; anything else stands for itself as a
// template (a parenthesised one without its parentheses).
func objectKey(e hclsyntax.Expression) (string, hclsyntax.Expression, error) {
	k, ok := e.(*hclsyntax.ObjectConsKeyExpr)
	if !ok {
		return "", nil, fmt.Errorf("object key of type %T", e)
	}
	if !k.ForceNonLiteral {
		if name := hcl.ExprAsKeyword(k.Wrapped); name != "" {
			return name, nil, nil
		}
	}
	n, err := fromExpr(k.Wrapped)
	if err != nil {
		return "", nil, err
	}
	if n.kind == kString {
		return n.str, nil, nil
	}
	w := k.Wrapped
	if p, ok := w.(*hclsyntax.ParenthesesExpr); ok {
		w = p.Expression
	}
	return "", w, nil
}

type member struct {
	start int
	name  string
	attr  *hclsyntax.Attribute
	block *hclsyntax.Block
}

func fromBody(b *hclsyntax.Body) (*node, error) {
	var members []member
	for name, a := range b.Attributes {
		members = append(members, member{a.SrcRange.Start.Byte, name, a, nil})
	}
	for _, bl := range b.Blocks {
		members = append(members, member{bl.TypeRange.Start.Byte, bl.Type, nil, bl})
	}
	sort.SliceStable(members, func(i, j int) bool { return members[i].start < members[j].start })
	out := newObject()
	labels := map[string]int{}
	for _, m := range members {
		if m.attr != nil {
			v, err := fromExpr(m.attr.Expr)
			if err != nil {
				return nil, err
			}
			out.set(m.name, v)
			continue
		}
		bl := m.block
		if a, isAttr := b.Attributes[bl.Type]; isAttr {
			r := bl.TypeRange
			if a.SrcRange.Start.Byte > r.Start.Byte {
				r = a.NameRange
			}
			return nil, &treeError{r, "attribute and block share the name " + strconv.Quote(bl.Type)}
		}
		if n, seen := labels[bl.Type]; seen && n != len(bl.Labels) {
			return nil, &treeError{bl.TypeRange, "block type " + strconv.Quote(bl.Type) + " with different numbers of labels"}
		}
		labels[bl.Type] = len(bl.Labels)
		body, err := fromBody(bl.Body)
		if err != nil {
			return nil, err
		}
		body.body = bl.Body
		path := append([]string{bl.Type}, bl.Labels...)
		at := out
		for _, key := range path[:len(path)-1] {
			next, ok := at.members[key]
			if !ok {
				next = newObject()
				at.set(key, next)
			}
			at = next
		}
		last := path[len(path)-1]
		switch prev, ok := at.members[last]; {
		case !ok:
			at.set(last, body)
		case prev.kind == kArray:
			prev.items = append(prev.items, body)
		default:
			at.members[last] = &node{kind: kArray, items: []*node{prev, body}}
		}
	}
	return out, nil
}

func (n *node) write(b *bytes.Buffer) {
	switch n.kind {
	case kNull:
		b.WriteString("null")
	case kBool:
		b.WriteString(strconv.FormatBool(n.b))
	case kNumber:
		b.WriteString(n.num.Text('g', -1))
	case kString:
		q, _ := json.Marshal(n.str)
		b.Write(q)
	case kExpr:
		q, _ := json.Marshal("<expression " + fmt.Sprintf("%T", n.expr) + ">")
		b.Write(q)
	case kArray:
		b.WriteByte('[')
		for i, c := range n.items {
			if i > 0 {
				b.WriteByte(',')
			}
			c.write(b)
		}
		b.WriteByte(']')
	case kObject:
		b.WriteByte('{')
		for i, k := range n.keys {
			if i > 0 {
				b.WriteByte(',')
			}
			q, _ := json.Marshal(k)
			b.Write(q)
			b.WriteByte(':')
			n.members[k].write(b)
		}
		b.WriteByte('}')
	}
}

// ---- reading the plug-in's tree ----

type jsonNode struct {
	kind  kind
	b     bool
	num   string
	str   string
	items []*jsonNode
	keys  []string
	vals  []*jsonNode
}

func readJSON(d *json.Decoder) (*jsonNode, error) {
	t, err := d.Token()
	if err != nil {
		return nil, err
	}
	switch v := t.(type) {
	case nil:
		return &jsonNode{kind: kNull}, nil
	case bool:
		return &jsonNode{kind: kBool, b: v}, nil
	case json.Number:
		return &jsonNode{kind: kNumber, num: string(v)}, nil
	case string:
		return &jsonNode{kind: kString, str: v}, nil
	case json.Delim:
		if v == '[' {
			n := &jsonNode{kind: kArray}
			for d.More() {
				c, err := readJSON(d)
				if err != nil {
					return nil, err
				}
				n.items = append(n.items, c)
			}
			_, err := d.Token()
			return n, err
		}
		n := &jsonNode{kind: kObject}
		for d.More() {
			k, err := d.Token()
			if err != nil {
				return nil, err
			}
			c, err := readJSON(d)
			if err != nil {
				return nil, err
			}
			n.keys = append(n.keys, k.(string))
			n.vals = append(n.vals, c)
		}
		_, err := d.Token()
		return n, err
	}
	return nil, fmt.Errorf("unexpected token %v", t)
}

var kindNames = map[kind]string{kNull: "null", kBool: "a boolean", kNumber: "a number", kString: "a string",
	kArray: "an array", kObject: "an object", kExpr: "an expression"}

// compare: the canonical node want against the plug-in's got, at pointer.
func compare(want *node, got *jsonNode, pointer string) string {
	if want.kind == kExpr {
		if got.kind != kString {
			return pointer + ": " + kindNames[got.kind] + " where an expression's string should be"
		}
		return compareExpr(want.expr, got.str, pointer)
	}
	if want.kind != got.kind {
		return pointer + ": " + kindNames[got.kind] + " where " + kindNames[want.kind] + " should be"
	}
	switch want.kind {
	case kBool:
		if want.b != got.b {
			return pointer + ": " + strconv.FormatBool(got.b)
		}
	case kNumber:
		f, _, err := big.ParseFloat(got.num, 10, 512, big.ToNearestEven)
		if err != nil || f.Cmp(want.num) != 0 {
			return pointer + ": number " + got.num + " where " + want.num.Text('g', -1) + " should be"
		}
	case kString:
		if want.str != got.str {
			return fmt.Sprintf("%s: string %q where %q should be", pointer, got.str, want.str)
		}
	case kArray:
		if len(want.items) != len(got.items) {
			return fmt.Sprintf("%s: %d elements where %d should be", pointer, len(got.items), len(want.items))
		}
		for i := range want.items {
			if d := compare(want.items[i], got.items[i], pointer+"/"+strconv.Itoa(i)); d != "" {
				return d
			}
		}
	case kObject:
		if len(want.keys) != len(got.keys) {
			return fmt.Sprintf("%s: keys %q where %q should be", pointer, got.keys, want.keys)
		}
		for i, k := range want.keys {
			if e, ok := want.keyExpr[k]; ok {
				if d := compareExpr(e, got.keys[i], pointer+" key "+strconv.Quote(got.keys[i])); d != "" {
					return d
				}
			} else if got.keys[i] != k {
				return fmt.Sprintf("%s: keys %q where %q should be", pointer, got.keys, want.keys)
			}
			if d := compare(want.members[k], got.vals[i], pointer+"/"+k); d != "" {
				return d
			}
		}
	}
	return ""
}

// The expression a string stands for, read as the JSON syntax reads it (a template, one whole
// interpolation unwrapped), against the native one with ranges ignored.
var exprOptions = cmp.Options{
	cmpopts.IgnoreTypes(hcl.Range{}, hcl.Pos{}),
	cmp.Comparer(func(a, b cty.Value) bool { return a.RawEquals(b) }),
	cmp.Comparer(func(a, b *hclsyntax.Operation) bool { return a == b }),
	cmp.Exporter(func(reflect.Type) bool { return true }),
	cmp.Transformer("literalParts", mergeLiterals),
}

// Adjacent literal parts of a template, merged, and empty ones dropped: the native parser splits
// heredocs per line.
func mergeLiterals(t *hclsyntax.TemplateExpr) *hclsyntax.TemplateExpr {
	if t == nil {
		return nil
	}
	out := &hclsyntax.TemplateExpr{}
	for _, p := range t.Parts {
		if lit, ok := p.(*hclsyntax.LiteralValueExpr); ok && lit.Val.RawEquals(cty.StringVal("")) {
			continue
		}
		if lit, ok := p.(*hclsyntax.LiteralValueExpr); ok && lit.Val.Type() == cty.String && len(out.Parts) > 0 {
			if prev, ok := out.Parts[len(out.Parts)-1].(*hclsyntax.LiteralValueExpr); ok && prev.Val.Type() == cty.String {
				out.Parts[len(out.Parts)-1] = &hclsyntax.LiteralValueExpr{Val: cty.StringVal(prev.Val.AsString() + lit.Val.AsString())}
				continue
			}
		}
		out.Parts = append(out.Parts, p)
	}
	return out
}

func compareExpr(native hclsyntax.Expression, text string, pointer string) string {
	got, diags := hclsyntax.ParseTemplate([]byte(text), "tree.json", hcl.InitialPos)
	if diags.HasErrors() {
		return fmt.Sprintf("%s: %q does not read as a template: %s", pointer, text, diags.Error())
	}
	switch native.(type) {
	case *hclsyntax.TemplateExpr, *hclsyntax.TemplateWrapExpr:
	default:
		if w, ok := got.(*hclsyntax.TemplateWrapExpr); ok {
			got = w.Wrapped
		}
	}
	if d := cmp.Diff(native, got, exprOptions); d != "" {
		d = strings.Join(strings.Fields(d), " ")
		if len(d) > 400 {
			d = d[:400] + "..."
		}
		return fmt.Sprintf("%s: %q stands for another expression: %s", pointer, text, d)
	}
	return ""
}

// ---- the JSON-syntax reading ----

func traversalText(t hcl.Traversal) string {
	var b strings.Builder
	for _, step := range t {
		switch s := step.(type) {
		case hcl.TraverseRoot:
			b.WriteString(s.Name)
		case hcl.TraverseAttr:
			b.WriteString("." + s.Name)
		case hcl.TraverseIndex:
			b.WriteString("[" + s.Key.GoString() + "]")
		case hcl.TraverseSplat:
			b.WriteString("[*]")
		}
	}
	return b.String()
}

func variables(vs []hcl.Traversal) []string {
	out := []string{}
	for _, v := range vs {
		out = append(out, traversalText(v))
	}
	sort.Strings(out)
	return out
}

func schemaOf(b *hclsyntax.Body) *hcl.BodySchema {
	s := &hcl.BodySchema{}
	for name := range b.Attributes {
		s.Attributes = append(s.Attributes, hcl.AttributeSchema{Name: name})
	}
	seen := map[string]bool{}
	for _, bl := range b.Blocks {
		if seen[bl.Type] {
			continue
		}
		seen[bl.Type] = true
		h := hcl.BlockHeaderSchema{Type: bl.Type}
		for i := range bl.Labels {
			h.LabelNames = append(h.LabelNames, "l"+strconv.Itoa(i))
		}
		s.Blocks = append(s.Blocks, h)
	}
	return s
}

func blockKey(typ string, labels []string) string { return typ + "\x00" + strings.Join(labels, "\x00") }

func readBack(native *hclsyntax.Body, body hcl.Body, where string) string {
	content, diags := body.Content(schemaOf(native))
	if diags.HasErrors() {
		return where + ": " + diags.Error()
	}
	names := []string{}
	for name := range native.Attributes {
		names = append(names, name)
	}
	sort.Strings(names)
	for _, name := range names {
		a := native.Attributes[name]
		j, ok := content.Attributes[name]
		if !ok {
			return where + ": attribute " + strconv.Quote(name) + " missing"
		}
		nv, jv := variables(a.Expr.Variables()), variables(j.Expr.Variables())
		if strings.Join(nv, " ") != strings.Join(jv, " ") {
			return fmt.Sprintf("%s: attribute %q refers to %q where %q should be", where, name, jv, nv)
		}
		if len(nv) > 0 {
			continue
		}
		// An empty context, not none: without one the JSON syntax takes strings literally.
		want, wd := a.Expr.Value(&hcl.EvalContext{})
		got, gd := j.Expr.Value(&hcl.EvalContext{})
		if wd.HasErrors() {
			if !gd.HasErrors() {
				return fmt.Sprintf("%s: attribute %q has a value where the native one has none", where, name)
			}
			continue
		}
		if gd.HasErrors() {
			return fmt.Sprintf("%s: attribute %q: %s", where, name, gd.Error())
		}
		if !want.RawEquals(got) && !(want.Type().Equals(cty.Number) && got.Type().Equals(cty.Number) && want.Equals(got).True()) {
			return fmt.Sprintf("%s: attribute %q is %#v where %#v should be", where, name, got, want)
		}
	}
	byKey := map[string][]*hcl.Block{}
	for _, bl := range content.Blocks {
		k := blockKey(bl.Type, bl.Labels)
		byKey[k] = append(byKey[k], bl)
	}
	used := map[string]int{}
	for _, bl := range native.Blocks {
		k := blockKey(bl.Type, bl.Labels)
		i := used[k]
		used[k]++
		if i >= len(byKey[k]) {
			return fmt.Sprintf("%s: block %s %q missing", where, bl.Type, bl.Labels)
		}
		if d := readBack(bl.Body, byKey[k][i].Body, where+"/"+bl.Type+strings.Join(bl.Labels, "/")); d != "" {
			return d
		}
	}
	if len(content.Blocks) != len(native.Blocks) {
		return fmt.Sprintf("%s: %d blocks where %d should be", where, len(content.Blocks), len(native.Blocks))
	}
	return ""
}

// ---- requests ----

func parseNative(src []byte) (*hclsyntax.Body, *node, hcl.Diagnostics) {
	f, diags := hclsyntax.ParseConfig(src, "input.tf", hcl.InitialPos)
	if diags.HasErrors() {
		return nil, nil, diags
	}
	body := f.Body.(*hclsyntax.Body)
	tree, err := fromBody(body)
	if err != nil {
		d := &hcl.Diagnostic{Severity: hcl.DiagError, Summary: err.Error()}
		if te, ok := err.(*treeError); ok {
			d.Subject = &te.rng
		}
		return nil, nil, hcl.Diagnostics{d}
	}
	return body, tree, nil
}

func diagnosticLines(diags hcl.Diagnostics) string {
	var b strings.Builder
	for _, d := range diags {
		if d.Severity != hcl.DiagError {
			continue
		}
		r := hcl.Range{}
		if d.Subject != nil {
			r = *d.Subject
		}
		fmt.Fprintf(&b, "%d:%d:%d-%d:%d:%d %s\n", r.Start.Byte, r.Start.Line, r.Start.Column, r.End.Byte, r.End.Line,
			r.End.Column, d.Summary)
	}
	return b.String()
}

func answerTree(src []byte) string {
	_, tree, diags := parseNative(src)
	if diags != nil {
		return "diagnostics\n" + diagnosticLines(diags)
	}
	var b bytes.Buffer
	tree.write(&b)
	return "tree\n" + b.String()
}

func answerCheck(src, ours []byte) string {
	body, tree, diags := parseNative(src)
	halted := strings.TrimSpace(string(ours)) == "null"
	switch {
	case diags != nil && halted:
		return "both refuse"
	case diags != nil:
		return "the reference refuses what the guest reads: " + strings.TrimSpace(diagnosticLines(diags))
	case halted:
		return "the guest refuses what the reference reads"
	}
	d := json.NewDecoder(bytes.NewReader(ours))
	d.UseNumber()
	got, err := readJSON(d)
	if err != nil {
		return "the tree is not JSON: " + err.Error()
	}
	if diff := compare(tree, got, ""); diff != "" {
		return "differs at " + diff
	}
	f, jdiags := hcljson.Parse(ours, "tree.json")
	if jdiags.HasErrors() {
		return "the JSON syntax does not read the tree: " + jdiags.Error()
	}
	if diff := readBack(body, f.Body, ""); diff != "" {
		return "the JSON-syntax reading differs at " + diff
	}
	return "same"
}

func answerTime(src []byte) string {
	best := time.Duration(1 << 62)
	for i := 0; i < 5; i++ {
		start := time.Now()
		if _, diags := hclsyntax.ParseConfig(src, "input.tf", hcl.InitialPos); diags.HasErrors() {
			return "error: " + diags.Error()
		}
		if d := time.Since(start); d < best {
			best = d
		}
	}
	return strconv.FormatFloat(best.Seconds(), 'g', -1, 64)
}

func answer(mode string, bodies [][]byte) (out string) {
	defer func() {
		if r := recover(); r != nil {
			out = fmt.Sprintf("panic: %v", r)
		}
	}()
	switch mode {
	case "tree":
		return answerTree(bodies[0])
	case "check":
		return answerCheck(bodies[0], bodies[1])
	case "time":
		return answerTime(bodies[0])
	}
	return "unknown mode " + mode
}

func main() {
	in := bufio.NewReader(os.Stdin)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for {
		header, err := in.ReadString('\n')
		if err == io.EOF && header == "" {
			return
		}
		if err != nil {
			fmt.Fprintln(os.Stderr, "hcl oracle:", err)
			os.Exit(2)
		}
		fields := strings.Fields(header)
		if len(fields) < 2 {
			fmt.Fprintln(os.Stderr, "hcl oracle: bad header", strconv.Quote(header))
			os.Exit(2)
		}
		var bodies [][]byte
		for _, f := range fields[1:] {
			n, err := strconv.Atoi(f)
			if err != nil {
				fmt.Fprintln(os.Stderr, "hcl oracle: bad length", f)
				os.Exit(2)
			}
			body := make([]byte, n)
			if _, err := io.ReadFull(in, body); err != nil {
				fmt.Fprintln(os.Stderr, "hcl oracle:", err)
				os.Exit(2)
			}
			bodies = append(bodies, body)
		}
		a := answer(fields[0], bodies)
		fmt.Fprintf(out, "%d\n%s", len(a), a)
	}
}
