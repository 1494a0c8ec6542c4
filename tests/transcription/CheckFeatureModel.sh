#!/usr/bin/env bash
# Rebuilds the feature model from tools/models and compares it with the committed files, so that
# a change to the kernels or the graph cannot land without the regenerated model (and vice versa).
# The ORT-format conversion orders its contents by memory address and so differs byte-wise from
# run to run; the committed .onnx is compared exactly, and the committed .ort must be an ORT model
# of the same size as a fresh conversion of it.
# Usage: CheckFeatureModel.sh <repo root> <melvanta-ortconvert>
set -euo pipefail

repo="$1"
converter="$2"
python=/usr/bin/python3
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

"$python" -c 'import onnx, numpy' || { echo "needs python3-onnx and python3-numpy for $python" >&2; exit 1; }
"$python" "$repo/tools/models/build_feature_model.py" "$scratch" "$converter" --ort "$scratch/features_model.ort"

committedOnnx="$repo/tools/models/features_model.onnx"
committedOrt="$repo/transcription/resources/features_model.ort"

if ! cmp -s "$scratch/features_model.onnx" "$committedOnnx"; then
    echo "tools/models/features_model.onnx differs from a fresh build: rerun tools/models/build_feature_model.py" >&2
    exit 1
fi
if [ "$(head -c 8 "$committedOrt" | tail -c 4)" != "ORTM" ]; then
    echo "$committedOrt is not an ORT-format model" >&2
    exit 1
fi
freshSize=$(stat -c %s "$scratch/features_model.ort")
committedSize=$(stat -c %s "$committedOrt")
if [ "$freshSize" != "$committedSize" ]; then
    echo "features_model.ort ($committedSize bytes) is not a conversion of the current model ($freshSize bytes)" >&2
    exit 1
fi
echo "feature model matches a fresh build"
