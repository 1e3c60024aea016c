#!/usr/bin/python3
# Writes cases.jsonl, the differential corpus of the template engine: one request per line for the
# Go oracle (tools/oracles/template -batch) and for ours. Rerun after editing the lists below.
import json

D = {"a": 1, "b": "two", "c": [1, 2, 3], "d": {"x": "X", "y": None, "z": [{"n": "p"}, {"n": "q"}]},
     "e": [], "f": {}, "g": None, "h": True, "i": 1.5, "j": "", "k": 0, "s": ["b", "a", "c"],
     "m": {"b": 2, "a": 1, "c": 3}, "u": "héllo <&>'\"", "big": 9007199254740993, "neg": -3,
     "nested": {"l1": {"l2": {"l3": "deep"}}}, "list2": [[1, 2], [3, 4]], "zero": 0.0, "t": "true"}

cases = []
def add(template, data=D, **kw):
    c = {"template": template, "data": data}
    c.update(kw)
    cases.append(c)

# Text, actions, comments, trimming, raw strings, literals.
for t in ["plain text", "", "{{/* a comment */}}x", "a {{- /* c */ -}} b", "a  {{- 1 -}}  b", "a {{- 1}} b",
          "a {{1 -}} b", "{{- 3}}", "{{3 -}}", "x\n  {{- \"y\" -}}\n  z", "{{`raw\nstr`}}", "{{\"q\\t\\u00e9\"}}",
          "{{'a'}}", "{{'\\n'}}", "{{'\\u00e9'}}", "{{1}} {{-2}} {{+3}} {{0x1F}} {{0o17}} {{0b101}} {{1_000}}",
          "{{1.5}} {{1e3}} {{.5}} {{-0}} {{0x1p3}} {{1E-2}}", "{{true}} {{false}}", "{{print nil}}",
          "{{9223372036854775807}}", "{{print 9223372036854775808}}", "{{18446744073709551616}}",
          "{{.}}", "{{.a}} {{.b}} {{.c}} {{.d}} {{.e}} {{.f}} {{.g}} {{.h}} {{.i}} {{.j}} {{.k}}",
          "{{.missing}}", "{{.d.x}} {{.d.y}} {{.d.missing}}", "{{.nested.l1.l2.l3}}", "{{.big}} {{.neg}} {{.zero}}",
          "{{.d.z}}", "{{.m}}", "{{.list2}}", "{{ .a }}{{.b}}", "{{$}}", "{{$.a}}", "{{(.d).x}}", "{{(.d.z)}}",
          "{{.a | print}}", "{{.a | printf \"%d-%s\" 5}}", "{{\"x\" | printf \"%s|%s\" \"y\"}}",
          "{{$x := 1}}{{$x}}", "{{$x := .d}}{{$x.x}}", "{{$x := 1}}{{$x = 2}}{{$x}}",
          "{{$x := 1}}{{if true}}{{$x = 3}}{{end}}{{$x}}", "{{$x := 1}}{{if true}}{{$x := 3}}{{$x}}{{end}}{{$x}}",
          "{{with $x := .d}}{{$x.x}}{{end}}", "{{$x, $y := 1}}", "{{.g.x}}", "{{.missing.x}}", "{{(.g).x}}",
          "{{.a.x}}", "{{.b.x}}", "{{.c.x}}", "{{$.missing}}", "{{$x := .missing}}{{$x.y}}",
          "{{.a 1}}", "{{.d.x 1}}", "{{1 2}}", "{{nil}}", "{{\"a\" 2}}", "{{. 2}}", "{{$ 2}}",
          "{{(1) 2}}", "{{print (1) 2}}", "{{(print 1).x}}", "{{(.d).x.y}}", "{{(nil).x}}",
          "a{{\"\"}}b", "{{\"%\"}}{{printf \"%%\"}}", "{{.u}}", "{{.t}}"]:
    add(t)

