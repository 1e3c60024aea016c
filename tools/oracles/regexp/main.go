// Reads lines "op<TAB>pattern<TAB>text<TAB>extra", each field Go-quoted, and prints, one line
// each, what Go's regexp package answers, quoted with %q. A pattern that does not compile prints
// "error: " and the error's text.
package main

import (
	"bufio"
	"fmt"
	"os"
	"regexp"
	"strconv"
	"strings"
)

func answer(f []string) string {
	op := f[0]
	if op == "QuoteMeta" {
		return fmt.Sprintf("%q", regexp.QuoteMeta(f[1]))
	}
	re, err := regexp.Compile(f[1])
	if err != nil {
		return "error: " + err.Error()
	}
	s, extra := f[2], f[3]
	n, _ := strconv.Atoi(extra)
	switch op {
	case "MatchString":
		return fmt.Sprint(re.MatchString(s))
	case "FindString":
		return fmt.Sprintf("%q", re.FindString(s))
	case "FindStringIndex":
		return fmt.Sprint(re.FindStringIndex(s))
	case "FindStringSubmatch":
		return fmt.Sprintf("%q", re.FindStringSubmatch(s))
	case "FindAllString":
		return fmt.Sprintf("%q", re.FindAllString(s, n))
	case "FindAllStringSubmatch":
		return fmt.Sprintf("%q", re.FindAllStringSubmatch(s, n))
	case "ReplaceAllString":
		return fmt.Sprintf("%q", re.ReplaceAllString(s, extra))
	case "ReplaceAllLiteralString":
		return fmt.Sprintf("%q", re.ReplaceAllLiteralString(s, extra))
	case "Split":
		return fmt.Sprintf("%q", re.Split(s, n))
	}
	return "unknown op " + op
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<26)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		raw := strings.Split(in.Text(), "\t")
		f := make([]string, 4)
		f[0] = raw[0]
		for i := 1; i < len(raw) && i < 4; i++ {
			u, err := strconv.Unquote(raw[i])
			if err != nil {
				fmt.Fprintln(out, "bad input:", err)
				continue
			}
			f[i] = u
		}
		fmt.Fprintln(out, answer(f))
	}
}
