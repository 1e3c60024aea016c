// Reads lines "op<TAB>arg..." (arguments in hexadecimal) and prints, one line each, what Go's
// net/url, net/http, mime, compress/gzip and archive/tar answer: "ok <answer>" or
// "error: <text>". Fields of an answer are hexadecimal, separated by spaces.
package main

import (
	"archive/tar"
	"bufio"
	"bytes"
	"compress/gzip"
	"crypto/sha256"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"io"
	"mime"
	"net/http"
	"net/url"
	"os"
	"sort"
	"strconv"
	"strings"
	"time"
)

func h(s string) string { return hex.EncodeToString([]byte(s)) }

func fields(parts ...string) string {
	out := make([]string, len(parts))
	for i, p := range parts {
		out[i] = h(p)
	}
	return strings.Join(out, " ")
}

func urlFields(u *url.URL) string {
	user, pass, passSet := "", "", "0"
	hasUser := "0"
	if u.User != nil {
		hasUser = "1"
		user = u.User.Username()
		if p, ok := u.User.Password(); ok {
			pass, passSet = p, "1"
		}
	}
	force := "0"
	if u.ForceQuery {
		force = "1"
	}
	return fields(u.Scheme, u.Opaque, hasUser, user, pass, passSet, u.Host, u.Path, u.RawPath, force,
		u.RawQuery, u.Fragment, u.RawFragment, u.String(), u.Hostname(), u.Port(), u.RequestURI(), u.EscapedPath())
}

type tarEntry struct {
	Name     string `json:"name"`
	Type     string `json:"type"`
	Mode     int64  `json:"mode"`
	Linkname string `json:"linkname"`
	Content  string `json:"content"`
}

func writeTar(spec string) (string, error) {
	var entries []tarEntry
	if err := json.Unmarshal([]byte(spec), &entries); err != nil {
		return "", err
	}
	var buf bytes.Buffer
	tw := tar.NewWriter(&buf)
	for _, e := range entries {
		hdr := &tar.Header{Name: e.Name, Mode: e.Mode, Linkname: e.Linkname, Size: int64(len(e.Content)),
			ModTime: time.Unix(0, 0)}
		switch e.Type {
		case "dir":
			hdr.Typeflag = tar.TypeDir
		case "symlink":
			hdr.Typeflag = tar.TypeSymlink
		case "hardlink":
			hdr.Typeflag = tar.TypeLink
		default:
			hdr.Typeflag = tar.TypeReg
		}
		if err := tw.WriteHeader(hdr); err != nil {
			return "", err
		}
		if _, err := tw.Write([]byte(e.Content)); err != nil {
			return "", err
		}
	}
	if err := tw.Close(); err != nil {
		return "", err
	}
	return hex.EncodeToString(buf.Bytes()), nil
}

// Members as "name type mode size linkname sha256" (texts in hex), then "end" or "error".
func readTar(data []byte) string {
	tr := tar.NewReader(bytes.NewReader(data))
	var out []string
	for {
		hdr, err := tr.Next()
		if err == io.EOF {
			out = append(out, "end")
			break
		}
		if err != nil {
			out = append(out, "error")
			break
		}
		typ := "other"
		switch hdr.Typeflag {
		case tar.TypeReg:
			typ = "reg"
		case tar.TypeDir:
			typ = "dir"
		case tar.TypeSymlink:
			typ = "symlink"
		case tar.TypeLink:
			typ = "hardlink"
		}
		content, err := io.ReadAll(tr)
		if err != nil {
			out = append(out, "error")
			break
		}
		sum := sha256.Sum256(content)
		if typ != "reg" {
			sum = sha256.Sum256(nil)
		}
		out = append(out, fmt.Sprintf("%s/%s/%o/%d/%s/%x", h(hdr.Name), typ, hdr.Mode&07777, len(content), h(hdr.Linkname), sum[:4]))
	}
	return strings.Join(out, ",")
}

