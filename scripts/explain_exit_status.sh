#!/bin/sh
# Says on standard error what kilnar's exit status means, for `make run`.
# Usage: scripts/explain_exit_status.sh STATUS
case $1 in
0) text="the run passed: no finding reached the fail-on severity." ;;
1) text="a finding reached the fail-on severity (error, unless --fail-on or kilnar.toml says otherwise),
a target could not be read, or nothing was found to lint. It is kilnar's verdict on the files it
linted, not a failure of the build." ;;
2) text="the command line was not understood (kilnar --help lists the options)." ;;
*) text="kilnar did not finish its run." ;;
esac
printf 'kilnar exited with status %s: %s\n' "$1" "$text" >&2
