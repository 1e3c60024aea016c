"""Judges the embedded schemas and the fixtures with python-jsonschema, for the catalogue's tests.

Input: one JSON document {"schemas": [schema texts], "cases": [[schema $id, definition or "",
instance]]}. Every schema is checked against the draft 2020-12 meta-schema and served to every
reference by its $id; formats are annotations (no format checker). Output: one line per schema,
"schema <$id> ok" or "schema <$id> FAIL <reason>", then one line per case, "valid" or
"invalid <first message>".
"""

import json
import sys

from jsonschema import Draft202012Validator, RefResolver

request = json.load(sys.stdin)
store = {}
for text in request["schemas"]:
    schema = json.loads(text)
    store[schema["$id"]] = schema
    try:
        Draft202012Validator.check_schema(schema)
        print("schema %s ok" % schema["$id"])
    except Exception as e:  # noqa: BLE001 - any refusal is an answer
        print("schema %s FAIL %s" % (schema["$id"], str(e).splitlines()[0]))

for sid, definition, instance in request["cases"]:
    if definition:
        # The wrapper needs an identifier of its own: with none, this RefResolver takes it for
        # the document at its base and looks the definition up in the wrapper.
        schema = {"$id": "urn:vorlane:fixture", "$ref": sid + "#/$defs/" + definition}
    else:
        schema = store[sid]
    resolver = RefResolver(base_uri=schema["$id"], referrer=schema, store=store)
    errors = list(Draft202012Validator(schema, resolver=resolver).iter_errors(instance))
    print("valid" if not errors else "invalid " + errors[0].message.replace("\n", " "))
