// Command strconv answers one strconv question per input line, so tests can compare our
// implementation with Go's byte for byte. Texts travel hex-encoded; each answer is one line.
//
//	pf <bitSize> <hex>             ParseFloat     -> ok|err <value bits hex> [error text]
//	pi <base> <bitSize> <hex>      ParseInt       -> ok|err <value> [error text]
//	pu <base> <bitSize> <hex>      ParseUint      -> ok|err <value> [error text]
//	atoi <hex>                     ParseInt(s, 10, 32) named Atoi, as on 32-bit platforms
//	pb <hex>                       ParseBool      -> ok|err <bool> [error text]
//	ff <fmt> <prec> <bitSize> <bits hex>  FormatFloat -> the text
//	fi <base> <int> / fu <base> <uint>    FormatInt / FormatUint
//	q|qa|qg <hex>                  Quote / QuoteToASCII / QuoteToGraphic -> the text
//	qr|qra|qrg <rune>              QuoteRune* -> the text
//	cb <hex>                       CanBackquote   -> true|false
//	uq <hex>                       Unquote        -> ok <hex> | err <error text>
//	uc <quote> <hex>               UnquoteChar    -> ok <rune> <multibyte> <tail hex> | err <text>
package main

import (
	"bufio"
	"encoding/hex"
	"errors"
	"fmt"
	"math"
	"os"
	"strconv"
	"strings"
)

func unhex(s string) string {
	b, err := hex.DecodeString(s)
	if err != nil {
		panic(err)
	}
	return string(b)
}

func atoi(s string) int {
	n, err := strconv.Atoi(s)
	if err != nil {
		panic(err)
	}
	return n
}

func errText(err error) string {
	if err == nil {
		return "ok"
	}
	return "err"
}

func tail(err error) string {
	if err == nil {
		return ""
	}
	return " " + err.Error()
}

func answer(f []string) string {
	arg := func(i int) string {
		if i < len(f) {
			return f[i]
		}
		return ""
	}
	switch f[0] {
	case "pf":
		bitSize := atoi(f[1])
		v, err := strconv.ParseFloat(unhex(arg(2)), bitSize)
		var bits uint64
		if bitSize == 32 {
			bits = uint64(math.Float32bits(float32(v)))
		} else {
			bits = math.Float64bits(v)
		}
		return fmt.Sprintf("%s %x%s", errText(err), bits, tail(err))
	case "pi":
		v, err := strconv.ParseInt(unhex(arg(3)), atoi(f[1]), atoi(f[2]))
		return fmt.Sprintf("%s %d%s", errText(err), v, tail(err))
	case "pu":
		v, err := strconv.ParseUint(unhex(arg(3)), atoi(f[1]), atoi(f[2]))
		return fmt.Sprintf("%s %d%s", errText(err), v, tail(err))
	case "atoi":
		v, err := strconv.ParseInt(unhex(arg(1)), 10, 32)
		var ne *strconv.NumError
		if errors.As(err, &ne) {
			ne.Func = "Atoi"
		}
		return fmt.Sprintf("%s %d%s", errText(err), v, tail(err))
	case "pb":
		v, err := strconv.ParseBool(unhex(arg(1)))
		return fmt.Sprintf("%s %t%s", errText(err), v, tail(err))
	case "ff":
		var bits uint64
		fmt.Sscanf(f[4], "%x", &bits)
		return strconv.FormatFloat(math.Float64frombits(bits), f[1][0], atoi(f[2]), atoi(f[3]))
	case "fi":
		var v int64
		fmt.Sscan(f[2], &v)
		return strconv.FormatInt(v, atoi(f[1]))
	case "fu":
		var v uint64
		fmt.Sscan(f[2], &v)
		return strconv.FormatUint(v, atoi(f[1]))
	case "q":
		return strconv.Quote(unhex(arg(1)))
	case "qa":
		return strconv.QuoteToASCII(unhex(arg(1)))
	case "qg":
		return strconv.QuoteToGraphic(unhex(arg(1)))
	case "qr":
		return strconv.QuoteRune(rune(atoi(f[1])))
	case "qra":
		return strconv.QuoteRuneToASCII(rune(atoi(f[1])))
	case "qrg":
		return strconv.QuoteRuneToGraphic(rune(atoi(f[1])))
	case "cb":
		return fmt.Sprint(strconv.CanBackquote(unhex(arg(1))))
	case "uq":
		s, err := strconv.Unquote(unhex(arg(1)))
		if err != nil {
			return "err " + err.Error()
		}
		return "ok " + hex.EncodeToString([]byte(s))
	case "uc":
		r, mb, rest, err := strconv.UnquoteChar(unhex(arg(2)), byte(atoi(f[1])))
		if err != nil {
			return "err " + err.Error()
		}
		return fmt.Sprintf("ok %d %t %s", r, mb, hex.EncodeToString([]byte(rest)))
	}
	return "unknown " + f[0]
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<24)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		out.WriteString(answer(strings.Fields(in.Text())))
		out.WriteByte('\n')
	}
}
