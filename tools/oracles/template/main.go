// Runs Go's text/template (optionally with sprig's functions) on cases and prints what it
// answers, for differential tests and benchmarks.
//
// One case from flags:
//
//	template -template TEXT [-data JSON] [-name NAME] [-left L -right R] [-missingkey MODE] [-sprig|-hermetic]
//
// prints the output, or "error: " and the error's text (exit status 0 either way).
//
// Many cases (-batch): reads one JSON object per line from standard input,
//
//	{"name": "t", "template": "...", "data": ..., "left": "", "right": "", "missingkey": "", "sprig": false,
//	 "hermetic": false, "testfuncs": false,
//	 "extra": ["more texts parsed into the same set"], "exec": "template to execute, default the main one",
//	 "local": "zone name that time.Local becomes for this case (default: the process's own)",
//	 "times": {"key": "RFC 3339 text", "*key": "..."}}
//
// Times are added to the data (an object) as time.Time values, or *time.Time for keys that
// start with "*" (added without it).
//
// and prints one JSON object per line: {"output": "...", "error": "...", "stage": "parse"|"execute"|""}.
// Output that stops at a failure is kept, as Execute leaves it.
//
// Benchmark (-bench N): parses and executes the one case N times and prints the nanoseconds each
// parse-and-execute took on average.
//
// Data is JSON with numbers read as Go's int when they are integers that fit, else float64, as a
// YAML reader would give them.
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"os"
	"reflect"
	"strconv"
	"strings"
	"text/template"
	"time"

	"github.com/Masterminds/sprig"
)

// testFuncs exercise the engine's handling of typed signatures; the engine's tests declare the
// same functions on their side.
var testFuncs = template.FuncMap{
	"upper":  strings.ToUpper,
	"repeat": func(n int, s string) string { return strings.Repeat(s, n) },
	"add64":  func(a, b int64) int64 { return a + b },
	"half":   func(f float64) float64 { return f / 2 },
	"fails": func(s string) (string, error) {
		if s == "bad" {
			return "", errors.New("bad input")
		}
		return s, nil
	},
	"joins": func(l []string) string { return strings.Join(l, ",") },
	"split": func(s string) []string { return strings.Split(s, ",") },
	"count": func(l []interface{}) int { return len(l) },
	"size":  func(m map[string]interface{}) int { return len(m) },
	"join": func(sep string, xs ...int) string {
		var parts []string
		for _, x := range xs {
			parts = append(parts, strconv.Itoa(x))
		}
		return strings.Join(parts, sep)
	},
	"flip":   func(b bool) bool { return !b },
	"inc8":   func(u uint8) uint8 { return u + 1 },
	"list":   func(xs ...interface{}) []interface{} { return xs },
	"nilany": func() interface{} { return nil },
	"index":  func(x interface{}, i int) string { return fmt.Sprint("custom ", x, " ", i) },
	"and":    func(a, b interface{}) string { return fmt.Sprint("myand ", a, " ", b) },
	"typeof": func(v interface{}) string { return fmt.Sprintf("%T", v) },
	"kindof": func(v reflect.Value) string {
		if !v.IsValid() {
			return "invalid"
		}
		return v.Kind().String()
	},
	"two": func() (int, error) { return 2, nil },
	"adder": func() func(int64, int64) int64 {
		return func(a, b int64) int64 { return a + b }
	},
	"dict": func(kv ...interface{}) map[string]interface{} {
		m := map[string]interface{}{}
		for i := 0; i+1 < len(kv); i += 2 {
			m[fmt.Sprint(kv[i])] = kv[i+1]
		}
		return m
	},
}

type request struct {
	Name       string            `json:"name"`
	Template   string            `json:"template"`
	Data       json.RawMessage   `json:"data"`
	Left       string            `json:"left"`
	Right      string            `json:"right"`
	MissingKey string            `json:"missingkey"`
	Sprig      bool              `json:"sprig"`
	Hermetic   bool              `json:"hermetic"`
	TestFuncs  bool              `json:"testfuncs"`
	Extra      []string          `json:"extra"`
	Exec       string            `json:"exec"`
	Local      string            `json:"local"`
	Times      map[string]string `json:"times"`
}

// processLocal is time.Local as the process started; cases that name another zone replace it
// for their run.
var processLocal = time.Local

type response struct {
	Output string `json:"output"`
	Error  string `json:"error"`
	Stage  string `json:"stage"`
}

// convert turns json.Number into int or float64, recursively.
func convert(v interface{}) interface{} {
	switch x := v.(type) {
	case json.Number:
		if i, err := strconv.ParseInt(string(x), 10, 64); err == nil {
			return int(i)
		}
		f, _ := strconv.ParseFloat(string(x), 64)
		return f
	case map[string]interface{}:
		for k, e := range x {
			x[k] = convert(e)
		}
		return x
	case []interface{}:
		for i, e := range x {
			x[i] = convert(e)
		}
		return x
	}
	return v
}

