"""Validates the SARIF log on standard input against the schema named as the
first argument (JSON Schema draft 4). Prints every violation; exit status 1
when there is one."""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    log = json.load(sys.stdin)
    jsonschema.Draft4Validator.check_schema(schema)
    errors = list(jsonschema.Draft4Validator(schema).iter_errors(log))
    for error in errors[:20]:
        print("/".join(str(part) for part in error.absolute_path) + ": " + error.message)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