# Control structures.
for t in ["{{if .a}}y{{end}}", "{{if .k}}y{{else}}n{{end}}", "{{if .e}}y{{else if .f}}f{{else if .a}}a{{end}}",
          "{{if .g}}y{{else}}n{{end}}", "{{if .missing}}y{{else}}n{{end}}", "{{if .j}}y{{else}}n{{end}}",
          "{{if .zero}}y{{else}}n{{end}}", "{{if .d}}{{.x}}{{end}}", "{{with .d}}{{.x}}{{end}}",
          "{{with .missing}}y{{else}}{{.a}}{{end}}", "{{with .e}}y{{else}}empty{{end}}",
          "{{with $x := .d.z}}{{len $x}}{{end}}", "{{range .c}}[{{.}}]{{end}}", "{{range $i, $v := .c}}{{$i}}={{$v}};{{end}}",
          "{{range $v := .s}}{{$v}}{{end}}", "{{range .m}}{{.}}{{end}}", "{{range $k, $v := .m}}{{$k}}:{{$v}} {{end}}",
          "{{range .e}}x{{else}}none{{end}}", "{{range .f}}x{{else}}none{{end}}", "{{range .missing}}x{{else}}none{{end}}",
          "{{range .g}}x{{else}}none{{end}}", "{{range .a}}x{{end}}", "{{range .b}}x{{end}}",
          "{{range .d.z}}{{.n}}{{end}}", "{{range $i, $e := .d.z}}{{$i}}{{$e.n}}{{end}}",
          "{{range .c}}{{if eq . 2}}{{break}}{{end}}{{.}}{{end}}", "{{range .c}}{{if eq . 2}}{{continue}}{{end}}{{.}}{{end}}",
          "{{range .list2}}{{range .}}{{.}}{{end}};{{end}}", "{{range .c}}{{$.a}}{{end}}",
          "{{range $i, $v := .c}}{{end}}{{$i}}", "{{range .c}}{{$x := .}}{{end}}{{$x}}",
          "{{range $x := .c}}{{$x}}{{end}}", "{{$x := 0}}{{range .c}}{{$x = .}}{{end}}{{$x}}",
          "{{range .d}}{{.}}|{{end}}", "{{range .h}}{{end}}", "{{range .i}}{{end}}",
          "{{if}}{{end}}", "{{range}}{{end}}", "{{with}}{{end}}", "{{if .a}}", "{{if .a}}{{else}}", "{{end}}", "{{else}}",
          "{{if .a}}{{else}}{{else}}{{end}}", "{{range .c}}{{else if .a}}{{end}}", "{{break}}", "{{continue}}",
          "{{range .c}}{{break 1}}{{end}}", "{{range $i, $j, $k := .c}}{{end}}", "{{range $i, 3 := .c}}{{end}}",
          "{{with $i, $j := .c}}{{end}}", "{{range .c}}{{define \"x\"}}{{end}}{{end}}",
          "{{if .a}}a{{end}}{{if .a -}}\n  b\n{{- end}}"]:
    add(t)

# Templates, define, block.
add('{{define "T"}}<{{.}}>{{end}}{{template "T" .a}}{{template "T"}}')
add('{{template "missing"}}')
add('{{block "B" .b}}[{{.}}]{{end}}')
add('{{define "a"}}A{{end}}{{define "a"}}B{{end}}')
add('{{define "a"}}  {{end}}{{define "a"}}B{{end}}{{template "a"}}')
add('{{define "r"}}{{if .}}{{len .}}{{template "r" (slice . 1)}}{{end}}{{end}}{{template "r" .c}}')
add('{{define "inf"}}{{template "inf" .}}{{end}}{{template "inf" .}}')
add('{{define "v"}}{{$x}}{{end}}')
add('{{define "v"}}{{$}}{{end}}{{template "v" .a}}')
add('{{define "e"}}{{.nope.x}}{{end}}{{template "e" .g}}')
add('{{define "e"}}\n\n  {{index .c 10}}{{end}}{{template "e" .}}')
add('{{define}}{{end}}')
add('{{define "x" 3}}{{end}}')
add('{{define "x"}}')
add('{{template}}')
add('{{template "x" 1 2}}')
add('{{template .a}}')
add('main{{define "x"}}X{{end}}', extra=['{{define "y"}}Y{{template "x"}}{{end}}'], exec="y")
add('main', extra=['replaced'])
add('main', extra=['{{/* only a comment */}}'])
add('{{define "x"}}X{{end}}', exec="nope")

