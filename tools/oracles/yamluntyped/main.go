// Command yamluntyped decodes YAML into untyped Go values with gopkg.in/yaml.v3: the peer of
// Vorlane's typed readers in the benchmarks.
//
// Usage: yamluntyped [bench N] < document
//
// Without arguments it decodes standard input into an interface{} and prints the value as JSON
// (mapping keys sorted). "bench N" decodes the same bytes N times and prints the fewest
// nanoseconds one decode took, then the number of values the decoded document holds (every
// mapping, sequence and scalar, keys not counted). A failure is printed on standard error with
// exit status 1.
package main

import (
	"encoding/json"
	"fmt"
	"io"
	"os"
	"strconv"
	"time"

	"gopkg.in/yaml.v3"
)

func count(v interface{}) int {
	switch t := v.(type) {
	case map[string]interface{}:
		n := 1
		for _, c := range t {
			n += count(c)
		}
		return n
	case map[interface{}]interface{}:
		n := 1
		for _, c := range t {
			n += count(c)
		}
		return n
	case []interface{}:
		n := 1
		for _, c := range t {
			n += count(c)
		}
		return n
	}
	return 1
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, err)
	os.Exit(1)
}

func main() {
	in, err := io.ReadAll(os.Stdin)
	if err != nil {
		fail(err)
	}
	if len(os.Args) == 3 && os.Args[1] == "bench" {
		rounds, err := strconv.Atoi(os.Args[2])
		if err != nil || rounds < 1 {
			fail(fmt.Errorf("bench: want a positive count, got %q", os.Args[2]))
		}
		var best time.Duration
		var v interface{}
		for r := 0; r < rounds; r++ {
			v = nil
			t0 := time.Now()
			if err := yaml.Unmarshal(in, &v); err != nil {
				fail(err)
			}
			if d := time.Since(t0); r == 0 || d < best {
				best = d
			}
		}
		fmt.Println(best.Nanoseconds(), count(v))
		return
	}
	if len(os.Args) != 1 {
		fail(fmt.Errorf("usage: yamluntyped [bench N] < document"))
	}
	var v interface{}
	if err := yaml.Unmarshal(in, &v); err != nil {
		fail(err)
	}
	out, err := json.Marshal(v)
	if err != nil {
		fail(err)
	}
	os.Stdout.Write(append(out, '\n'))
}
