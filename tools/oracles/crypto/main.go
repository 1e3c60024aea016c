// Reads lines "op<TAB>arg..." (arguments in hexadecimal) and prints, one line each, what Go's
// crypto packages and the sprig template library answer: "ok <answer>" or "error: <text>".
// Answers that may hold line feeds are written in hexadecimal.
package main

import (
	"bufio"
	"crypto"
	"crypto/ecdsa"
	"crypto/ed25519"
	"crypto/hmac"
	"crypto/rsa"
	"crypto/sha1"
	"crypto/sha256"
	"crypto/sha512"
	"crypto/x509"
	"encoding/hex"
	"encoding/pem"
	"errors"
	"fmt"
	"hash"
	"net"
	"os"
	"reflect"
	"strconv"
	"strings"
	"time"

	"github.com/Masterminds/sprig"
	"golang.org/x/crypto/bcrypt"
)

var funcs = sprig.TxtFuncMap()

func hashOf(name string) func() hash.Hash {
	switch name {
	case "sha1":
		return sha1.New
	case "sha256":
		return sha256.New
	case "sha384":
		return sha512.New384
	case "sha512":
		return sha512.New
	}
	return nil
}

func list(s string) []interface{} {
	if s == "" {
		return nil
	}
	var out []interface{}
	for _, p := range strings.Split(s, ",") {
		out = append(out, p)
	}
	return out
}

// The certificate and key of a sprig certificate result, each in hexadecimal.
func certResult(out []reflect.Value) (string, error) {
	if err, _ := out[1].Interface().(error); err != nil {
		return "", err
	}
	c := out[0]
	return hex.EncodeToString([]byte(c.FieldByName("Cert").String())) + " " +
		hex.EncodeToString([]byte(c.FieldByName("Key").String())), nil
}

func parseKey(text string) (crypto.PrivateKey, error) {
	block, _ := pem.Decode([]byte(text))
	if block == nil {
		return nil, errors.New("no PEM data")
	}
	switch block.Type {
	case "PRIVATE KEY":
		return x509.ParsePKCS8PrivateKey(block.Bytes)
	case "RSA PRIVATE KEY":
		return x509.ParsePKCS1PrivateKey(block.Bytes)
	case "EC PRIVATE KEY":
		return x509.ParseECPrivateKey(block.Bytes)
	}
	return nil, errors.New("unknown block " + block.Type)
}

func keyName(k interface{}) string {
	switch k := k.(type) {
	case *rsa.PrivateKey:
		return fmt.Sprintf("rsa %d", k.N.BitLen())
	case *rsa.PublicKey:
		return fmt.Sprintf("rsa %d", k.N.BitLen())
	case *ecdsa.PrivateKey:
		return "ecdsa " + k.Curve.Params().Name
	case *ecdsa.PublicKey:
		return "ecdsa " + k.Curve.Params().Name
	case ed25519.PrivateKey, ed25519.PublicKey:
		return "ed25519"
	}
	return fmt.Sprintf("%T", k)
}

