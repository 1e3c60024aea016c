#!/usr/bin/python3
"""The benchmark's peer: cbor2 dumping and loading the structure of a graph's canonical CBOR.

Argument: the file of the graph's CBOR bytes and the number of rounds. Loads the bytes once to
get the structure (maps, arrays of pairs, byte strings of payloads), then times cbor2.dumps in
canonical mode and cbor2.loads, best of the rounds. Prints "encode <seconds> decode <seconds>
same <yes|no>" (whether its bytes are ours).
"""

import sys
import time

import cbor2

try:
    import _cbor2  # noqa: F401 - the C extension, which cbor2 uses when it is there
    ext = "c"
except ImportError:
    ext = "python"

data = open(sys.argv[1], "rb").read()
rounds = int(sys.argv[2])
structure = cbor2.loads(data)
best_enc = best_dec = float("inf")
for _ in range(rounds):
    t0 = time.perf_counter()
    out = cbor2.dumps(structure, canonical=True)
    t1 = time.perf_counter()
    cbor2.loads(data)
    t2 = time.perf_counter()
    best_enc = min(best_enc, t1 - t0)
    best_dec = min(best_dec, t2 - t1)
print("encode %.6f decode %.6f same %s ext %s" % (best_enc, best_dec, "yes" if out == data else "no", ext))
