#!/usr/bin/env bash
# Fresh machine to working plug-ins: installs what the build needs, builds Release, installs the
# four bundles into ~/.vst3 and checks each installed bundle in the headless host.
source "$(dirname "$0")/common.sh"

bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/fetch-onnxruntime.sh"

build="$repo/build/release"
configure "$build" -DCMAKE_BUILD_TYPE=Release -DMELVANTA_BUILD_TESTS=OFF -DMELVANTA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs" --target melvanta_bundles melvanta-host

mkdir -p "$HOME/.vst3"
for name in "Melvanta Master" "Melvanta Master Instrument" "Melvanta Receiver" "Melvanta Receiver Instrument"; do
    bundle="$(find "$build/plugins" -type d -name "$name.vst3" -path '*/VST3/*' | head -n 1)"
    [ -n "$bundle" ] || { echo "setup: bundle $name.vst3 was not built" >&2; exit 1; }
    rm -rf "$HOME/.vst3/$name.vst3"
    cp -r "$bundle" "$HOME/.vst3/"
done

host="$(find "$build/tools/host" -type f -name melvanta-host -perm -u+x | head -n 1)"
[ -n "$host" ] || { echo "setup: the headless host was not built" >&2; exit 1; }
echo "Installed into $HOME/.vst3:"
# The smoke check logs into a throw-away folder, not into the user's own log.
smoke_root="$(mktemp -d)"
trap 'rm -rf "$smoke_root"' EXIT
for name in "Melvanta Master" "Melvanta Master Instrument" "Melvanta Receiver" "Melvanta Receiver Instrument"; do
    report="$(MELVANTA_DATA_ROOT="$smoke_root" HOME="$smoke_root" "$host" info "$HOME/.vst3/$name.vst3")"
    echo "$report"
    grep -q "\"name\": \"$name\"" <<<"$report" && grep -q '"version": "1.1.6"' <<<"$report" \
        || { echo "setup: smoke check of $name.vst3 failed" >&2; exit 1; }
done
echo "Smoke check passed: four bundles in $HOME/.vst3"
