// Reads lines "zip<TAB>hex archive bytes" and prints, one line each, what Go's archive/zip makes
// of the archive: "error" when it does not open, else "ok" followed by one field per entry of the
// central directory, "hexname,type,perm,size,verdict", the verdict being the hexadecimal SHA-256
// of the whole body, or "error" when the body cannot be read whole.
package main

import (
	"archive/zip"
	"bufio"
	"bytes"
	"crypto/sha256"
	"encoding/hex"
	"fmt"
	"io"
	"io/fs"
	"os"
	"strings"
)

func typeOf(m fs.FileMode) string {
	switch {
	case m.IsDir():
		return "dir"
	case m&fs.ModeSymlink != 0:
		return "symlink"
	case m.IsRegular():
		return "reg"
	}
	return "other"
}

func answer(data []byte) string {
	r, err := zip.NewReader(bytes.NewReader(data), int64(len(data)))
	if err != nil {
		return "error"
	}
	fields := []string{"ok"}
	for _, f := range r.File {
		verdict := "error"
		if rc, err := f.Open(); err == nil {
			h := sha256.New()
			if _, err := io.Copy(h, rc); err == nil {
				verdict = hex.EncodeToString(h.Sum(nil))
			}
			rc.Close()
		}
		m := f.Mode()
		fields = append(fields, fmt.Sprintf("%s,%s,%o,%d,%s", hex.EncodeToString([]byte(f.Name)), typeOf(m),
			uint32(m.Perm()), f.UncompressedSize64, verdict))
	}
	return strings.Join(fields, " ")
}

func main() {
	in := bufio.NewReader(os.Stdin)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for {
		line, err := in.ReadString('\n')
		line = strings.TrimRight(line, "\n")
		if line != "" {
			parts := strings.Split(line, "\t")
			data := []byte{}
			if len(parts) > 1 {
				data, _ = hex.DecodeString(parts[1])
			}
			fmt.Fprintln(out, answer(data))
		}
		if err != nil {
			return
		}
	}
}
