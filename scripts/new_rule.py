#!/usr/bin/env python3
"""Adds a rule: its catalogue row, declaration, check stub, test table and
help page, then rebuilds the tests and refreshes the goldens that list every
rule.

    scripts/new_rule.py DF088 "Avoid something in RUN" platform_rules
    scripts/new_rule.py DF089 "Pin pipx packages" packages/pip_pinning_rules \\
        --severity info --categories reproducibility,supply-chain

FAMILY is a file of src/rules/checks/ without its extension; a new one is
created with its test file. Without --no-build the test build (--build,
default build/test, configured as the developer guide says) is rebuilt and
the goldens are written anew; read their diff. Then write the check, its
cases and its page: the page's bad example fails the help-page test until
the check reports it.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys

SEVERITIES = {"info": "Info", "warning": "Warning", "error": "Error"}
# The tests whose goldens list every rule.
GOLDEN_TESTS = "CompletionScript.MatchesTheGoldenFiles:EndToEnd.MessagesDump:EndToEnd.ListRulesJson"


def fail(message):
    sys.exit(f"new_rule.py: {message}")


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def camel(words):
    return "".join(word[:1].upper() + word[1:] for word in re.split(r"[^A-Za-z0-9]+", words) if word)


def replace_once(path, text, old, new):
    if text.count(old) != 1:
        fail(f"{path}: expected one '{old.strip()}'")
    return text.replace(old, new)


def category_constant(catalogue, categories):
    """The name of the category list constant for `categories`, added to the
    catalogue text when there is none yet."""
    lists = re.findall(r"inline constexpr std::string_view (k\w+)\[\] = \{([^}]*)\};", catalogue)
    known = set()
    for name, values in lists:
        found = sorted(re.findall(r'"([^"]+)"', values))
        known.update(found)
        if found == categories:
            return name, catalogue
    unknown = [c for c in categories if c not in known]
    if unknown:
        fail(f"unknown categories: {', '.join(unknown)} (known: {', '.join(sorted(known))})")
    name = "k" + "".join(camel(c) for c in categories)
    last = list(re.finditer(r"inline constexpr std::string_view k\w+\[\] = \{[^}]*\};\n", catalogue))[-1]
    line = f"inline constexpr std::string_view {name}[] = {{{', '.join(cpp_string(c) for c in categories)}}};\n"
    return name, catalogue[: last.end()] + line + catalogue[last.end() :]


def add_row(root, rule_id, title, severity, categories):
    path = root / "src/rules/catalogue.hpp"
    text = path.read_text(encoding="utf-8")
    if re.search(r'\{\s*"' + rule_id + '"', text):
        fail(f"{rule_id} is in the catalogue already")
    constant, text = category_constant(text, categories)
    rows = text.index("inline constexpr Rule kRows[] = {")
    end = text.index("\n};\n", rows)
    row = f"\n    {{{cpp_string(rule_id)}, {cpp_string(title)}, check_{rule_id.lower()}, Severity::{severity}, {constant}}},"
    path.write_text(text[:end] + row + text[end:], encoding="utf-8")
    return path


def add_declaration(root, rule_id, family, title):
    path = root / "src/rules/checks.hpp"
    text = path.read_text(encoding="utf-8")
    declaration = (
        f"std::vector<Finding> check_{rule_id.lower()}(const std::vector<Instruction>& instructions, "
        "std::string_view source);\n"
    )
    heading = re.search(r"^// checks/" + re.escape(family) + r"\.cpp:.*\n", text, re.M)
    if heading:
        # After the last declaration of the family's block.
        block_end = text.find("\n\n", heading.end())
        text = text[: block_end + 1] + declaration + text[block_end + 1 :]
    else:
        text = replace_once(
            path, text, "\n}  // namespace kilnar", f"\n// checks/{family}.cpp: {title[:1].lower() + title[1:]}.\n"
            f"{declaration}\n}}  // namespace kilnar"
        )
    path.write_text(text, encoding="utf-8")
    return path


def add_check(root, rule_id, family, title):
    path = root / "src/rules/checks" / f"{family}.cpp"
    stub = (
        f"// {rule_id}: {title[:1].lower() + title[1:]}.\n"
        f"std::vector<Finding> check_{rule_id.lower()}(const std::vector<Instruction>&, std::string_view) {{\n"
        f"    // Report through the row: catalogue_row(\"{rule_id}\").finding(span, message, gribe).\n"
        "    return {};\n"
        "}\n"
    )
    if path.exists():
        text = path.read_text(encoding="utf-8")
        text = replace_once(path, text, "\n}  // namespace kilnar", f"\n{stub}\n}}  // namespace kilnar")
    else:
        text = (
            f"// {title}.\n"
            '#include "rules/catalogue.hpp"\n'
            '#include "rules/checks.hpp"\n\n'
            "namespace kilnar {\n\n"
            f"{stub}\n"
            "}  // namespace kilnar\n"
        )
    path.write_text(text, encoding="utf-8")
    return path


def add_test(root, rule_id, family, title, severity):
    path = root / "tests/rules/checks" / f"{family}_test.cpp"
    constant = "k" + rule_id[:1] + rule_id[1:].lower()
    table = (
        f"const testing_util::RuleUnderTest {constant}{{check_{rule_id.lower()}, {cpp_string(rule_id)}, "
        f"Severity::{severity}, {{}}}};\n\n"
        f"TEST({rule_id}, {camel(title)}) {{\n"
        "    const testing_util::FindingCase cases[] = {\n"
        "        // What the rule reports, each with its findings; then controls it leaves alone.\n"
        '        {{"FROM scratch"}, {}},\n'
        "    };\n"
        f"    testing_util::expect_finding_cases({constant}, cases);\n"
        "}\n"
    )
    if path.exists():
        text = path.read_text(encoding="utf-8")
        text = replace_once(path, text, "\n}  // namespace\n}  // namespace kilnar", f"\n{table}\n}}  // namespace\n}}  // namespace kilnar")
    else:
        text = (
            "#include <gtest/gtest.h>\n\n"
            '#include "common/finding_cases.hpp"\n'
            '#include "rules/checks.hpp"\n\n'
            "namespace kilnar {\nnamespace {\n\n"
            f"{table}\n"
            "}  // namespace\n}  // namespace kilnar\n"
        )
    path.write_text(text, encoding="utf-8")
    return path


def add_page(root, rule_id, title):
    path = root / "docs/rules" / f"{rule_id}.md"
    if path.exists():
        fail(f"{path} exists already")
    path.write_text(
        f"# {rule_id}: {title}\n\n"
        "Reports (what the rule reports, in a paragraph: it is the rule's short description).\n\n"
        "## Why it matters\n\n"
        "(What goes wrong in the image or the build.)\n\n"
        "## How to fix\n\n"
        "(What to write instead.)\n\n"
        "## Example\n\n"
        "```dockerfile bad\nFROM scratch\n```\n\n"
        "```dockerfile good\nFROM scratch\n```\n",
        encoding="utf-8",
    )
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("id", help="the new identifier, DF and three digits")
    parser.add_argument("title", help="the rule's title as --list-rules shows it")
    parser.add_argument("family", help="a file of src/rules/checks/ without .cpp, e.g. platform_rules")
    parser.add_argument("--severity", choices=SEVERITIES, default="warning")
    parser.add_argument("--categories", default="correctness,reliability", help="one or two, comma-separated")
    parser.add_argument("--build", default="build/test", help="the test build to refresh the goldens with")
    parser.add_argument("--no-build", action="store_true", help="edit the sources only")
    args = parser.parse_args()

    root = pathlib.Path(__file__).resolve().parent.parent
    if not re.fullmatch(r"DF\d{3}", args.id):
        fail(f"'{args.id}' is not DF and three digits")
    title = args.title.strip()
    if not title or "\n" in title or not title.isascii():
        fail("the title is one line of ASCII text")
    if not re.fullmatch(r"[a-z0-9_]+(/[a-z0-9_]+)?", args.family):
        fail(f"'{args.family}' is not a family file name such as platform_rules or packages/pip_cache_rules")
    categories = sorted({c.strip() for c in args.categories.split(",") if c.strip()})
    if not 1 <= len(categories) <= 2:
        fail("a rule has one or two categories")

    severity = SEVERITIES[args.severity]
    page = root / "docs/rules" / f"{args.id}.md"
    if page.exists():
        fail(f"{page.relative_to(root)} exists already")
    touched = [
        add_row(root, args.id, title, severity, categories),
        add_declaration(root, args.id, args.family, title),
        add_check(root, args.id, args.family, title),
        add_test(root, args.id, args.family, title, severity),
    ]
    add_page(root, args.id, title)
    formatter = shutil.which("clang-format")
    if formatter:
        subprocess.run([formatter, "-i", "--style=file", *map(str, touched)], check=True, cwd=root)
    for path in touched + [page]:
        print(f"wrote {path.relative_to(root)}")

    if args.no_build:
        return
    build = root / args.build
    if not (build / "build.ninja").exists():
        fail(f"no test build in {args.build}: configure it first, or pass --no-build")
    subprocess.run(["cmake", "--build", str(build), "--target", "kilnar_tests"], check=True, cwd=root)
    subprocess.run(
        [str(build / "kilnar_tests"), f"--gtest_filter={GOLDEN_TESTS}"],
        check=True,
        cwd=root,
        env={**os.environ, "KILNAR_UPDATE_E2E": "1"},
    )
    subprocess.run(["git", "status", "--short"], cwd=root)


if __name__ == "__main__":
    main()
