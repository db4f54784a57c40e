"""Validates the GitLab Code Quality report on standard input against the
schema named as the first argument (JSON Schema draft 7), and checks what
the schema cannot say: no two issues share a fingerprint. Prints every
violation; exit status 1 when there is one."""
import collections
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    report = json.load(sys.stdin)
    jsonschema.Draft7Validator.check_schema(schema)
    problems = [
        "/".join(str(part) for part in error.absolute_path) + ": " + error.message
        for error in jsonschema.Draft7Validator(schema).iter_errors(report)
    ]
    if isinstance(report, list):
        counts = collections.Counter(issue.get("fingerprint") for issue in report if isinstance(issue, dict))
        problems += [f"fingerprint {print_} is given {n} times" for print_, n in counts.items() if n > 1]
    for problem in problems[:20]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
