// Command semver is the reference for Vorlane's semantic versions: it answers queries with what
// github.com/Masterminds/semver (v3) says.
//
// Standard input holds one query a line, fields separated by tabs, each field but the first
// Go-quoted; standard output holds one answer a line:
//
//	parse V        lenient parse: "ok" and the version's parts, or "error: " and the error
//	strict V       strict parse, answered as parse
//	compare A B    both parsed leniently; "-1", "0" or "1"
//	constraint C   "ok" and the constraint written back, or "error: " and the error
//	check C V      the constraint's check of the leniently parsed version: "true" or "false"
//	validate C V   the check with its reasons: "true" or "false", then each reason quoted
package main

import (
	"bufio"
	"fmt"
	"os"
	"strconv"
	"strings"

	"github.com/Masterminds/semver"
)

func describe(v *semver.Version, err error) string {
	if err != nil {
		return "error: " + err.Error()
	}
	return fmt.Sprintf("ok %q %d %d %d %q %q %q", v.String(), v.Major(), v.Minor(), v.Patch(),
		v.Prerelease(), v.Metadata(), v.Original())
}

func answer(f []string) string {
	switch f[0] {
	case "parse":
		return describe(semver.NewVersion(f[1]))
	case "strict":
		return describe(semver.StrictNewVersion(f[1]))
	case "compare":
		a, err := semver.NewVersion(f[1])
		if err != nil {
			return "error: " + err.Error()
		}
		b, err := semver.NewVersion(f[2])
		if err != nil {
			return "error: " + err.Error()
		}
		return strconv.Itoa(a.Compare(b))
	case "constraint", "check", "validate":
		c, err := semver.NewConstraint(f[1])
		if err != nil {
			return "error: " + err.Error()
		}
		if f[0] == "constraint" {
			return fmt.Sprintf("ok %q", c.String())
		}
		v, err := semver.NewVersion(f[2])
		if err != nil {
			return "error: " + err.Error()
		}
		if f[0] == "check" {
			return strconv.FormatBool(c.Check(v))
		}
		ok, reasons := c.Validate(v)
		out := strconv.FormatBool(ok)
		for _, r := range reasons {
			out += " " + strconv.Quote(r.Error())
		}
		return out
	}
	return "unknown query " + f[0]
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<26)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		raw := strings.Split(in.Text(), "\t")
		f := []string{raw[0], "", ""}
		bad := false
		for i := 1; i < len(raw) && i < 3; i++ {
			u, err := strconv.Unquote(raw[i])
			if err != nil {
				bad = true
				break
			}
			f[i] = u
		}
		if bad {
			fmt.Fprintln(out, "bad query")
			continue
		}
		fmt.Fprintln(out, answer(f))
	}
}
