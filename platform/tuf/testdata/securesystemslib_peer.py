#!/usr/bin/env python3
"""Reference peer for the TUF client's tests, over securesystemslib.

canonical: reads a JSON document, writes encode_canonical of it.
verify:    reads a metadata document; verifies every signature against the key of the same id
           in signed.keys over the canonical signed part; writes "ok N" (N verified) or fails.
sign:      makes an ed25519 and an ECDSA P-256 key, signs a root naming both (threshold 2) and
           writes the metadata document.
"""
import json
import sys

from securesystemslib import keys
from securesystemslib.formats import encode_canonical


def main():
    mode = sys.argv[1]
    if mode == "canonical":
        sys.stdout.write(encode_canonical(json.load(sys.stdin)))
    elif mode == "verify":
        md = json.load(sys.stdin)
        data = encode_canonical(md["signed"]).encode()
        n = 0
        for sig in md["signatures"]:
            key = dict(md["signed"]["keys"][sig["keyid"]])
            key["keyid"] = sig["keyid"]
            if not keys.verify_signature(key, sig, data):
                sys.exit("signature by %s does not verify" % sig["keyid"])
            n += 1
        sys.stdout.write("ok %d" % n)
    elif mode == "sign":
        ed = keys.generate_ed25519_key()
        ec = keys.generate_ecdsa_key()
        public = {}
        for k in (ed, ec):
            public[k["keyid"]] = {"keytype": k["keytype"], "scheme": k["scheme"],
                                  "keyval": {"public": k["keyval"]["public"]}}
        role = {"keyids": [ed["keyid"], ec["keyid"]], "threshold": 2}
        signed = {"_type": "root", "spec_version": "1.0.31", "version": 1,
                  "expires": "2099-01-01T00:00:00Z", "consistent_snapshot": True, "keys": public,
                  "roles": {"root": role, "timestamp": role, "snapshot": role, "targets": role}}
        data = encode_canonical(signed).encode()
        sigs = [keys.create_signature(k, data) for k in (ed, ec)]
        json.dump({"signatures": sigs, "signed": signed}, sys.stdout)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