# Built-ins.
for t in ["{{and 1 0 2}} {{and 1 2}} {{and}} {{or 0 \"\" 3}} {{or 0 false}} {{or .missing .a}}",
          "{{and .a .missing.x}}", "{{and 0 .missing.x}}", "{{or 1 (index .c 99)}}", "{{or 0 (index .c 99)}}",
          "{{and 1 | print}}", "{{0 | and 1}}", "{{not 0}} {{not .a}} {{not .e}} {{not .missing}} {{not}}",
          "{{not 1 2}}", "{{len .c}} {{len .m}} {{len .b}} {{len .e}} {{len .u}}", "{{len .a}}", "{{len .g}}",
          "{{len .missing}}", "{{len nil}}", "{{len}}", "{{index .c 1}} {{index .m \"b\"}} {{index .list2 1 0}} {{index .b 0}}",
          "{{index .c}}", "{{index .c 3}}", "{{index .c -1}}", "{{index .c 10}}", "{{index .c \"x\"}}", "{{index .c nil}}",
          "{{index .c 1.5}}", "{{index .m 1}}", "{{index .m nil}}", "{{index .m \"zz\"}}", "{{index .a 1}}",
          "{{index .g 1}}", "{{index .missing 1}}", "{{index nil 1}}", "{{index .d \"y\" 1}}", "{{index .d.z 0 \"n\"}}",
          "{{index .b 5}}", "{{index .b 3}}", "{{index}}", "{{index .c .a}}", "{{index .c (len .s)}}",
          "{{slice .c 1}} {{slice .c 1 2}} {{slice .c}} {{slice .b 1 2}} {{slice .c 0 1 2}}", "{{slice .b 1 2 3}}",
          "{{slice .c 2 1}}", "{{slice .c 0 3}}", "{{slice .c 1 2 1}}", "{{slice .c 1 2 3 4}}",
          "{{slice .a 1}}", "{{slice .m 1}}", "{{slice nil}}", "{{slice .c -1}}", "{{slice .c .a}}", "{{slice .c 1 | len}}",
          "{{print 1 2 \"a\" \"b\" 3 .c .m nil .g}}", "{{println 1 \"a\" .missing}}", "{{print}}{{println}}",
          "{{printf \"%d %s %v %q %x %5.2f %t %T %T %T %T\" 1 \"s\" .c \"q\" 255 3.14159 true .a .c .m .g}}",
          "{{printf \"%v %v\" .missing .d.y}}", "{{printf \"%d\"}}", "{{printf \"%d\" \"x\"}}", "{{printf}}",
          "{{printf 1}}", "{{printf .a}}", "{{printf \"%s\" .d}}", "{{printf \"%v\" .big}}", "{{printf \"%6.3v|%-5d|%+d|%05d\" 3.14159 3 4 5}}",
          "{{html \"<a href='x'>&\\\"\\x00</a>\"}}", "{{html .u 1 .c}}", "{{html .missing}}", "{{html}}",
          "{{js \"<a href='x'>&\\\"=\\\\\\n\\t\\u2028é\"}}", "{{js .u}}", "{{js 1 2}}",
          "{{urlquery \"a b&c=d/é?~\"}}", "{{urlquery .c}}", "{{urlquery .missing}}",
          "{{eq 1 1}} {{eq 1 2}} {{eq 1 2 1}} {{eq \"a\" \"a\"}} {{eq .a 1}} {{eq .h true}} {{eq .i 1.5}}",
          "{{eq 1}}", "{{eq}}", "{{eq 1 \"a\"}}", "{{eq .a .i}}", "{{eq .missing .g}}", "{{eq .missing 1}}",
          "{{eq .c .c}}", "{{eq .m .m}}", "{{eq .c 1}}", "{{eq nil nil}}", "{{eq .g nil}}", "{{eq .e .c}}",
          "{{ne 1 2}} {{ne 1 1}} {{ne \"a\" \"b\"}}", "{{ne 1 \"a\"}}", "{{ne 1}}", "{{ne 1 2 3}}",
          "{{lt 1 2}} {{lt 2 1}} {{lt \"a\" \"b\"}} {{lt 1.5 2.5}} {{le 1 1}} {{le 2 1}} {{gt 2 1}} {{gt 1 1}} {{ge 1 1}} {{ge 0 1}}",
          "{{lt 1 1.5}}", "{{lt true false}}", "{{lt .c .c}}", "{{lt .missing 1}}", "{{lt 1 .missing}}", "{{lt 1}}",
          "{{le .c 1}}", "{{gt \"a\" 1}}", "{{ge nil 1}}", "{{lt .big 1}}", "{{le \"a\" \"a\"}}",
          "{{call .a}}", "{{call nil}}", "{{call .missing}}", "{{call}}"]:
    add(t)

