# Encodes and digests with Python's base64, binascii and hashlib, for differential tests.
# Each input line is "<op> <input in hex>"; each output line is the result for that line.
import base64
import binascii
import hashlib
import sys

OPS = {
    "std": lambda b: base64.b64encode(b).decode(),
    "url": lambda b: base64.urlsafe_b64encode(b).decode(),
    "rawstd": lambda b: base64.b64encode(b).decode().rstrip("="),
    "rawurl": lambda b: base64.urlsafe_b64encode(b).decode().rstrip("="),
    "hex": lambda b: binascii.hexlify(b).decode(),
    "sha256": lambda b: hashlib.sha256(b).hexdigest(),
}

for line in sys.stdin:
    op, _, arg = line.rstrip("\n").partition(" ")
    sys.stdout.write(OPS[op](bytes.fromhex(arg)) + "\n")