func answer(op string, a []string) (res string, err error) {
	defer func() {
		if r := recover(); r != nil {
			res, err = "", fmt.Errorf("panic: %v", r)
		}
	}()
	switch op {
	case "sha1sum", "sha256sum", "adler32sum":
		return funcs[op].(func(string) string)(a[0]), nil
	case "sum":
		h := hashOf(a[0])()
		h.Write([]byte(a[1]))
		return hex.EncodeToString(h.Sum(nil)), nil
	case "hmac":
		m := hmac.New(hashOf(a[0]), []byte(a[1]))
		m.Write([]byte(a[2]))
		return hex.EncodeToString(m.Sum(nil)), nil
	case "derivePassword":
		n, _ := strconv.ParseUint(a[0], 10, 32)
		return funcs[op].(func(uint32, string, string, string, string) string)(uint32(n), a[1], a[2], a[3], a[4]), nil
	case "encryptAES":
		return funcs[op].(func(string, string) (string, error))(a[0], a[1])
	case "decryptAES":
		// In hexadecimal: a wrong password decrypts to any bytes.
		r, err := funcs[op].(func(string, string) (string, error))(a[0], a[1])
		return hex.EncodeToString([]byte(r)), err
	case "htpasswd":
		return funcs[op].(func(string, string) string)(a[0], a[1]), nil
	case "bcryptCheck":
		return "match", bcrypt.CompareHashAndPassword([]byte(a[0]), []byte(a[1]))
	case "genCA":
		days, _ := strconv.Atoi(a[1])
		return certResult(reflect.ValueOf(funcs[op]).Call([]reflect.Value{reflect.ValueOf(a[0]), reflect.ValueOf(days)}))
	case "genSelfSignedCertWithKey":
		days, _ := strconv.Atoi(a[1])
		return certResult(reflect.ValueOf(funcs[op]).Call([]reflect.Value{reflect.ValueOf(a[0]),
			reflect.ValueOf([]interface{}(nil)), reflect.ValueOf([]interface{}(nil)), reflect.ValueOf(days),
			reflect.ValueOf(a[2])}))
	case "genSignedCertWithKey":
		// sprig's certificate type is unexported: build it by reflection.
		days, _ := strconv.Atoi(a[3])
		f := reflect.ValueOf(funcs[op])
		ca := reflect.New(f.Type().In(4)).Elem()
		ca.FieldByName("Cert").SetString(a[4])
		ca.FieldByName("Key").SetString(a[5])
		return certResult(f.Call([]reflect.Value{reflect.ValueOf(a[0]), reflect.ValueOf(list(a[1])),
			reflect.ValueOf(list(a[2])), reflect.ValueOf(days), ca, reflect.ValueOf(a[6])}))
	case "parseKey":
		k, err := parseKey(a[0])
		if err != nil {
			return "", err
		}
		return keyName(k), nil
	case "verifySig":
		block, _ := pem.Decode([]byte(a[0]))
		if block == nil {
			return "", errors.New("no PEM data")
		}
		pub, err := x509.ParsePKIXPublicKey(block.Bytes)
		if err != nil {
			return "", err
		}
		msg, sig := []byte(a[1]), []byte(a[2])
		digest := sha256.Sum256(msg)
		switch k := pub.(type) {
		case *rsa.PublicKey:
			err = rsa.VerifyPKCS1v15(k, crypto.SHA256, digest[:], sig)
		case *ecdsa.PublicKey:
			if !ecdsa.VerifyASN1(k, digest[:], sig) {
				err = errors.New("bad signature")
			}
		case ed25519.PublicKey:
			if !ed25519.Verify(k, msg, sig) {
				err = errors.New("bad signature")
			}
		}
		return keyName(pub), err
	case "certInfo":
		block, _ := pem.Decode([]byte(a[0]))
		if block == nil {
			return "", errors.New("no PEM data")
		}
		c, err := x509.ParseCertificate(block.Bytes)
		if err != nil {
			return "", err
		}
		var ips []string
		for _, ip := range c.IPAddresses {
			ips = append(ips, ip.String())
		}
		return fmt.Sprintf("cn=%s issuer=%s dns=%v ips=%v days=%d ca=%t bcv=%t ku=%d eku=%v ski=%t aki=%t alg=%v key=%s v=%d",
			c.Subject.CommonName, c.Issuer.CommonName, c.DNSNames, ips, int(c.NotAfter.Sub(c.NotBefore)/(24*time.Hour)),
			c.IsCA, c.BasicConstraintsValid, c.KeyUsage, c.ExtKeyUsage, len(c.SubjectKeyId) > 0, len(c.AuthorityKeyId) > 0,
			c.SignatureAlgorithm, keyName(c.PublicKey), c.Version), nil
	case "certNames":
		// The alternative names and every extension, as Go reads them.
		block, _ := pem.Decode([]byte(a[0]))
		if block == nil {
			return "", errors.New("no PEM data")
		}
		c, err := x509.ParseCertificate(block.Bytes)
		if err != nil {
			return "", err
		}
		var uris []string
		for _, u := range c.URIs {
			uris = append(uris, u.String())
		}
		var exts []string
		for _, e := range c.Extensions {
			exts = append(exts, fmt.Sprintf("%s/%t/%x", e.Id, e.Critical, e.Value))
		}
		return fmt.Sprintf("emails=%v uris=%v eku=%v exts=%v", c.EmailAddresses, uris, c.ExtKeyUsage, exts), nil
	case "verifyChain":
		roots, inter := x509.NewCertPool(), x509.NewCertPool()
		roots.AppendCertsFromPEM([]byte(a[1]))
		inter.AppendCertsFromPEM([]byte(a[2]))
		block, _ := pem.Decode([]byte(a[0]))
		if block == nil {
			return "", errors.New("no PEM data")
		}
		c, err := x509.ParseCertificate(block.Bytes)
		if err != nil {
			return "", err
		}
		_, err = c.Verify(x509.VerifyOptions{Roots: roots, Intermediates: inter, DNSName: a[3]})
		return "verified", err
	case "pemDecode":
		block, rest := pem.Decode([]byte(a[0]))
		if block == nil {
			return "none " + hex.EncodeToString(rest), nil
		}
		var hs []string
		for k, v := range block.Headers {
			hs = append(hs, k+"="+v)
		}
		return fmt.Sprintf("%s %d %s %s", hex.EncodeToString([]byte(block.Type)), len(hs),
			hex.EncodeToString(block.Bytes), hex.EncodeToString(rest)), nil
	case "parseIP":
		ip := net.ParseIP(a[0])
		if ip == nil {
			return "nil", nil
		}
		b := ip.To4()
		if b == nil {
			b = ip
		}
		return hex.EncodeToString(b) + " " + ip.String(), nil
	}
	return "", fmt.Errorf("unknown op %q", op)
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<26)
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
