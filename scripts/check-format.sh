#!/usr/bin/env bash
# Checks that the project's own C and C++ sources are formatted as the repository's .clang-format
# says, with Debian's clang-format (scripts/install-deps.sh installs it). Fails, naming the files,
# when one is not.
#
#   scripts/check-format.sh              check every source file of the tree
#   scripts/check-format.sh FILE...      check these files only
#   scripts/check-format.sh --fix [FILE...]   format them in place instead (what scripts/format.sh runs)
#
# The files are the ones git knows of (tracked, or new and not ignored), so build folders never
# count. CLANG_FORMAT names another clang-format to use.
source "$(dirname "$0")/common.sh"

fix=0
if [ "${1:-}" = "--fix" ]; then
    fix=1
    shift
fi

clang_format="${CLANG_FORMAT:-clang-format}"
# Always the repository's own style file, wherever the files checked are.
style="file:$repo/.clang-format"
if ! command -v "$clang_format" >/dev/null; then
    echo "format: $clang_format not found (scripts/install-deps.sh installs Debian's clang-format)" >&2
    exit 2
fi

# The project's own sources: C and C++ files anywhere but in build output, third-party or
# generated folders.
project_sources() {
    cd "$repo"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.hpp' '*.cc'
    else
        find . \( -path ./.git -o -path './build*' \) -prune -o -type f \
            \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' -o -name '*.cc' \) -printf '%P\0'
    fi | grep -zvE '^build[^/]*/|(^|/)(third[-_]party|JuceLibraryCode)/' || true
}

files=()
if [ $# -gt 0 ]; then
    for file in "$@"; do
        [ -f "$file" ] || { echo "format: no such file: $file" >&2; exit 2; }
        files+=("$(realpath "$file")")
    done
    cd "$repo"
else
    cd "$repo"
    while IFS= read -r -d '' file; do
        # A file deleted in the work tree but not yet in the index is not there to check.
        [ -f "$file" ] && files+=("$file")
    done < <(project_sources)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "format: no source files found" >&2
    exit 2
fi

if [ "$fix" -eq 1 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 20 "$clang_format" -i --style="$style"
    echo "format: formatted ${#files[@]} files with $("$clang_format" --version)"
    exit 0
fi

# One file per call, so that the list names exactly the files that differ.
unformatted="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 1 sh -c \
    '"$0" --dry-run --Werror --style="$1" "$2" >/dev/null 2>&1 || printf "%s\n" "$2"' "$clang_format" "$style" | sort)"

if [ -n "$unformatted" ]; then
    count="$(printf '%s\n' "$unformatted" | wc -l)"
    echo "format: $count of ${#files[@]} files are not formatted ($("$clang_format" --version)):"
    printf '%s\n' "$unformatted" | sed 's/^/  /'
    first="$(printf '%s\n' "$unformatted" | head -n 1)"
    echo "format: the first differences in $first:"
    "$clang_format" --dry-run --Werror --style="$style" "$first" 2>&1 | head -n 20 || true
    echo "format: scripts/format.sh formats the tree in place"
    exit 1
fi
echo "format: ${#files[@]} files formatted as .clang-format says"