# Functions: unknown, arity, types, pipeline feeds.
for t in ["{{nofunc}}", "{{nofunc 1}}", "{{.a | nofunc}}", "{{len 1 2}}", "{{html | len}}", "{{1 | len 2}}",
          "{{\"abc\" | len}}", "{{.c | len}}", "{{.c | index 1}}", "{{1 | index .c}}", "{{printf \"%s\" | len}}",
          "{{.a | .b}}", "{{.a | $}}", "{{.a | 1}}", "{{.a | nil}}", "{{.a | \"x\"}}", "{{.a | .}}",
          "{{print | print}}", "{{and | or}}", "{{(print 1)}}", "{{print (print 1 | print 2)}}"]:
    add(t)

# Lexer and parser errors.
for t in ["{{", "{{.a", "{{.a}", "{{\"abc}}", "{{`abc}}", "{{'a}}", "{{'ab'}}", "{{''}}", "{{.a.}}", "{{.a..b}}",
          "{{$}}{{$x}}", "{{$x}}", "{{$x := 1}}{{$y}}", "{{1x}}", "{{0x}}", "{{1..2}}", "{{3k}}", "{{.a$}}", "{{a$}}",
          "{{(}}", "{{)}}", "{{(.a}}", "{{.a)}}", "{{((1)}}", "{{@}}", "{{#}}", "{{€}}", "{{\"\\q\"}}", "{{/* x }}",
          "{{/* x */ }}", "{{/*x*/-}}", "{{ /* x */}}", "{{-/* x */}}", "{{|}}", "{{.a |}}", "{{| .a}}", "{{.a | | .b}}",
          "{{:=}}", "{{$x :}}", "{{$x = 1}}", "{{$x := }}", "{{1 := 2}}", "{{.a := 2}}", "{{else if}}",
          "\n\n{{if .a}}\nx", "{{if .a\n\n}}", "{{.a\n\n", "{{\"abc\n\"}}", "{{1 + 2}}", "{{true.x}}", "{{\"s\".x}}",
          "{{1.x}}", "{{nil.x}}", "{{..x}}", "{{.x.y.}}", "{{$.}}", "{{$x.}}", "{{,}}", "{{.a,.b}}", "{{$x, $y := 1}}",
          "{{1i}}", "{{1+2i}}", "{{print 1i}}", "{{0x1.8p1}}", "{{1e500}}", "{{'\\400'}}", "{{-}}", "{{- -}}",
          "{{-1}}", "{{- 1}}", "{{1 -}}", "{{1-}}", "{{ - 1}}", "{{.a|print}}", "{{.a|print|print}}"]:
    add(t)

# Missing keys under each option.
for mk in ["", "default", "zero", "error"]:
    for t in ["{{.missing}}", "{{.d.missing}}", "{{.missing.x}}", "{{.g}}", "{{print .missing}}", "{{.d.y}}",
              "{{index . \"missing\"}}", "{{with .missing}}y{{else}}n{{end}}", "{{range .missing}}{{else}}e{{end}}",
              "{{.missing | print}}", "{{$x := .missing}}{{$x}}", "{{html .missing}}", "{{len .missing}}",
              "{{if .missing}}y{{end}}", "{{.a.b}}", "{{$.nope}}", "{{.nested.l1.nope.x}}"]:
        add(t, missingkey=mk)
add("{{.x}}", data=None)
add("{{.x}}", data=None, missingkey="error")
add("{{.}}", data=None)
add("{{.x.y}}", data={"x": {}}, missingkey="zero")

