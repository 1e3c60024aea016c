// Prints what Go's unicode package says about every rune, for the differential test of our
// Unicode classes and case mappings. Output: one line per run of consecutive runes that share the
// same class bits and the same mapping offsets, "lo hi bits upper lower title fold" in decimal,
// where the four mappings are given as offsets from the rune itself. The first line is the Unicode
// version of the tables. Runes from -3 to MaxRune+3 are covered, so the out-of-range rules show.
package main

import (
	"bufio"
	"fmt"
	"os"
	"unicode"
)

// Bit order shared with the test.
var classes = []func(rune) bool{
	unicode.IsPrint, unicode.IsGraphic, unicode.IsSpace, unicode.IsLetter, unicode.IsDigit,
	unicode.IsNumber, unicode.IsUpper, unicode.IsLower, unicode.IsTitle, unicode.IsPunct,
	unicode.IsControl, unicode.IsMark, unicode.IsSymbol,
}

type facts struct {
	bits                      uint32
	upper, lower, title, fold rune
}

func factsOf(r rune) facts {
	var f facts
	for i, is := range classes {
		if is(r) {
			f.bits |= 1 << i
		}
	}
	f.upper = unicode.ToUpper(r) - r
	f.lower = unicode.ToLower(r) - r
	f.title = unicode.ToTitle(r) - r
	f.fold = unicode.SimpleFold(r) - r
	return f
}

func main() {
	w := bufio.NewWriter(os.Stdout)
	defer w.Flush()
	fmt.Fprintln(w, unicode.Version)
	const first, last = rune(-3), unicode.MaxRune + 3
	lo, cur := first, factsOf(first)
	for r := first + 1; r <= last+1; r++ {
		var f facts
		if r <= last {
			f = factsOf(r)
			if f == cur {
				continue
			}
		}
		fmt.Fprintf(w, "%d %d %d %d %d %d %d\n", lo, r-1, cur.bits, cur.upper, cur.lower, cur.title, cur.fold)
		lo, cur = r, f
	}
}
