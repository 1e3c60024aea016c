// Command fmt is the reference for Vorlane's Go-style formatting: it reads one case per line
// from standard input and prints, per case, the hexadecimal bytes of what Go's fmt makes of it.
//
// A case is a mode, a format (except for the print modes) and typed arguments, separated by
// spaces:
//
//	f "%5.2f|%q" f64:3.14159 "a\tb"
//
// Modes: f Sprintf, e Errorf (its text), p Sprint, l Sprintln. Quoted texts know the escapes
// \\ \" \n \t \r and \xNN. Arguments:
//
//	nil                      untyped nil
//	true false               bool
//	i:N i8:N ... u64:N       int, int8 ... uint64 (u:N is uint)
//	f64:X f32:X              float64, float32 (X as strconv.ParseFloat reads it)
//	"..."  b"..."            string, []byte
//	e"..." enil              an error of type *main.Err, a nil error
//	S"..."                   main.Str, a Stringer over a string
//	(list T item...)         []T, T one of any string int int32 error float64 bool
//	(map K V key value...)   map[K]V
//	(T name other)           main.T{Name: name, Other: other}
package main

import (
	"bufio"
	"encoding/hex"
	"errors"
	"fmt"
	"os"
	"reflect"
	"strconv"
	"strings"
)

type T struct {
	Name  interface{}
	Other interface{}
}

type Str string

func (s Str) String() string { return "<" + string(s) + ">" }

type Err struct{ s string }

func (e *Err) Error() string { return e.s }

type parser struct {
	s   string
	pos int
}

func (p *parser) skipSpace() {
	for p.pos < len(p.s) && p.s[p.pos] == ' ' {
		p.pos++
	}
}

func (p *parser) quoted() (string, error) {
	if p.pos >= len(p.s) || p.s[p.pos] != '"' {
		return "", errors.New("want a quoted text")
	}
	p.pos++
	var b strings.Builder
	for p.pos < len(p.s) {
		c := p.s[p.pos]
		p.pos++
		switch c {
		case '"':
			return b.String(), nil
		case '\\':
			if p.pos >= len(p.s) {
				return "", errors.New("cut escape")
			}
			e := p.s[p.pos]
			p.pos++
			switch e {
			case 'n':
				b.WriteByte('\n')
			case 't':
				b.WriteByte('\t')
			case 'r':
				b.WriteByte('\r')
			case 'x':
				if p.pos+2 > len(p.s) {
					return "", errors.New("cut \\x")
				}
				v, err := strconv.ParseUint(p.s[p.pos:p.pos+2], 16, 8)
				if err != nil {
					return "", err
				}
				b.WriteByte(byte(v))
				p.pos += 2
			default:
				b.WriteByte(e)
			}
		default:
			b.WriteByte(c)
		}
	}
	return "", errors.New("unterminated text")
}

func (p *parser) word() string {
	start := p.pos
	for p.pos < len(p.s) && p.s[p.pos] != ' ' && p.s[p.pos] != ')' {
		p.pos++
	}
	return p.s[start:p.pos]
}

func goType(name string) (reflect.Type, error) {
	switch name {
	case "any":
		return reflect.TypeOf((*interface{})(nil)).Elem(), nil
	case "error":
		return reflect.TypeOf((*error)(nil)).Elem(), nil
	case "string":
		return reflect.TypeOf(""), nil
	case "int":
		return reflect.TypeOf(0), nil
	case "int32":
		return reflect.TypeOf(int32(0)), nil
	case "float64":
		return reflect.TypeOf(0.0), nil
	case "bool":
		return reflect.TypeOf(false), nil
	}
	return nil, fmt.Errorf("unknown type %q", name)
}

func convert(v interface{}, t reflect.Type) reflect.Value {
	if v == nil {
		return reflect.Zero(t)
	}
	return reflect.ValueOf(v).Convert(t)
}

