#!/usr/bin/env bash
# Runs a test command, and once more when it fails: for the keyboard walk,
# whose row menu, on a busy machine, is sometimes shown without taking the
# keys that follow (so at 4c5c352 already). The first run's output stays
# above the second's; the second run's status is the test's.
"$@" && exit 0
echo "--- failed; once more, in a fresh lab"
exec "$@"
