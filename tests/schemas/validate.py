"""Validates the JSON on standard input against the schema named by the
first argument; the schema is itself checked first, so that a broken schema
cannot pass everything. Exits 1 with the reasons when it does not hold."""
import json
import sys

import jsonschema

with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
document = json.load(sys.stdin)
errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(document), key=str)
for error in errors:
    where = "/".join(str(part) for part in error.absolute_path) or "(top)"
    print(f"{sys.argv[1]}: {where}: {error.message}", file=sys.stderr)
sys.exit(1 if errors else 0)
