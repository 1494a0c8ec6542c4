#!/usr/bin/python3
"""Writes the feature model (features_model.onnx) into a folder and, given the converter, turns it
into the ORT-format resource the plug-in embeds.

    /usr/bin/python3 tools/models/build_feature_model.py tools/models [path/to/melvanta-ortconvert]
        [--ort transcription/resources/features_model.ort]

Needs Debian's python3-onnx and python3-numpy (run with /usr/bin/python3, not a pyenv python).
The .onnx bytes are reproducible; the runtime's ORT conversion is not byte-stable between runs
(its flatbuffer order follows memory addresses), so the committed .onnx is what a rebuild is
compared against.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import feature_model  # noqa: E402

REPO_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_ORT = os.path.join(REPO_ROOT, "transcription", "resources", "features_model.ort")


def main():
    parser = argparse.ArgumentParser(description="Build the transcription feature model.")
    parser.add_argument("onnx_dir", help="folder that receives features_model.onnx")
    parser.add_argument("converter", nargs="?", help="melvanta-ortconvert; without it only the .onnx is written")
    parser.add_argument("--ort", default=DEFAULT_ORT, help="ORT-format output (default: %(default)s)")
    args = parser.parse_args()

    os.makedirs(args.onnx_dir, exist_ok=True)
    onnxPath = os.path.join(args.onnx_dir, "features_model.onnx")
    feature_model.write_onnx_model(onnxPath)
    print("wrote %s (%d bytes)" % (onnxPath, os.path.getsize(onnxPath)))

    if args.converter is None:
        return 0

    ortDir = os.path.dirname(os.path.abspath(args.ort))
    os.makedirs(ortDir, exist_ok=True)
    subprocess.run([args.converter, onnxPath, args.ort], check=True)
    with open(args.ort, "rb") as f:
        head = f.read(8)
    if head[4:8] != b"ORTM":
        print("error: %s is not an ORT-format model" % args.ort, file=sys.stderr)
        return 1
    print("wrote %s (%d bytes)" % (args.ort, os.path.getsize(args.ort)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
