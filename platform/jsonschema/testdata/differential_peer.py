# Python's jsonschema as a peer: the schema file is the argument, one instance a line on stdin;
# prints 1 (valid) or 0 a line.
import json, sys
import jsonschema

validator = jsonschema.Draft202012Validator(json.load(open(sys.argv[1])))
for line in sys.stdin:
    if line.strip():
        print(1 if validator.is_valid(json.loads(line)) else 0)
