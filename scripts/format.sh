#!/usr/bin/env bash
# Formats the project's own C and C++ sources in place with the repository's .clang-format: the
# whole tree, or the files named. scripts/check-format.sh is the check that CI runs.
exec bash "$(dirname "$0")/check-format.sh" --fix "$@"
