"""Validates a YAML file against a JSON schema (draft 7) with Python's
jsonschema, as the editors and CI services that publish those schemas do.
Prints each problem with its place in the document; exit status 1 when
there is one.

Usage: validate_yaml_schema.py SCHEMA FILE"""
import json
import sys

import jsonschema
import yaml

with open(sys.argv[1], encoding="utf-8") as stream:
    schema = json.load(stream)
with open(sys.argv[2], encoding="utf-8") as stream:
    document = yaml.safe_load(stream)
validator = jsonschema.Draft7Validator(schema)
problems = sorted(validator.iter_errors(document), key=lambda error: list(error.absolute_path))
for problem in problems:
    place = "/".join(str(part) for part in problem.absolute_path) or "(root)"
    print(f"{place}: {problem.message}")
sys.exit(1 if problems else 0)
