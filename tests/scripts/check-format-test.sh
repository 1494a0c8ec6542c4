#!/usr/bin/env bash
# The format gate: scripts/check-format.sh fails on a file that is not formatted as .clang-format
# says and names it, passes on one that is, and scripts/format.sh turns the first into the second.
# Each case is a line as written and the line as the repository's style writes it.
#
#   check-format-test.sh SCRATCH_FOLDER
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$1"
rm -rf "$scratch"
mkdir -p "$scratch"

written=(
    'int  f( int x ){return !x;}'
    'auto y=(int)x;'
    'std::vector<int> v{1,2};'
    'void g(){if(a){b();}else{c();}}'
    'int* p=nullptr;int &r=*p;'
)
formatted=(
    'int f (int x) { return ! x; }'
    'auto y = (int) x;'
    'std::vector<int> v { 1, 2 };'
    $'void g()\n{\n    if (a)\n    {\n        b();\n    }\n    else\n    {\n        c();\n    }\n}'
    $'int* p = nullptr;\nint& r = *p;'
)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for i in "${!written[@]}"; do
    messy="$scratch/Messy$i.cpp"
    tidy="$scratch/Tidy$i.cpp"
    printf '%s\n' "${written[$i]}" > "$messy"
    printf '%s\n' "${formatted[$i]}" > "$tidy"

    bash "$repo/scripts/check-format.sh" "$tidy" > "$scratch/tidy$i.log" 2>&1 \
        || fail "case $i: a formatted file was refused: $(cat "$scratch/tidy$i.log")"

    if bash "$repo/scripts/check-format.sh" "$tidy" "$messy" > "$scratch/messy$i.log" 2>&1; then
        fail "case $i: '${written[$i]}' passed the check"
    else
        grep -q "1 of 2 files are not formatted" "$scratch/messy$i.log" && grep -q "  $messy\$" "$scratch/messy$i.log" \
            || fail "case $i: the report does not name exactly the unformatted file: $(cat "$scratch/messy$i.log")"
    fi

    bash "$repo/scripts/format.sh" "$messy" > /dev/null
    [ "$(cat "$messy")" = "${formatted[$i]}" ] \
        || fail "case $i: formatted as '$(cat "$messy")', expected '${formatted[$i]}'"
    bash "$repo/scripts/check-format.sh" "$messy" > /dev/null 2>&1 \
        || fail "case $i: still refused after scripts/format.sh"
done

# A file that does not exist is an error of its own, not a pass.
status=0
bash "$repo/scripts/check-format.sh" "$scratch/NoSuchFile.cpp" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing file gave exit status $status, expected 2"

[ "$failures" -eq 0 ] && echo "check-format: every case passed"
exit $((failures > 0))