func (p *parser) value() (interface{}, error) {
	p.skipSpace()
	if p.pos >= len(p.s) {
		return nil, errors.New("want a value")
	}
	switch c := p.s[p.pos]; {
	case c == '"':
		return p.quoted()
	case c == '(':
		p.pos++
		return p.compound()
	case (c == 'b' || c == 'e' || c == 'S') && p.pos+1 < len(p.s) && p.s[p.pos+1] == '"':
		p.pos++
		s, err := p.quoted()
		if err != nil {
			return nil, err
		}
		switch c {
		case 'b':
			return []byte(s), nil
		case 'e':
			return &Err{s}, nil
		default:
			return Str(s), nil
		}
	}
	w := p.word()
	switch w {
	case "nil", "enil":
		return nil, nil
	case "true":
		return true, nil
	case "false":
		return false, nil
	}
	kind, num, ok := strings.Cut(w, ":")
	if !ok {
		return nil, fmt.Errorf("bad value %q", w)
	}
	if kind == "f64" || kind == "f32" {
		bits := 64
		if kind == "f32" {
			bits = 32
		}
		f, err := strconv.ParseFloat(num, bits)
		if err != nil {
			return nil, err
		}
		if bits == 32 {
			return float32(f), nil
		}
		return f, nil
	}
	if strings.HasPrefix(kind, "u") {
		u, err := strconv.ParseUint(num, 0, 64)
		if err != nil {
			return nil, err
		}
		switch kind {
		case "u":
			return uint(u), nil
		case "u8":
			return uint8(u), nil
		case "u16":
			return uint16(u), nil
		case "u32":
			return uint32(u), nil
		case "u64":
			return u, nil
		}
	}
	i, err := strconv.ParseInt(num, 0, 64)
	if err != nil {
		return nil, err
	}
	switch kind {
	case "i":
		return int(i), nil
	case "i8":
		return int8(i), nil
	case "i16":
		return int16(i), nil
	case "i32":
		return int32(i), nil
	case "i64":
		return i, nil
	}
	return nil, fmt.Errorf("bad kind %q", kind)
}

// items reads values up to the closing parenthesis.
func (p *parser) items() ([]interface{}, error) {
	var out []interface{}
	for {
		p.skipSpace()
		if p.pos < len(p.s) && p.s[p.pos] == ')' {
			p.pos++
			return out, nil
		}
		v, err := p.value()
		if err != nil {
			return nil, err
		}
		out = append(out, v)
	}
}

func (p *parser) compound() (interface{}, error) {
	p.skipSpace()
	head := p.word()
	switch head {
	case "list":
		p.skipSpace()
		et, err := goType(p.word())
		if err != nil {
			return nil, err
		}
		items, err := p.items()
		if err != nil {
			return nil, err
		}
		list := reflect.MakeSlice(reflect.SliceOf(et), 0, len(items))
		for _, it := range items {
			list = reflect.Append(list, convert(it, et))
		}
		return list.Interface(), nil
	case "map":
		p.skipSpace()
		kt, err := goType(p.word())
		if err != nil {
			return nil, err
		}
		p.skipSpace()
		vt, err := goType(p.word())
		if err != nil {
			return nil, err
		}
		items, err := p.items()
		if err != nil {
			return nil, err
		}
		m := reflect.MakeMap(reflect.MapOf(kt, vt))
		for i := 0; i+1 < len(items); i += 2 {
			m.SetMapIndex(convert(items[i], kt), convert(items[i+1], vt))
		}
		return m.Interface(), nil
	case "T":
		items, err := p.items()
		if err != nil {
			return nil, err
		}
		if len(items) != 2 {
			return nil, errors.New("T wants two fields")
		}
		return T{items[0], items[1]}, nil
	}
	return nil, fmt.Errorf("unknown compound %q", head)
}

func run(line string) (string, error) {
	p := &parser{s: line}
	mode := p.word()
	var format string
	if mode == "f" || mode == "e" {
		p.skipSpace()
		var err error
		if format, err = p.quoted(); err != nil {
			return "", err
		}
	}
	var args []interface{}
	for {
		p.skipSpace()
		if p.pos >= len(p.s) {
			break
		}
		v, err := p.value()
		if err != nil {
			return "", err
		}
		args = append(args, v)
	}
	switch mode {
	case "f":
		return fmt.Sprintf(format, args...), nil
	case "e":
		return fmt.Errorf(format, args...).Error(), nil
	case "p":
		return fmt.Sprint(args...), nil
	case "l":
		return fmt.Sprintln(args...), nil
	}
	return "", fmt.Errorf("unknown mode %q", mode)
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<20)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		got, err := run(in.Text())
		if err != nil {
			fmt.Fprintf(out, "ERR %v\n", err)
			continue
		}
		fmt.Fprintf(out, "%s\n", hex.EncodeToString([]byte(got)))
	}
}
