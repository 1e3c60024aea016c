// Command sprig is the reference for Vorlane's extended template function library: it runs
// text/template with github.com/Masterminds/sprig's functions.
//
// Standard input holds one query a line: the template text and a JSON document (the data,
// decoded as encoding/json decodes into interface{}), tab-separated, each Go-quoted. Standard
// output holds one answer a line: "ok " and the quoted output, or "error: " and the error.
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"fmt"
	"os"
	"strconv"
	"strings"
	"text/template"

	"github.com/Masterminds/sprig"
)

func answer(text, data string) (out string) {
	defer func() {
		if r := recover(); r != nil {
			out = fmt.Sprintf("panic: %v", r)
		}
	}()
	var d interface{}
	if data != "" {
		if err := json.Unmarshal([]byte(data), &d); err != nil {
			return "bad data: " + err.Error()
		}
	}
	t, err := template.New("t").Funcs(sprig.TxtFuncMap()).Parse(text)
	if err != nil {
		return "error: " + err.Error()
	}
	var b bytes.Buffer
	if err := t.Execute(&b, d); err != nil {
		return "error: " + err.Error()
	}
	return "ok " + strconv.Quote(b.String())
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<26)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		f := strings.Split(in.Text(), "\t")
		if len(f) != 2 {
			fmt.Fprintln(out, "bad query")
			continue
		}
		text, err1 := strconv.Unquote(f[0])
		data, err2 := strconv.Unquote(f[1])
		if err1 != nil || err2 != nil {
			fmt.Fprintln(out, "bad query")
			continue
		}
		fmt.Fprintln(out, answer(text, data))
	}
}
