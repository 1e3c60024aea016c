// Reads lines "op<TAB>arg" (the argument in hexadecimal) and prints one line each, what Go's net
// package answers:
//
//	split     net.SplitHostPort: "ok <host hex> <port hex>" (an empty part as "-"), or "error"
//	loopback  the host of net.SplitHostPort (the whole text when it fails), "[" and "]" trimmed,
//	          then net.ParseIP(...).IsLoopback(): "true" or "false"
package main

import (
	"bufio"
	"encoding/hex"
	"fmt"
	"net"
	"os"
	"strings"
)

func hexOrDash(s string) string {
	if s == "" {
		return "-"
	}
	return hex.EncodeToString([]byte(s))
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<20)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		parts := strings.Split(in.Text(), "\t")
		arg := ""
		if len(parts) > 1 {
			b, err := hex.DecodeString(parts[1])
			if err != nil {
				fmt.Fprintln(out, "bad request")
				continue
			}
			arg = string(b)
		}
		switch parts[0] {
		case "split":
			host, port, err := net.SplitHostPort(arg)
			if err != nil {
				fmt.Fprintln(out, "error")
			} else {
				fmt.Fprintf(out, "ok %s %s\n", hexOrDash(host), hexOrDash(port))
			}
		case "loopback":
			host, _, err := net.SplitHostPort(arg)
			if err != nil {
				host = arg
			}
			host = strings.Trim(host, "[]")
			fmt.Fprintln(out, net.ParseIP(host).IsLoopback())
		default:
			fmt.Fprintln(out, "unknown op")
		}
	}
}
