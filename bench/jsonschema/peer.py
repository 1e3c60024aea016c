# Python's jsonschema on the benchmark's data: prints the seconds of validation and the valid count.
import json, sys, time
import jsonschema

schema = json.load(open(sys.argv[1]))
data = json.load(open(sys.argv[2]))
validator = jsonschema.Draft202012Validator(schema)
start = time.perf_counter()
valid = sum(1 for d in data if validator.is_valid(d))
print(time.perf_counter() - start, valid)
