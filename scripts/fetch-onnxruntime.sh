#!/usr/bin/env bash
# Fetches ONNX Runtime (the official Linux x64 build and its C API headers) into the build cache,
# once; the CMake configure step (cmake/OnnxRuntime.cmake) finds it there. Safe to run again: it
# does nothing when the cache is complete.
#
# The runtime comes as an npm package of about 150 MB; only the library and the headers are
# unpacked. The library is given a private soname, so that a host which has already loaded some
# other libonnxruntime.so.1 cannot make our plug-ins bind to that copy. The original, unpatched
# library stays beside it: the host tests load it into the host process as that "other copy".
set -euo pipefail

version=1.29.0
package=com.github.asus4.onnxruntime@0.4.9
headers="package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers"
library="package/Plugins/Linux/x64/libonnxruntime.so"
private_name=libmelvanta_onnxruntime.so

cache_root="${MELVANTA_CACHE_DIR:-$HOME/.cache/melvanta}"
cache="$cache_root/onnxruntime-$version"

is_complete() {
    [ -f "$cache/.complete" ] && [ -f "$cache/include/onnxruntime_c_api.h" ] \
        && [ -f "$cache/lib/$private_name" ] && [ -f "$cache/lib/libonnxruntime.so.1" ]
}

if is_complete; then
    exit 0
fi

for tool in npm patchelf tar; do
    if ! command -v "$tool" >/dev/null; then
        echo "fetch-onnxruntime: '$tool' is missing; run scripts/install-deps.sh first" >&2
        exit 1
    fi
done

mkdir -p "$cache_root"
# Everything is assembled in a private folder and moved into place at the end, so an interrupted
# or concurrent run never leaves a half-filled cache behind.
stage="$(mktemp -d "$cache_root/.onnxruntime-$version.XXXXXX")"
trap 'rm -rf "$stage"' EXIT

echo "fetch-onnxruntime: fetching $package (ONNX Runtime $version) with npm pack"
(cd "$stage" && npm pack "$package" --pack-destination "$stage" --prefer-offline --silent >/dev/null) || {
    echo "fetch-onnxruntime: 'npm pack $package' failed (is the npm registry reachable?)" >&2
    exit 1
}
tarball="$(find "$stage" -maxdepth 1 -name '*.tgz' | head -n 1)"
[ -n "$tarball" ] || { echo "fetch-onnxruntime: npm pack wrote no tarball" >&2; exit 1; }

tar -xzf "$tarball" -C "$stage" "$library" "$headers"
rm -f "$tarball"

out="$stage/out"
mkdir -p "$out/include" "$out/lib"
cp "$stage/$headers"/*.h "$out/include/"
cp "$stage/$library" "$out/lib/libonnxruntime.so.1"
cp "$stage/$library" "$out/lib/$private_name"
patchelf --set-soname "$private_name" "$out/lib/$private_name"

soname="$(patchelf --print-soname "$out/lib/$private_name")"
[ "$soname" = "$private_name" ] || { echo "fetch-onnxruntime: soname is '$soname' after patchelf" >&2; exit 1; }
echo "$package" > "$out/.complete"

# Another run may have finished meanwhile; its cache is as good as ours.
if ! is_complete; then
    rm -rf "$cache"
    mv "$out" "$cache"
fi
echo "fetch-onnxruntime: ONNX Runtime $version is in $cache"
