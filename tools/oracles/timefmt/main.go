// Reads lines "op<TAB>arg..." (arguments in hexadecimal) and prints, one line each, what Go's
// time package answers: "ok <answer>" or "error: <text>".
//
//	format  layout unix nanos zone       -> the formatted text
//	parse   layout value zone            -> "unix nanos offset abbreviation" (zone "-" means time.Parse)
//	lookup  zone unix                    -> "abbreviation offset"
//	round   nanos multiple               -> the rounded nanoseconds
//	local   unix                         -> "name abbreviation offset" of the local zone
package main

import (
	"bufio"
	"encoding/hex"
	"fmt"
	"os"
	"strconv"
	"strings"
	"time"
)

func answer(op string, a []string) (string, error) {
	num := func(s string) int64 { n, _ := strconv.ParseInt(s, 10, 64); return n }
	switch op {
	case "format":
		loc, err := time.LoadLocation(a[3])
		if err != nil {
			return "", err
		}
		return time.Unix(num(a[1]), num(a[2])).In(loc).Format(a[0]), nil
	case "parse":
		var t time.Time
		var err error
		if a[2] == "-" {
			t, err = time.Parse(a[0], a[1])
		} else {
			var loc *time.Location
			if loc, err = time.LoadLocation(a[2]); err != nil {
				return "", err
			}
			t, err = time.ParseInLocation(a[0], a[1], loc)
		}
		if err != nil {
			return "", err
		}
		name, off := t.Zone()
		return fmt.Sprintf("%d %d %d %s", t.Unix(), t.Nanosecond(), off, name), nil
	case "lookup":
		loc, err := time.LoadLocation(a[0])
		if err != nil {
			return "", err
		}
		name, off := time.Unix(num(a[1]), 0).In(loc).Zone()
		return fmt.Sprintf("%s %d", name, off), nil
	case "local":
		name, off := time.Unix(num(a[0]), 0).In(time.Local).Zone()
		return fmt.Sprintf("%s %s %d", time.Local.String(), name, off), nil
	case "round":
		return fmt.Sprint(int64(time.Duration(num(a[0])).Round(time.Duration(num(a[1]))))), nil
	}
	return "", fmt.Errorf("unknown op %q", op)
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<24)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		fields := strings.Split(in.Text(), "\t")
		args := make([]string, len(fields)-1)
		for i, f := range fields[1:] {
			b, _ := hex.DecodeString(f)
			args[i] = string(b)
		}
		r, err := answer(fields[0], args)
		if err != nil {
			fmt.Fprintln(out, "error: "+err.Error())
		} else {
			fmt.Fprintln(out, "ok "+r)
		}
	}
}
