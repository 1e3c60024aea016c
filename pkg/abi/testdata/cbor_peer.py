"""Checks plug-in records written by our CBOR and JSON writers with Python's cbor2 and json.

Input lines: a name, the CBOR as hex, and the JSON form as hex (or "-" when the record has none
or holds a double JSON cannot carry). Every CBOR text must decode as exactly one item with nothing
left over, carry no tags, simple values other than true and false, or indefinite lengths, hold
only text keys in canonical order (shorter first, then bytewise), and be byte for byte what cbor2
writes for the same value in canonical mode. The JSON must parse and carry the same top-level keys.
Prints "ok <count>" or one "FAIL" line per fault.

The encoder is cbor2's pure-Python one: its C extension writes 65504 and -65504 in single
precision although half precision holds them exactly.
"""

import io
import json
import sys

import cbor2
from cbor2.encoder import CBOREncoder


def walk(v, path, faults):
    if isinstance(v, dict):
        keys = list(v.keys())
        for k in keys:
            if not isinstance(k, str):
                faults.append("%s: key %r is not text" % (path, k))
                return
        enc = [k.encode("utf-8") for k in keys]
        if enc != sorted(enc, key=lambda k: (len(k), k)):
            faults.append("%s: keys out of canonical order: %r" % (path, keys))
        for k in keys:
            walk(v[k], path + "." + k, faults)
    elif isinstance(v, list):
        for i, e in enumerate(v):
            walk(e, "%s[%d]" % (path, i), faults)
    elif isinstance(v, (cbor2.CBORTag, cbor2.CBORSimpleValue)) or v is None or v is cbor2.undefined:
        faults.append("%s: %r is not a record value" % (path, v))


def reject_constant(name):
    raise ValueError("JSON holds " + name)


def main():
    count = 0
    faults = []
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        name, cbor_hex, json_hex = parts
        data = bytes.fromhex(cbor_hex)
        where = "%s #%d" % (name, count)
        count += 1
        try:
            fp = io.BytesIO(data)
            value = cbor2.CBORDecoder(fp).decode()
        except Exception as e:  # noqa: BLE001 - any failure to decode is the finding
            faults.append("%s: cbor2 cannot decode: %s" % (where, e))
            continue
        if fp.tell() != len(data):
            faults.append("%s: %d bytes left over" % (where, len(data) - fp.tell()))
        if not isinstance(value, dict):
            faults.append("%s: not a map" % where)
            continue
        walk(value, where, faults)
        out = io.BytesIO()
        CBOREncoder(out, canonical=True).encode(value)
        again = out.getvalue()
        if again != data:
            faults.append("%s: canonical form differs: ours %s cbor2 %s" % (where, cbor_hex, again.hex()))
        if json_hex != "-":
            try:
                doc = json.loads(bytes.fromhex(json_hex).decode("utf-8"), parse_constant=reject_constant)
            except Exception as e:  # noqa: BLE001
                faults.append("%s: JSON does not parse: %s" % (where, e))
                continue
            if not isinstance(doc, dict) or set(doc.keys()) != set(value.keys()):
                faults.append("%s: JSON keys %r, CBOR keys %r" % (where, sorted(doc), sorted(value)))
    for f in faults[:50]:
        print("FAIL " + f)
    if not faults:
        print("ok %d" % count)


main()
