"""Reads the JUnit XML report on standard input back with junitparser, as a
CI service would, and checks that its counts hold: each suite's tests,
failures and errors are those of its test cases, the root's are the sums of
the suites', and no two test cases of a suite share a name (readers fold
them into one). Prints one line per suite (name, cases, failures, errors)
and a total line, or the mismatches; exit status 1 when there is one."""
import sys

from junitparser import Error, Failure, JUnitXml


def main():
    xml = JUnitXml.fromstring(sys.stdin.buffer.read())
    problems = []
    lines = []
    totals = [0, 0, 0]
    for suite in xml:
        cases = list(suite)
        failures = sum(1 for case in cases for result in case.result if isinstance(result, Failure))
        errors = sum(1 for case in cases for result in case.result if isinstance(result, Error))
        counted = (suite.tests, suite.failures, suite.errors)
        if counted != (len(cases), failures, errors):
            problems.append(f"{suite.name}: counts {counted}, cases hold {(len(cases), failures, errors)}")
        names = [(case.classname, case.name) for case in cases]
        if len(set(names)) != len(names):
            problems.append(f"{suite.name}: test cases share a name")
        for case in cases:
            for result in case.result:
                if not result.message or not result.type or not result.text:
                    problems.append(f"{suite.name}: {case.name} has an outcome without message, type or text")
        lines.append(f"{suite.name}: {len(cases)} case(s), {failures} failure(s), {errors} error(s)")
        totals = [totals[0] + len(cases), totals[1] + failures, totals[2] + errors]
    if (xml.tests, xml.failures, xml.errors) != tuple(totals):
        problems.append(f"root counts {(xml.tests, xml.failures, xml.errors)}, suites hold {tuple(totals)}")
    lines.append(f"total: {totals[0]} case(s), {totals[1]} failure(s), {totals[2]} error(s)")
    print("\n".join(problems if problems else lines))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
