// Command encoding answers base64 and hex questions with Go's encoding packages, one per line.
//
// Each input line is "<op> <input in hex>", where op is "hex" (hex.DecodeString) or
// "<std|url|rawstd|rawurl>[-strict]" (that encoding's DecodeString). Each output line is
// "ok <decoded bytes in hex>" or "err <error text>".
package main

import (
	"bufio"
	"encoding/base64"
	"encoding/hex"
	"fmt"
	"os"
	"strings"
)

var encodings = map[string]*base64.Encoding{
	"std":    base64.StdEncoding,
	"url":    base64.URLEncoding,
	"rawstd": base64.RawStdEncoding,
	"rawurl": base64.RawURLEncoding,
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<26)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		op, arg, _ := strings.Cut(in.Text(), " ")
		raw, err := hex.DecodeString(arg)
		if err != nil {
			fmt.Fprintf(os.Stderr, "bad input line %q\n", in.Text())
			os.Exit(2)
		}
		var got []byte
		if op == "hex" {
			got, err = hex.DecodeString(string(raw))
		} else {
			name := strings.TrimSuffix(op, "-strict")
			strict := name != op
			enc, ok := encodings[name]
			if !ok {
				fmt.Fprintf(os.Stderr, "unknown op %q\n", op)
				os.Exit(2)
			}
			if strict {
				enc = enc.Strict()
			}
			got, err = enc.DecodeString(string(raw))
		}
		if err != nil {
			fmt.Fprintf(out, "err %s\n", err)
		} else {
			fmt.Fprintf(out, "ok %x\n", got)
		}
	}
}
