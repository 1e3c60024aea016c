# Python's jsonschema on the benchmark's documents: one Draft202012Validator per kind over the
# embedded schema texts, iter_errors on every document (collecting every finding, as ours does).
# Prints the seconds of the validation and the number of documents without errors.
import json, sys, time
import jsonschema

schemas = json.load(open(sys.argv[1]))
docs = json.load(open(sys.argv[2]))
validators = {kind: jsonschema.Draft202012Validator(json.loads(text)) for kind, text in schemas.items()}
best = None
clean = 0
for _ in range(int(sys.argv[3]) if len(sys.argv) > 3 else 1):
    start = time.perf_counter()
    clean = 0
    for kind, doc in docs:
        if not list(validators[kind].iter_errors(doc)):
            clean += 1
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(best, clean)