# Delimiters.
for (l, r, t) in [("[[", "]]", "[[.a]] {{.a}} [[- .b -]] x"), ("<%", "%>", "<% .a %>"), ("(", ")", "(.a)"),
                  ("{%", "%}", "{%/* c */%}{%.a%}"), ("[[", "]]", "[[ .a ]"), ("$$", "$$", "$$.a$$"),
                  ("[[", "", "[[.a}}"), ("", "]]", "{{.a]]"), ("{", "}", "{.a}{.b}"), ("<<", ">>", "<< .a >>>"),
                  ("[[", "]]", "[[ define \"x\" ]]X[[ end ]][[ template \"x\" ]]"), ("<!--", "-->", "a <!-- .a --> b")]:
    add(t, left=l, right=r)

# More lexer and trimming corners.
for t in ["{{0x_1}}", "{{1_}}", "{{08}}", "{{0.}}", "{{-.5}}", "{{+}}", "{{'\\''}}", "{{\"\\x41\"}}", "{{.é}}",
          "{{print .a.b.c}}", "{{range $k, $v := .}}{{$k}}{{end}}", "{{template \"x\" | print}}", "{{1e}}", "{{0x1p}}",
          "{{0b102}}", "{{0o8}}", "{{1__0}}", "{{'ab}}", "{{'\\'}}", "{{\"\\\"}}", "{{`}}", "x {{- \t\n 1 \t\n -}} y",
          "x {{-1 -}} y", "x {{- -1}} y", "{{- /* a */ -}}", "{{/**/}}", "{{/* a */ }}", "a{{/* x\ny */}}b",
          "{{-/**/}}", "{{- /**/-}}", "{{ /**/ -}}", "{{-  /* c */  -}}", "{{.a -}}\r\n\tb", "\t {{- .a}}",
          "{{ .a }}{{- /* trailing */}}  end", "{{if .a -}} x {{- else -}} y {{- end}}", "{{\"{{\"}}", "{{\"}}\"}}",
          "{{- \"a\" -}}", "{{ print \"a\" -}} {{- print \"b\" }}", "{{$x:=1}}{{$x}}", "{{$x:= 1}}", "{{$x :=1}}{{$x}}",
          "{{$x=1}}", "{{$ := 1}}", "{{$x := 1}}{{$x := 2}}{{$x}}", "{{with $x := 1}}{{end}}{{$x}}", "{{.a.b.c.d}}",
          "{{ . | printf \"%T\" }}", "{{ $.d.z }}", "{{index $ \"a\"}}", "{{( .a )}}", "{{ ( print 1 ) }}",
          "{{\"a\" | printf \"%s-%s\" \"b\" | printf \"[%s]\"}}", "{{range $i, $e := .c}}{{if $i}},{{end}}{{$e}}{{end}}",
          "{{break}}{{range .c}}{{end}}", "{{range .c}}{{with .}}{{break}}{{end}}{{.}}{{end}}",
          "{{range .c}}{{if true}}{{continue}}{{end}}x{{else}}e{{end}}", "{{define \"t\"}}{{break}}{{end}}"]:
    add(t)
for (l, r, t) in [("{{", "}}", "{{- /* c */ -}}"), ("[[", "]]", "a [[- /* c */ -]] b"), ("[[", "]]", "[[/* c */ ]]"),
                  ("[[", "]]", "[[ \"]]\" ]]"), ("[", "]", "[.c][index .c 0]"), ("<", ">", "<.a><if .a>y<end>"),
                  ("{{{", "}}}", "{{{.a}}}{{.a}}"), ("--", "--", "--.a--"), ("[[", "]]", "[[ -3 ]] [[- 3 ]]")]:
    add(t, left=l, right=r)

# Names with odd characters, positions on later lines.
add("line1\nline2 {{.a.x}}", name="my file.yaml")
add("{{.a.x}}", name="100%")
add("x\n{{define \"sub\"}}\n  {{.a.x}}{{end}}\n{{template \"sub\" .}}", name="main")
add("{{if .a}}\n{{else}}\n{{.a.x}}{{end}}{{.a.x}}")
add("{{range .c}}\n{{.x}}{{end}}")

