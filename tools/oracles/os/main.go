// Reads lines "op<TAB>arg<TAB>arg..." and prints, one line each, what Go's path, path/filepath
// and time packages answer. Failures print as "error: " and the error's text.
package main

import (
	"bufio"
	"fmt"
	"os"
	"path"
	"path/filepath"
	"strings"
	"time"
)

func errText(err error) string { return "error: " + err.Error() }

func answer(op string, a []string) string {
	arg := func(i int) string {
		if i < len(a) {
			return a[i]
		}
		return ""
	}
	switch op {
	case "path.Clean":
		return path.Clean(arg(0))
	case "path.Join":
		return path.Join(a...)
	case "path.Split":
		d, f := path.Split(arg(0))
		return d + "|" + f
	case "path.Base":
		return path.Base(arg(0))
	case "path.Dir":
		return path.Dir(arg(0))
	case "path.Ext":
		return path.Ext(arg(0))
	case "path.IsAbs":
		return fmt.Sprint(path.IsAbs(arg(0)))
	case "path.Match":
		ok, err := path.Match(arg(0), arg(1))
		if err != nil {
			return errText(err)
		}
		return fmt.Sprint(ok)
	case "filepath.Clean":
		return filepath.Clean(arg(0))
	case "filepath.Join":
		return filepath.Join(a...)
	case "filepath.Split":
		d, f := filepath.Split(arg(0))
		return d + "|" + f
	case "filepath.Base":
		return filepath.Base(arg(0))
	case "filepath.Dir":
		return filepath.Dir(arg(0))
	case "filepath.Ext":
		return filepath.Ext(arg(0))
	case "filepath.IsAbs":
		return fmt.Sprint(filepath.IsAbs(arg(0)))
	case "filepath.Rel":
		r, err := filepath.Rel(arg(0), arg(1))
		if err != nil {
			return errText(err)
		}
		return r
	case "duration.Parse":
		d, err := time.ParseDuration(arg(0))
		if err != nil {
			return errText(err)
		}
		return fmt.Sprint(int64(d))
	case "duration.Format":
		var n int64
		fmt.Sscan(arg(0), &n)
		return time.Duration(n).String()
	case "rfc3339.Parse":
		t, err := time.Parse(time.RFC3339, arg(0))
		if err != nil {
			return errText(err)
		}
		_, off := t.Zone()
		return fmt.Sprintf("%d %d %d", t.Unix(), t.Nanosecond(), off)
	case "rfc3339.Format":
		var sec, nsec int64
		var off int
		fmt.Sscan(arg(0), &sec)
		fmt.Sscan(arg(1), &nsec)
		fmt.Sscan(arg(2), &off)
		t := time.Unix(sec, nsec).In(time.FixedZone("", off))
		return t.Format(time.RFC3339) + "|" + t.Format(time.RFC3339Nano)
	}
	return "error: unknown op " + op
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<20)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		fields := strings.Split(in.Text(), "\t")
		fmt.Fprintln(out, answer(fields[0], fields[1:]))
	}
}