// A gzip-compressed tar stream's members as "name mode mtime uid gid uname gname typeflag sha256"
// (name, names and digest in hex), in stream order.
func readTarGz(data []byte) (string, error) {
	zr, err := gzip.NewReader(bytes.NewReader(data))
	if err != nil {
		return "", err
	}
	tr := tar.NewReader(zr)
	var out []string
	for {
		hdr, err := tr.Next()
		if err == io.EOF {
			break
		}
		if err != nil {
			return "", err
		}
		content, err := io.ReadAll(tr)
		if err != nil {
			return "", err
		}
		sum := sha256.Sum256(content)
		out = append(out, fmt.Sprintf("%s/%o/%d/%d/%d/%s/%s/%c/%x", h(hdr.Name), hdr.Mode, hdr.ModTime.Unix(), hdr.Uid, hdr.Gid,
			h(hdr.Uname), h(hdr.Gname), hdr.Typeflag, sum[:]))
	}
	if _, err := io.Copy(io.Discard, zr); err != nil {
		return "", err
	}
	return strings.Join(out, ","), nil
}

func answer(op string, args []string) (string, error) {
	switch op {
	case "url":
		u, err := url.Parse(args[0])
		if err != nil {
			return "", err
		}
		return urlFields(u), nil
	case "resolve":
		base, err := url.Parse(args[0])
		if err != nil {
			return "", err
		}
		u, err := base.Parse(args[1])
		if err != nil {
			return "", err
		}
		return h(u.String()), nil
	case "query":
		v, err := url.ParseQuery(args[0])
		e := ""
		if err != nil {
			e = err.Error()
		}
		return fields(v.Encode(), e), nil
	case "escape":
		qu, qerr := url.QueryUnescape(args[0])
		pu, perr := url.PathUnescape(args[0])
		if qerr != nil {
			qu = "error: " + qerr.Error()
		}
		if perr != nil {
			pu = "error: " + perr.Error()
		}
		return fields(url.QueryEscape(args[0]), url.PathEscape(args[0]), qu, pu), nil
	case "date":
		t, err := http.ParseTime(args[0])
		if err != nil {
			return "", err
		}
		return fmt.Sprintf("%d %d", t.Unix(), t.Nanosecond()), nil
	case "fmtdate":
		n, _ := strconv.ParseInt(args[0], 10, 64)
		return h(time.Unix(n, 0).UTC().Format(http.TimeFormat)), nil
	case "status":
		n, _ := strconv.Atoi(args[0])
		return h(http.StatusText(n)), nil
	case "mime":
		typ, params, err := mime.ParseMediaType(args[0])
		var keys []string
		for k := range params {
			keys = append(keys, k)
		}
		sort.Strings(keys)
		parts := []string{typ}
		for _, k := range keys {
			parts = append(parts, k+"="+params[k])
		}
		e := ""
		if err != nil {
			e = err.Error()
		}
		return fields(e, strings.Join(parts, "\x00")), nil
	case "tar":
		return writeTar(args[0])
	case "tarread":
		return readTar([]byte(args[0])), nil
	case "tgzread":
		return readTarGz([]byte(args[0]))
	case "gunzip":
		zr, err := gzip.NewReader(bytes.NewReader([]byte(args[0])))
		if err != nil {
			return "", err
		}
		data, err := io.ReadAll(zr)
		if err != nil {
			return "", err
		}
		return h(string(data)), nil
	}
	return "", fmt.Errorf("unknown op %q", op)
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 64<<20), 64<<20)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		parts := strings.Split(in.Text(), "\t")
		var args []string
		for _, a := range parts[1:] {
			b, err := hex.DecodeString(a)
			if err != nil {
				fmt.Fprintln(out, "error: bad hex")
				continue
			}
			args = append(args, string(b))
		}
		ans, err := answer(parts[0], args)
		if err != nil {
			fmt.Fprintln(out, "error: "+strings.ReplaceAll(err.Error(), "\n", " "))
		} else {
			fmt.Fprintln(out, "ok "+ans)
		}
	}
}