# Functions with typed signatures (the oracle's test functions, declared alike in the tests).
for t in ["{{upper .b}}", "{{upper 1}}", "{{upper .a}}", "{{upper .missing}}", "{{upper .g}}", "{{upper nil}}",
          "{{upper}}", "{{upper 1 2}}", "{{.b | upper}}", "{{1 | upper}}", "{{upper .d}}", "{{upper true}}",
          "{{repeat 2 .b}}", "{{repeat .a .b}}", "{{repeat \"x\" .b}}", "{{repeat 1.5 .b}}", "{{repeat 1e2 \"\"}}",
          "{{repeat 'a' \"\"}}", "{{repeat 0x2 \"z\"}}", "{{add64 1 2}}", "{{add64 .a 1}}", "{{typeof (add64 1 2)}}",
          "{{half 3}}", "{{half .i}}", "{{half .a}}", "{{half 'a'}}", "{{half \"x\"}}", "{{half 1e1}}",
          "{{fails \"ok\"}}", "{{fails \"bad\"}}", "x{{fails \"bad\" | upper}}", "{{\"bad\" | fails}}",
          "{{joins (split \"a,b\")}}", "{{joins .s}}", "{{joins .missing}}", "{{joins nil}}", "{{joins .g}}",
          "{{count .c}}", "{{count .e}}", "{{count .missing}}", "{{count (split \"a\")}}", "{{count .m}}", "{{count nil}}",
          "{{size .m}}", "{{size .missing}}", "{{size .c}}", "{{size .f}}", "{{size nil}}",
          "{{join \",\" 1 2 3}}", "{{join \",\"}}", "{{join}}", "{{join \",\" \"x\"}}", "{{3 | join \",\" 1}}",
          "{{\",\" | join}}", "{{join \",\" .a .a}}", "{{join \",\" .i}}", "{{join \",\" nil}}", "{{join .a}}",
          "{{flip true}}", "{{flip .h}}", "{{flip 1}}", "{{flip .missing}}", "{{inc8 255}}", "{{inc8 256}}", "{{inc8 -1}}",
          "{{inc8 .a}}", "{{inc8 1.0}}", "{{list 1 \"a\" nil .missing}}", "{{nilany}}", "{{print (nilany)}}",
          "{{nilany | print}}", "{{typeof nilany}}", "{{if nilany}}y{{else}}n{{end}}", "{{(nilany).x}}",
          "{{nilany.x}}", "{{len (list)}}", "{{index .c 1}}", "{{index .c}}", "{{and 0 1}}", "{{and 0}}",
          "{{typeof .a}} {{typeof .i}} {{typeof .b}} {{typeof .c}} {{typeof .m}} {{typeof .g}} {{typeof .missing}}",
          "{{typeof 1}} {{typeof 1.5}} {{typeof 'a'}} {{typeof true}} {{typeof nil}} {{typeof .}} {{typeof (split \"a\")}}",
          "{{kindof .a}} {{kindof .missing}} {{kindof 1}} {{kindof nil}} {{kindof .g}} {{kindof (print 1)}} {{kindof .}}",
          "{{kindof .c}} {{kindof .d.x}} {{kindof (list)}} {{kindof (nilany)}} {{kindof nilany}} {{kindof \"s\"}}",
          "{{two}}", "{{two 1}}", "{{two | print}}", "{{dict \"a\" 1 \"b\" .c}}", "{{(dict \"a\" 1).a}}", "{{(dict).x}}",
          "{{range $k, $v := dict \"b\" 2 \"a\" 1}}{{$k}}{{$v}}{{end}}", "{{typeof (dict)}}", "{{(dict \"a\" nil).a.b}}",
          "{{slice (split \"a,b,c\") 1}}", "{{typeof (slice (split \"a,b,c\") 1)}}", "{{index (split \"a,b\") 1}}",
          "{{len (split \"a,b\")}}", "{{eq (split \"a\") (split \"a\")}}", "{{range split \"x,y\"}}{{.}}{{end}}",
          "{{upper | repeat 2}}", "{{repeat 2 | upper}}", "{{call .a}}",
          "{{call (adder) 1 2}}", "{{call (adder) 1}}", "{{call (adder) \"a\" 2}}", "{{call (adder) nil 2}}",
          "{{call (adder) .a .big}}", "{{call (adder) 1.5 2}}", "{{printf \"%T\" (adder)}}", "{{(adder)}}",
          "{{if (adder)}}y{{end}}", "{{call adder 1 2}}", "{{$f := adder}}{{call $f 3 4}}"]:
    add(t, testfuncs=True)

with open("cases.jsonl", "w") as f:
    for c in cases:
        f.write(json.dumps(c, ensure_ascii=False) + "\n")
print(len(cases))
