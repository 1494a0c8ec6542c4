# Shared by the setup and test commands.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
export CCACHE_SLOPPINESS=time_macros   # juce_core uses __DATE__
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$repo}"   # one cache for every checkout of the tree

configure() {
    local dir="$1"; shift
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$repo" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}
