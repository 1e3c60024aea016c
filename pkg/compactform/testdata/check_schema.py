# Reads one JSON schema per line and answers, per line, "ok" when Draft 2020-12's meta-schema
# accepts it, or "bad: " and the reason.
import json
import sys

from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError

for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    try:
        Draft202012Validator.check_schema(json.loads(line))
        print("ok")
    except SchemaError as e:
        print("bad: " + e.message.replace("\n", " "))
