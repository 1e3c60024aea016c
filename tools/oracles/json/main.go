// Command json is the reference for the standard JSON writer: it reads one case per line from
// standard input and prints, per case, the hexadecimal bytes of what encoding/json writes, or
// "error" when it refuses the value.
//
//	s <hex bytes>       a string
//	f64 <hex bits>      a float64 given by its IEEE 754 bits
//	f32 <hex bits>      a float32 given by its bits
package main

import (
	"bufio"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"math"
	"os"
	"strconv"
	"strings"
)

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<24)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		mode, arg, ok := strings.Cut(in.Text(), " ")
		if !ok {
			fmt.Fprintln(out, "bad case")
			continue
		}
		var v interface{}
		switch mode {
		case "s":
			b, _ := hex.DecodeString(arg)
			v = string(b)
		case "f64":
			bits, _ := strconv.ParseUint(arg, 16, 64)
			v = math.Float64frombits(bits)
		case "f32":
			bits, _ := strconv.ParseUint(arg, 16, 32)
			v = math.Float32frombits(uint32(bits))
		}
		b, err := json.Marshal(v)
		if err != nil {
			fmt.Fprintln(out, "error")
			continue
		}
		fmt.Fprintln(out, hex.EncodeToString(b))
	}
}