func decodeData(raw []byte) (interface{}, error) {
	if len(bytes.TrimSpace(raw)) == 0 {
		return nil, nil
	}
	d := json.NewDecoder(bytes.NewReader(raw))
	d.UseNumber()
	var v interface{}
	if err := d.Decode(&v); err != nil {
		return nil, err
	}
	return convert(v), nil
}

func build(r request) (*template.Template, error) {
	name := r.Name
	if name == "" {
		name = "t"
	}
	t := template.New(name)
	if r.MissingKey != "" {
		t.Option("missingkey=" + r.MissingKey)
	}
	t.Delims(r.Left, r.Right)
	if r.Sprig {
		t.Funcs(sprig.TxtFuncMap())
	}
	if r.Hermetic {
		t.Funcs(sprig.HermeticTxtFuncMap())
	}
	if r.TestFuncs {
		t.Funcs(testFuncs)
	}
	if _, err := t.Parse(r.Template); err != nil {
		return nil, err
	}
	for _, e := range r.Extra {
		if _, err := t.Parse(e); err != nil {
			return nil, err
		}
	}
	return t, nil
}

func run(r request) (resp response) {
	defer func() {
		if p := recover(); p != nil {
			resp.Error = fmt.Sprint("panic: ", p)
			resp.Stage = "panic"
		}
	}()
	time.Local = processLocal
	if r.Local != "" {
		loc, err := time.LoadLocation(r.Local)
		if err != nil {
			return response{Error: "bad local zone: " + err.Error(), Stage: "request"}
		}
		time.Local = loc
	}
	data, err := decodeData(r.Data)
	if err != nil {
		return response{Error: "bad data: " + err.Error(), Stage: "data"}
	}
	for k, text := range r.Times {
		tm, err := time.Parse(time.RFC3339Nano, text)
		if err != nil {
			return response{Error: "bad time: " + err.Error(), Stage: "data"}
		}
		m, ok := data.(map[string]interface{})
		if !ok {
			return response{Error: "times need object data", Stage: "data"}
		}
		if strings.HasPrefix(k, "*") {
			m[k[1:]] = &tm
		} else {
			m[k] = tm
		}
	}
	t, err := build(r)
	if err != nil {
		return response{Error: err.Error(), Stage: "parse"}
	}
	var out strings.Builder
	if r.Exec != "" {
		err = t.ExecuteTemplate(&out, r.Exec, data)
	} else {
		err = t.Execute(&out, data)
	}
	if err != nil {
		return response{Output: out.String(), Error: err.Error(), Stage: "execute"}
	}
	return response{Output: out.String()}
}

func main() {
	batch := flag.Bool("batch", false, "read JSON cases from standard input")
	bench := flag.Int("bench", 0, "parse and execute this many times and print ns per run")
	var r request
	var data string
	flag.StringVar(&r.Template, "template", "", "template text")
	flag.StringVar(&data, "data", "", "data as JSON")
	flag.StringVar(&r.Name, "name", "t", "template name")
	flag.StringVar(&r.Left, "left", "", "left delimiter")
	flag.StringVar(&r.Right, "right", "", "right delimiter")
	flag.StringVar(&r.MissingKey, "missingkey", "", "missingkey option")
	flag.BoolVar(&r.Sprig, "sprig", false, "add sprig's functions")
	flag.BoolVar(&r.Hermetic, "hermetic", false, "add sprig's hermetic functions")
	templateFile := flag.String("template-file", "", "read the template from this file")
	dataFile := flag.String("data-file", "", "read the data from this file")
	flag.Parse()

	if *batch {
		in := bufio.NewScanner(os.Stdin)
		in.Buffer(make([]byte, 1<<20), 1<<28)
		out := bufio.NewWriter(os.Stdout)
		defer out.Flush()
		enc := json.NewEncoder(out)
		enc.SetEscapeHTML(false)
		for in.Scan() {
			var req request
			if err := json.Unmarshal(in.Bytes(), &req); err != nil {
				enc.Encode(response{Error: "bad request: " + err.Error(), Stage: "request"})
				continue
			}
			enc.Encode(run(req))
		}
		return
	}
	if *templateFile != "" {
		b, err := os.ReadFile(*templateFile)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(2)
		}
		r.Template = string(b)
	}
	if *dataFile != "" {
		b, err := os.ReadFile(*dataFile)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(2)
		}
		data = string(b)
	}
	r.Data = json.RawMessage(data)
	if *bench > 0 {
		value, err := decodeData(r.Data)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(2)
		}
		var size int
		start := time.Now()
		for i := 0; i < *bench; i++ {
			t, err := build(r)
			if err != nil {
				fmt.Fprintln(os.Stderr, err)
				os.Exit(2)
			}
			var out bytes.Buffer
			if err := t.Execute(&out, value); err != nil {
				fmt.Fprintln(os.Stderr, err)
				os.Exit(2)
			}
			size = out.Len()
		}
		fmt.Printf("%d %d\n", time.Since(start).Nanoseconds()/int64(*bench), size)
		return
	}
	resp := run(r)
	if resp.Error != "" {
		fmt.Print(resp.Output)
		fmt.Printf("error: %s\n", resp.Error)
		return
	}
	fmt.Print(resp.Output)
}
