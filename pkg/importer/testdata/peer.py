"""Reads back the kit's outputs with Python's own libraries, for the importer kit's tests.

Input lines: "quote <hex of a quoted scalar>" or "uuid <hex of a namespace> <hex of a name>".
Answers one line each: the hex of the UTF-8 text PyYAML reads from the scalar, or the UUID that
uuid.uuid5 derives (32 hexadecimal digits); "ERR <reason>" when the library refuses.
"""

import sys
import uuid

import yaml

for line in sys.stdin:
    parts = line.split()
    try:
        if parts[0] == "quote":
            text = yaml.safe_load(bytes.fromhex(parts[1]).decode("ascii"))
            print(text.encode("utf-8").hex() if isinstance(text, str) else "ERR not text")
        elif parts[0] == "uuid":
            ns = uuid.UUID(bytes=bytes.fromhex(parts[1]))
            # uuid5 takes the name as text and hashes its UTF-8 bytes.
            name = bytes.fromhex(parts[2]).decode("utf-8") if len(parts) > 2 else ""
            print(uuid.uuid5(ns, name).hex)
        else:
            print("ERR unknown request")
    except Exception as e:  # noqa: BLE001 - any refusal is an answer
        print("ERR " + str(e).replace("\n", " "))
